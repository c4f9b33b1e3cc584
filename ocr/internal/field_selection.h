#pragma once
// The selection shared by "selector" and "phone_number_selector": ranking the
// fields of a collection by one of four methods, and storing the chosen one.

#include <cstdint>
#include <functional>
#include <string>

#include "common/json_node.h"
#include "common/ocr_records.h"

namespace qz::ocr::internal {

enum class SelectionMethod : std::int32_t {
  by_confidence = 0,                // the trail confidence
  by_mean_confidence = 1,           // the mean best confidence of the cells
  by_nonempty = 2,                  // the number of non-blank cells
  by_nonempty_times_confidence = 3  // that number times the trail confidence
};

struct SelectorSettings {
  std::string output_field_name;
  SelectionMethod selection_method = SelectionMethod::by_confidence;
  bool remove_other_fields = false;
  double min_mean_confidence = 0.0;
};

// Which of the two optional settings is read first, and so which error a
// settings node wrong in both gives.
enum class SettingsOrder { kRemovalFirst, kThresholdFirst };

// Reads "output_field_name", "selection_method", then "remove_other_fields"
// and "min_mean_confidence" in the given order. A method other than the four
// names is std::runtime_error "Failed to init selector postprocessor: unknown
// selection method <text>"; wrong types are the node's errors.
SelectorSettings ReadSelectorSettings(const yajl::Node& settings, SettingsOrder order);

// The code unit of a cell's best variant (highest confidence, the earliest
// among equals), or none (-1) for a cell without variants.
std::int32_t BestUnit(const OcrCell& cell);

// Whether a field of the collection takes part in a selection.
using CandidateFilter = std::function<bool(const std::string& name, const OcrField& field)>;

// The name of the best candidate (every field when the filter is empty) by
// the method, walking in name order and replacing the best only on a strictly
// greater score; "" when none scores above the method's start. A cell without
// variants counts as a blank of confidence 0, an empty trail as confidence 0.
// The mean confidence is that of the cells' best variants, which a stable
// sort by confidence would put first; the fields are not reordered.
std::string SelectField(const OcrFieldCollection& fields, SelectionMethod method,
                        const CandidateFilter& is_candidate = nullptr);

// Stores a copy of `chosen` under the output name: the collection is first
// emptied when remove_other_fields is set; nothing is stored when
// min_mean_confidence is above the mean first-variant confidence of its value
// or that mean is not a number (a value without cells always passes).
void StoreSelectedField(OcrFieldCollection& fields, OcrField chosen, const SelectorSettings& settings);

}  // namespace qz::ocr::internal
