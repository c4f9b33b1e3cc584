#pragma once
// "dummy": marks every field as having passed it, then inserts fields with
// fixed texts. Settings: "insert_fields" {name: UTF-8 text, ...} (anything
// that is not an object, and members whose value is not a string, are
// ignored). Every field present gains {"Postprocessor", "dummy", 1.0, its
// cumulative confidence}; then, by ascending name, each listed field (created
// when missing, without a mark) gets the text as its value and the attribute
// "CorrespondingRawFieldNames" = "NO_RAW_FIELDS", its trail and flags kept.

#include <map>
#include <memory>
#include <string>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class DummyPostprocessor final : public Postprocessor {
 public:
  DummyPostprocessor(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "dummy"; }
  // A text that is not valid UTF-8 throws std::invalid_argument
  // "OcrString::Constructor: Invalid UTF-8"; the marks and the insertions of
  // earlier names stay, and the failing name's field exists unchanged.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::map<std::string, std::string> insert_fields_;
};

}  // namespace qz::ocr
