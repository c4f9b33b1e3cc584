#pragma once
// "anypassport_mrz_lines_selector": the lines selector for passports of any
// kind, without a formatter. Lines are sorted by top; the selection is the
// lowest window of "output_fields" lines whose first two lines have exactly
// 44 cells, else the window with the highest mean best-variant confidence
// per cell (the lower one among equals, the top one when none scores above
// 0). The collection is replaced by the selection under the output names
// (default trails); fewer lines than names empty it.
//
// Settings: "output_fields" (array of strings).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/postprocessor.h"

namespace qz::ocr {

class AnypassportMrzLinesSelector final : public Postprocessor {
 public:
  AnypassportMrzLinesSelector(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "anypassport_mrz_lines_selector"; }
  // A cell without variants in a scored window throws
  // "OcrCell::GetBestByConfidence: no variants" with the collection
  // unchanged.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  std::vector<std::string> output_fields_;
};

}  // namespace qz::ocr
