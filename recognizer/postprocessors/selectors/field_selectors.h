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

#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/postprocessor.h"

namespace tolvex_internal {

class FieldSelectorPostprocessor final : public qz::ocr::Postprocessor {
 public:
  FieldSelectorPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "field_selector"; }
  void Postprocess(qz::ocr::OcrFieldCollection& fields,
                   const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<qz::ocr::Postprocessor> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override;
  const std::vector<std::vector<std::string>>& GetExclusiveFieldGroups() const { return exclusive_field_groups_; }
  bool AllowsIncompleteFieldGroups() const { return allow_incomplete_field_groups_; }

 private:
  std::vector<std::vector<std::string>> exclusive_field_groups_;
  bool allow_incomplete_field_groups_ = false;
};

class FieldAlternativesSelectorPostprocessor final : public qz::ocr::Postprocessor {
 public:
  enum class FieldScorer : std::int32_t {
    kOverall = 0,             // the field's confidence (its trail's last cumulative confidence)
    kMinBestCellVariant = 1,  // the least confidence of a cell's best reading
  };

  FieldAlternativesSelectorPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "field_alternatives_selector"; }
  void Postprocess(qz::ocr::OcrFieldCollection& fields,
                   const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<qz::ocr::Postprocessor> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override;

  const qz::ocr::Postprocessor& GetPostprocessor() const { return *postprocessor_; }
  const std::string& GetOutputFieldName() const { return output_field_name_; }
  FieldScorer GetFieldScorer() const { return field_scorer_; }

  // The name of the best-scored field, empty when there is none. Fields
  // without characters are passed over; scores are single-precision, the
  // earliest field in name order wins a tie and a score that is not a number
  // never wins. An empty trail scores 0. Under kMinBestCellVariant a cell
  // without readings is std::runtime_error "OcrCell::GetBestByConfidence: no
  // variants".
  std::string SelectBestField(const qz::ocr::OcrFieldCollection& fields) const;

 private:
  std::unique_ptr<qz::ocr::Postprocessor> postprocessor_;
  std::string output_field_name_;
  FieldScorer field_scorer_ = FieldScorer::kOverall;
};

class CheckboxPostprocessor final : public qz::ocr::Postprocessor {
 public:
  CheckboxPostprocessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "checkbox"; }
  void Postprocess(qz::ocr::OcrFieldCollection& fields,
                   const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<qz::ocr::Postprocessor> Create(const qz::yajl::Node& settings,
                                                 const qz::arch::FilePath& path) const override;
  const std::string& GetOutputFieldName() const { return output_field_name_; }
  const std::string& GetTargetValue() const { return target_value_; }
  const std::map<std::string, std::string>& GetFieldNameToValue() const { return field_name_to_value_; }

 private:
  std::string output_field_name_;
  std::string target_value_;
  std::map<std::string, std::string> field_name_to_value_;
};

}  // namespace tolvex_internal
