#include "mrz/mrz_variant_choice.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/utf_conversions.h"

namespace qz::ocr {

namespace {

constexpr float kScoreEpsilon = 1e-8f;

void CheckChoice(const OcrString& string, const int* choice) {
  for (std::size_t n = 0; n < string.cells.size(); ++n) {
    if (choice[n] < 0 || static_cast<std::size_t>(choice[n]) >= string.cells[n].variants.size()) {
      throw std::out_of_range("ApplyVariantChoice: variant " + std::to_string(choice[n]) + " of cell " +
                              std::to_string(n) + " does not exist");
    }
  }
}

void Renormalise(std::vector<OcrVariant>& variants) {
  bool scored = false;
  for (const OcrVariant& variant : variants) {
    if (std::fabs(variant.score) > kScoreEpsilon) scored = true;
  }
  if (scored) {
    float top = variants.front().score;
    for (const OcrVariant& variant : variants) top = std::max(top, variant.score);
    float sum = 0.0f;
    for (OcrVariant& variant : variants) {
      variant.confidence = std::exp(variant.score - top);
      sum += variant.confidence;
    }
    for (OcrVariant& variant : variants) variant.confidence /= sum;
    return;
  }
  float sum = 0.0f;
  for (const OcrVariant& variant : variants) sum += variant.confidence;
  if (sum > 0.0f) {
    for (OcrVariant& variant : variants) variant.confidence /= sum;
  }
}

double ApplyCheckedChoice(OcrString& string, const int* choice) {
  if (string.cells.empty()) return 1.0;
  double total = 0.0;
  for (std::size_t n = 0; n < string.cells.size(); ++n) {
    OcrCell& cell = string.cells[n];
    const auto chosen = static_cast<std::size_t>(choice[n]);
    total += cell.variants[chosen].confidence;
    for (std::size_t i = 0; i < chosen; ++i) cell.variants[i] = OcrVariant{cell.variants[i].value, 0.0f, 0.0f};
    Renormalise(cell.variants);
    cell.confidence = 1.0f;
  }
  return total / static_cast<double>(string.cells.size());
}

}  // namespace

double ApplyVariantChoice(OcrString& string, const int* choice) {
  CheckChoice(string, choice);
  return ApplyCheckedChoice(string, choice);
}

double ApplyJointVariantChoice(const std::vector<int>& choice, const std::vector<OcrString*>& strings) {
  std::size_t cells = 0;
  for (const OcrString* string : strings) cells += string->cells.size();
  if (cells > choice.size()) throw std::out_of_range("ApplyJointVariantChoice: the choice is shorter than the cells");
  if (choice.empty()) return 1.0;
  std::size_t offset = 0;
  for (const OcrString* string : strings) {
    CheckChoice(*string, choice.data() + offset);
    offset += string->cells.size();
  }
  double weighted = 0.0;
  offset = 0;
  for (OcrString* string : strings) {
    const std::size_t n = string->cells.size();
    weighted += static_cast<double>(n) * ApplyCheckedChoice(*string, choice.data() + offset);
    offset += n;
  }
  return weighted / static_cast<double>(choice.size());
}

void AppendConfidenceToFields(const std::vector<OcrField*>& fields, const std::string& class_name,
                              const std::string& type_name, double self_confidence) {
  for (OcrField* field : fields) field->confidence.Append(class_name, type_name, self_confidence);
}

void ReadUtf8TextLines(std::vector<std::wstring>& lines, const arch::FilePath& file) {
  const std::string text = file.GetTextFileContent();
  std::vector<std::wstring> read;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::u32string line = common::Utf8ToUtf32(text.substr(start, end - start));
    read.emplace_back(line.begin(), line.end());
    start = end + 1;
  }
  lines = std::move(read);
}

}  // namespace qz::ocr
