#include "recognizer/postprocessors/dates/jpn_date_postprocessor.h"

#include <algorithm>
#include <cmath>

namespace tolvex_internal {

namespace {

bool IsDigit(std::uint16_t unit) { return unit >= u'0' && unit <= u'9'; }

}  // namespace

JpnDatePostprocessor::JpnDatePostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  settings_.sum_digits_confidence = settings.MaybeChild("sum_digits_confidence").AsDouble();
  if (settings.HasChild("remove_nonsense_fields")) {
    settings_.remove_nonsense_fields = settings.MaybeChild("remove_nonsense_fields").AsBool();
  }
}

const std::map<std::uint64_t, std::vector<std::string>>& JpnDatePatterns() {
  static const std::map<std::uint64_t, std::vector<std::string>> patterns = {
      {7, {"hhdhdhd"}},
      {8, {"hhdhdhdh", "hhddhdhd", "hhdhddhd", "hhdhdhdd"}},
      {9, {"hhddhdhdh", "hhdhddhdh", "hhdhdhddh", "hhdhddhdd", "hhddhdhdd", "hhddhddhd"}},
      {10, {"hhdhddhddh", "hhddhdhddh", "hhddhddhdh", "hhddhddhdd"}},
      {11, {"hhddhddhddh"}},
  };
  return patterns;
}

double ComputePatternProbability(const qz::ocr::OcrString& string, const std::string& pattern) {
  double likelihood = 1.0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const qz::ocr::OcrCell& cell = string.cells.at(i);
    const bool digit = pattern[i] == 'd';
    const auto reading = std::find_if(cell.variants.begin(), cell.variants.end(),
                                      [digit](const qz::ocr::OcrVariant& v) { return IsDigit(v.value) == digit; });
    likelihood *= reading != cell.variants.end() ? static_cast<double>(reading->confidence) : 1e-6;
  }
  return likelihood;
}

std::int32_t SelectDatePattern(const qz::ocr::OcrString& string, const std::vector<std::string>& patterns,
                               std::vector<DigitRun>& runs) {
  double best = -1.0;
  std::int32_t chosen = -1;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const double likelihood = ComputePatternProbability(string, patterns[i]);
    if (likelihood > best + 1e-9) {
      best = likelihood;
      chosen = static_cast<std::int32_t>(i);
    }
  }
  if (chosen < 0) return chosen;
  const std::string& pattern = patterns[static_cast<std::size_t>(chosen)];
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != 'd') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < pattern.size() && pattern[i] == 'd') ++i;
    runs.emplace_back(static_cast<std::int32_t>(start), static_cast<std::int32_t>(i));
  }
  return chosen;
}

bool RaiseDigitShare(qz::ocr::OcrCell& cell, double share) {
  if (std::isnan(share)) return false;
  if (cell.variants.empty()) return !(share > 0.0);
  share = std::min(share, 1.0);
  double sum = 0.0;
  for (const qz::ocr::OcrVariant& variant : cell.variants) {
    if (IsDigit(variant.value)) sum += variant.confidence;
  }
  if (share <= sum) return true;
  if (!(sum >= 1e-15)) return false;
  // share > sum and share <= 1 give 1 - sum > 0: both factors are finite and
  // not negative.
  const double digit_factor = share / sum;
  const double other_factor = (1.0 - share) / (1.0 - sum);
  for (qz::ocr::OcrVariant& variant : cell.variants) {
    variant.confidence =
        static_cast<float>(variant.confidence * (IsDigit(variant.value) ? digit_factor : other_factor));
  }
  return true;
}

}  // namespace tolvex_internal
