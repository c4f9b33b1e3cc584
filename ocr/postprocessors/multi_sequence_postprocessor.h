#pragma once
// "multisequence": runs a chain of postprocessors over the same collection and
// folds the "Postprocessor" trail entries its steps append into one summary
// entry per field. Settings:
//   "postprocessors"  array, at least one element: a configuration object, or
//                     the path of a configuration file relative to the base
//                     path (a file that names itself, directly or through
//                     others, is refused by the loader's cycle guard);
//   "calc_mean_conf"  boolean, false: the summary carries means over the chain
//                     length instead of the last values;
//   "cascade"         optional array, one entry per step (read and checked).
//
// After each step, a field whose trail grew (or which the step created) and
// ends with a "Postprocessor" entry loses that entry; its self and cumulative
// confidences are remembered under the field's name. A "renaming" step
// carries the remembered values along with the fields. At the end every field
// with remembered values gains {"Postprocessor", "multisequence", self,
// cumulative}: the last values, or with calc_mean_conf their sums divided by
// the chain length.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

// When a step of the chain is entered and left, by a field attribute.
struct MultiSequenceCascadeEntry {
  std::string enter_by_attr;
  std::string enter_if_attr_eq;
  bool enter_if_attr_absent = false;
  std::string exit_by_attr;
  std::string exit_by_attr_eq;
  bool exit_if_attr_absent = false;
};

struct PostprocessorMultiSequenceResources {
  std::vector<std::unique_ptr<Postprocessor>> postprocessors;
  std::vector<MultiSequenceCascadeEntry> cascade;  // empty, or one entry per step
};

class MultiSequencePostprocessor final : public Postprocessor {
 public:
  // Errors, as std::runtime_error: "Node must contain an array of
  // postprocessors", "Node must contain at least one postprocessor",
  // "Unexpected element type in 'postprocessors' node", "Failed to create
  // postprocessor: \n\t<reason>" (a file element adds "\n [processor
  // configuration path: <path>]"), "Failed to create postprocessor: length of
  // cascade is not equal to the number of postprocessors"; wrong types are the
  // node's errors.
  MultiSequencePostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "multisequence"; }
  // A step's exception leaves the earlier steps' work in the collection and
  // the current step's entries unfolded.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  const PostprocessorMultiSequenceResources& GetResources() const { return *resources_; }

 private:
  std::shared_ptr<const PostprocessorMultiSequenceResources> resources_;
  bool calc_mean_conf_ = false;
};

}  // namespace qz::ocr
