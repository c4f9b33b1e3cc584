#pragma once
// The "sequence" engine: every sub-engine recognises the same input, and the
// alternatives they propose for a cell are merged by character code, the
// confidences of equal codes added (the score is that of the code's first
// appearance). A cell's merged confidences are normalised to sum 1 (unless
// they sum to 0 or less); a string's are left as sums. Merged cells have an
// all-zero quadrangle and confidence 1.
//
// Settings: "recognizers", required: an array of sub-engines, each the path of
// a configuration file (relative to this engine's base path) or an inline
// configuration node; sub-engines may be sequences themselves.

#include <memory>
#include <vector>

#include "nn/ocrengine/ocr_engine.h"

namespace qz::ocr {

class OcrEngineSequence : public OcrEngine {
 public:
  OcrEngineSequence(const yajl::Node& settings, const arch::FilePath& path);

  std::string GetName() const override { return "sequence"; }
  OcrCell RecognizeCell(const PixImg& cell, bool multithreading) const override;
  using OcrEngine::RecognizeCell;
  using OcrEngine::RecognizeString;
  // The sub-engines recognise copies of str; a sub-engine that returns more
  // cells than str had throws std::out_of_range before str is touched.
  void RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y, bool sort,
                       bool multithreading) const override;
  std::unique_ptr<OcrEngine> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  // The cells' variants merged by code, in the order codes first appear.
  static OcrCell MergeCells(const std::vector<OcrCell>& cells);

 private:
  std::vector<std::unique_ptr<OcrEngine>> engines_;
};

}  // namespace qz::ocr
