#pragma once
// "selector": chooses one field of the collection (the candidates) and
// stores a copy of it under a configured name. Settings: "output_field_name"
// and "selection_method" (strings, required), "remove_other_fields" (boolean,
// false), "min_mean_confidence" (number, 0.0). Methods, each walking the
// fields in name order and keeping the first of equal scores:
//   by_confidence                 the trail confidence (above -1.0);
//   by_mean_confidence            after sorting every field's variants in
//                                 place, the mean best confidence of its cells
//                                 (above -1.0; no cells score 0.0);
//   by_nonempty                   the number of cells whose best character is
//                                 not " " (at least one);
//   by_nonempty_times_confidence  that number times the trail confidence
//                                 (above 0.0).
// The chosen copy is stored unless min_mean_confidence is above the mean
// confidence of its cells' first variants; with remove_other_fields the
// collection is emptied first. No trail entry is added.

#include <map>
#include <memory>
#include <string>

#include "ocr/internal/field_selection.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class SelectorPostprocessor final : public Postprocessor {
 public:
  SelectorPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "selector"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  internal::SelectorSettings settings_;
};

}  // namespace qz::ocr
