#pragma once
// "phone_number_selector": "selector" (same settings and methods) over a
// prefiltered set of candidates. When the collection holds both a preferred
// number (ten characters beginning with 9, or eleven whose first two are each
// 7, 8 or 9) and a demoted one (eleven characters, 7, 8 or 9 then 3 or 4),
// every eleven-character value that does not begin with 7, 8 or 9 followed by
// something other than 3 or 4 leaves the candidates, so the preferred number
// wins. The chosen field is copied from the collection itself, variants in
// their stored order; the collection is never reordered.

#include <map>
#include <memory>
#include <string>

#include "ocr/internal/field_selection.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class PhoneNumberSelectorPostprocessor final : public Postprocessor {
 public:
  PhoneNumberSelectorPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "phone_number_selector"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  internal::SelectorSettings settings_;
};

}  // namespace qz::ocr
