#pragma once
// Postprocessors that choose among the fields of a document rather than edit
// one field's text.
//
// "field_selector": of several groups of fields that exclude each other,
// keeps the group that reads most surely and removes every other field.
// Settings, in reading order, both required (Child: "no such child: ..."):
//   "allow_incomplete_field_groups"  boolean: a group with missing fields
//                                    still competes on the fields present
//   "exclusive_field_groups"         array of non-empty arrays of field
//                                    names; an empty group is
//                                    std::runtime_error "FieldSelectorPostprocessor:
//                                    field group at position <n> cannot be
//                                    empty" (n from 0)
//
// "field_alternatives_selector": treats the fields of the collection as
// alternative readings of one field, runs a nested postprocessor on each,
// and returns the best one alone under a fixed name. Settings, in reading
// order:
//   "postprocessor"      required: an inline postprocessor configuration,
//                        built at once (its absence is the factory's error
//                        "calling MaybeChild(type) from non-existing node")
//   "output_field_name"  string, required ("node not a string")
//   "field_scorer"       "overall" (default) or "min_best_cell_variant";
//                        another text is std::runtime_error "Failed to create
//                        FieldAlternativesSelectorPostprocessor. field_scorer
//                        node supports overall and min_best_cell_variant only"
//
// "checkbox": reads a row of checkbox fields and writes the value that stands
// for the checked one into an output field. Settings, in reading order, all
// required (Child):
//   "output_field_name"    string: the field written
//   "target_value"         string: the reading of a checked box
//   "field_name_to_value"  object of strings: each checkbox field's value

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/declare_postprocessor.h"

namespace tolvex_internal {

struct FieldSelectorSettings {
  std::vector<std::vector<std::string>> exclusive_field_groups;
  bool allow_incomplete_field_groups = false;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(FieldSelectorPostprocessor, "field_selector", FieldSelectorSettings)

enum class FieldScorer : std::int32_t {
  kOverall = 0,             // the field's confidence (its trail's last cumulative confidence)
  kMinBestCellVariant = 1,  // the least confidence of a cell's best reading
};

struct FieldAlternativesSelectorSettings {
  std::unique_ptr<qz::ocr::Postprocessor> postprocessor;
  std::string output_field_name;
  FieldScorer field_scorer = FieldScorer::kOverall;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(
    FieldAlternativesSelectorPostprocessor, "field_alternatives_selector", FieldAlternativesSelectorSettings,
    // The name of the best-scored field, empty when there is none. Fields
    // without characters are passed over; scores are single-precision, the
    // earliest field in name order wins a tie and a score that is not a
    // number never wins. An empty trail scores 0. Under kMinBestCellVariant a
    // cell without readings is std::runtime_error
    // "OcrCell::GetBestByConfidence: no variants".
    std::string SelectBestField(const qz::ocr::OcrFieldCollection& fields) const;)

struct CheckboxSettings {
  std::string output_field_name;
  std::string target_value;
  std::map<std::string, std::string> field_name_to_value;
};

TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(CheckboxPostprocessor, "checkbox", CheckboxSettings)

}  // namespace tolvex_internal
