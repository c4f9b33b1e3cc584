// Recognition of a string: every cell on its window of the line image, once
// per shift, the results averaged; one task per cell when asked.

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "nn/ocrengine/internal/engine_common.h"
#include "nn/ocrengine/ocr_engine_dedirevev.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

namespace qz::ocr {

// Recognises cells [begin, end) of a string in place; lives for one call.
class RangeRecognizer {
 public:
  RangeRecognizer(const PixImg& image, OcrString& cells, const OcrEngine& engine,
                  const std::vector<internal::Shift>& shifts, int padding_x, int padding_y, bool sort,
                  bool multithreading)
      : image_(image),
        cells_(cells),
        engine_(engine),
        shifts_(shifts),
        padding_x_(padding_x),
        padding_y_(padding_y),
        sort_(sort),
        multithreading_(multithreading) {}

  void operator()(std::size_t begin, std::size_t end) const {
    for (std::size_t n = begin; n < end; ++n) {
      OcrCell& cell = cells_.cells.at(n);
      const internal::CellBox box = internal::BoundingBox(cell.quad);
      for (std::size_t k = 0; k < shifts_.size(); ++k) {
        const MinRect rect =
            internal::CellWindow(box, shifts_[k], padding_x_, padding_y_, image_.width, image_.height);
        PixImg region{};
        PIXIMG_CALL(piximg::GetRegion(region, image_, rect.x, rect.y, rect.width, rect.height));
        OcrCell result = engine_.RecognizeCell(region, multithreading_);
        if (k == 0) {
          cell = std::move(result);
          continue;
        }
        // Variants are matched by position: the engine gives one per class
        // of its network, always in the same order.
        for (std::size_t j = 0; j < result.variants.size(); ++j) {
          OcrVariant& variant = cell.variants.at(j);
          variant.confidence += result.variants[j].confidence;
          variant.score += result.variants[j].score;
        }
      }
      cell.quad = internal::BoxQuad(box);
      if (shifts_.size() >= 2) {
        const auto count = static_cast<float>(shifts_.size());
        for (OcrVariant& variant : cell.variants) {
          variant.confidence /= count;
          variant.score /= count;
        }
      }
      if (sort_) cell.SortVariantsByConfidence();
    }
  }

 private:
  const PixImg& image_;
  OcrString& cells_;
  const OcrEngine& engine_;
  const std::vector<internal::Shift>& shifts_;
  int padding_x_;
  int padding_y_;
  bool sort_;
  bool multithreading_;
};

void OcrEngineDedIrevev::RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y,
                                         bool sort, bool multithreading) const {
  const RangeRecognizer recognizer(image, str, *this, shifts_, padding_x, padding_y, sort, multithreading);
  internal::ForEachCell(str.cells.size(), multithreading,
                        [&recognizer](std::size_t begin, std::size_t end) { recognizer(begin, end); });
}

}  // namespace qz::ocr
