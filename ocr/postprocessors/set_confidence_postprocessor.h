#pragma once
// "set_confidence": replaces the confidence trail of fields by the single
// entry {"", "", c, c} of a configured constant. Settings: "confidence"
// (number, required), "if_field_empty" (boolean, false: when true only fields
// whose value has no cells are changed). No field is added or removed.

#include <map>
#include <memory>
#include <string>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class SetConfidencePostprocessor final : public Postprocessor {
 public:
  // A missing or non-numeric "confidence" is the node's error "node not a
  // double"; an "if_field_empty" that is not a boolean "node not a boolean".
  SetConfidencePostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "set_confidence"; }
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  bool if_field_empty_ = false;
  float confidence_ = 0.0f;
};

}  // namespace qz::ocr
