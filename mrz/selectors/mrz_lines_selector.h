#pragma once
// "mrz_lines_selector": picks the MRZ lines among the text lines recognised
// in an MRZ area (one field per line) and names them, top line first, by
// "output_fields". Lines are sorted by top; for each line in turn as the base,
// every line is clipped to the base's horizontal extent (one space cell
// dropped at each end), and windows of consecutive lines are tried bottom
// first through the formatter: the first window after which the formatter's
// collection holds "full_mrz" is the selection. Without one, all lines come
// back sorted and unclipped, the top ones under the output names. The
// collection is replaced by the selection (default trails); fewer lines than
// names empty it.
//
// Settings: "formatter" (path of a postprocessor configuration, relative to
// the selector's path, loaded through the bundle's component cache, lazily
// when the bundle prefers it) and "output_fields" (array of strings).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/lazy_object.h"
#include "ocr/postprocessor.h"

namespace qz::ocr {

class MrzLinesSelector final : public Postprocessor {
 public:
  MrzLinesSelector(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "mrz_lines_selector"; }
  // The formatter runs at most N x (N - R + 1) times; its errors leave the
  // collection unchanged.
  void Postprocess(OcrFieldCollection& fields, const std::map<std::string, std::string>& options) const override;
  std::unique_ptr<Postprocessor> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

 private:
  mutable arch::LazyComponent<Postprocessor> formatter_;
  std::vector<std::string> output_fields_;
};

}  // namespace qz::ocr
