#pragma once
// "mrz_formatter": joins the MRZ lines of a zone into "full_mrz". The zone
// workflows deliver the lines as "mrz2_line1".."mrz2_line2" (two lines) or
// "mrz3_line1".."mrz3_line3" (three lines), each group also as a rotated
// reading ("rotated_" + name). Each complete group is matched against the
// configured MRZ types; the best one becomes "full_mrz" with the trail
// {"formatter", "mrz_formatter", 1, 1} and its lines' attributes merged by
// the attributes integrator, and every other field but "mrz_status" is
// removed. When no group fits, "mrz_status" alone remains: an empty value
// with "reason" "rejected by MRZ type or wrong found mrz lines length" when a
// first line of more than 4 cells was there, else "skipped_empty".
//
// Settings:
//   "mrz_types"              object of MRZ type-file paths, or the path of a
//                            file whose root member "mrz_types" is one;
//   "attributes_integrator"  optional field-integrator node or file path;
//                            without it the formatter leaves every
//                            collection as it is.
// Paths are relative to the formatter's own path.

#include <map>
#include <memory>
#include <string>

#include "mrz/internal/formatting.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class MrzFormatter final : public Postprocessor {
 public:
  MrzFormatter(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "mrz_formatter"; }
  // A collection holding only "mrz_status" is left as it is. Matching errors
  // (a blank cell at a line end) leave the collection unchanged.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  internal::MrzFormatterSetup setup_;
};

}  // namespace qz::ocr
