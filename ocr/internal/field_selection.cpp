#include "ocr/internal/field_selection.h"

#include <stdexcept>
#include <utility>

#include "ocr/internal/settings.h"

namespace qz::ocr::internal {

namespace {

constexpr std::uint16_t kBlank = 0x20;

// A blank cell is one whose best character is exactly U+0020; a cell without
// variants has no character and counts as blank.
std::int64_t NonBlankCells(const OcrString& value) {
  std::int64_t count = 0;
  for (const OcrCell& cell : value.cells) {
    const std::int32_t unit = BestUnit(cell);
    if (unit >= 0 && unit != kBlank) ++count;
  }
  return count;
}

// The mean over the cells of the first stored variant's confidence, in float;
// a cell without variants adds 0. NaN for a value without cells.
float MeanFirstVariantConfidence(const OcrString& value) {
  float sum = 0.0f;
  for (const OcrCell& cell : value.cells) {
    if (!cell.variants.empty()) sum += cell.variants.front().confidence;
  }
  return sum / static_cast<float>(value.cells.size());
}

// The mean over the cells of the best confidence (a stable sort's first
// variant), in float; a cell without variants adds 0.
float MeanBestConfidence(const OcrString& value) {
  float sum = 0.0f;
  for (const OcrCell& cell : value.cells) {
    if (!cell.variants.empty()) sum += cell.GetBestByConfidence().confidence;
  }
  return sum / static_cast<float>(value.cells.size());
}

template <typename Score, typename ScoreOf>
std::string Best(const OcrFieldCollection& fields, const CandidateFilter& is_candidate, Score start,
                 ScoreOf score_of) {
  std::string best_name;
  Score best = start;
  for (const auto& [name, field] : fields) {
    if (is_candidate && !is_candidate(name, field)) continue;
    const Score score = score_of(field);
    if (score > best) {
      best = score;
      best_name = name;
    }
  }
  return best_name;
}

}  // namespace

SelectorSettings ReadSelectorSettings(const yajl::Node& settings, SettingsOrder order) {
  SelectorSettings result;
  result.output_field_name = Setting(settings, "output_field_name").AsString();
  const std::string method = Setting(settings, "selection_method").AsString();
  if (method == "by_confidence") {
    result.selection_method = SelectionMethod::by_confidence;
  } else if (method == "by_mean_confidence") {
    result.selection_method = SelectionMethod::by_mean_confidence;
  } else if (method == "by_nonempty") {
    result.selection_method = SelectionMethod::by_nonempty;
  } else if (method == "by_nonempty_times_confidence") {
    result.selection_method = SelectionMethod::by_nonempty_times_confidence;
  } else {
    throw std::runtime_error("Failed to init selector postprocessor: unknown selection method " + method);
  }
  if (order == SettingsOrder::kThresholdFirst) {
    result.min_mean_confidence = Setting(settings, "min_mean_confidence").AsDouble(0.0);
    result.remove_other_fields = Setting(settings, "remove_other_fields").AsBool(false);
  } else {
    result.remove_other_fields = Setting(settings, "remove_other_fields").AsBool(false);
    result.min_mean_confidence = Setting(settings, "min_mean_confidence").AsDouble(0.0);
  }
  return result;
}

std::int32_t BestUnit(const OcrCell& cell) {
  return cell.variants.empty() ? -1 : cell.GetBestByConfidence().value;
}

std::string SelectField(const OcrFieldCollection& fields, SelectionMethod method,
                        const CandidateFilter& is_candidate) {
  switch (method) {
    case SelectionMethod::by_confidence:
      return Best(fields, is_candidate, -1.0f,
                  [](const OcrField& field) { return field.confidence.GetCumulativeConfidence(); });
    case SelectionMethod::by_mean_confidence:
      return Best(fields, is_candidate, -1.0f, [](const OcrField& field) {
        return field.value.cells.empty() ? 0.0f : MeanBestConfidence(field.value);
      });
    case SelectionMethod::by_nonempty:
      return Best(fields, is_candidate, std::int64_t{0},
                  [](const OcrField& field) { return NonBlankCells(field.value); });
    case SelectionMethod::by_nonempty_times_confidence:
      return Best(fields, is_candidate, 0.0f, [](const OcrField& field) {
        return static_cast<float>(NonBlankCells(field.value)) * field.confidence.GetCumulativeConfidence();
      });
  }
  return std::string();
}

void StoreSelectedField(OcrFieldCollection& fields, OcrField chosen, const SelectorSettings& settings) {
  if (settings.remove_other_fields) fields.clear();
  // A mean that is not a number never passes.
  if (!chosen.value.cells.empty() &&
      !(static_cast<double>(MeanFirstVariantConfidence(chosen.value)) >= settings.min_mean_confidence)) {
    return;
  }
  fields[settings.output_field_name] = std::move(chosen);
}

}  // namespace qz::ocr::internal
