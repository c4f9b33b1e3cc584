#pragma once
// The "native" engine: a character network run through a network applier.
// A cell is brought to one grey channel when the network wants one, enlarged
// to the minimum size, contrast-stretched, converted to float (8-bit values
// / 255), resized to the network's input by nearest-pixel sampling and run
// through the network; every code of the network's alphabet 0 becomes one
// variant, with the approximate softmax of the outputs (multiplier 0.9) as
// confidence and the raw output as score, in alphabet order.
//
// Settings:
//   "recognizer"    the network applier's configuration (its "nn_path" names a
//                   network archive: an nn_info.json folder, a ZIP or a packed
//                   container; ".pb" recognizers are refused); the applier's
//                   input standardisation is always off
//   "min_width", "min_height"  cells are enlarged (one factor for both axes)
//                   to at least this size; 0 or less: no minimum (default 0)
//   "autocontrast"  stretch the contrast (default true)
//   "satur_black", "satur_white"  fractions of the pixels driven to black and
//                   white; with either negative (the default, -1) the stretch
//                   maps the smallest sample to 0 and the largest to 255
//   "max_stretch"   with both saturations set: 0 or more selects the
//                   thresholded stretch (the black level pulled down at most
//                   to black level / max_stretch), negative (default -1) the
//                   image core's quantile stretch
//   "shifts"        [[dx, dy], ...]: a string cell is recognised once per
//                   displaced window and the results averaged (default
//                   [[0, 0]])
// A flat 8-bit cell (one sample value) is passed on unchanged by the
// minimum-maximum stretch.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/ocrengine/ocr_engine.h"

namespace qz::laapl {
class LayerApplier;
}

namespace qz::ocr {

class OcrEngineDedIrevev : public OcrEngine {
 public:
  OcrEngineDedIrevev(const yajl::Node& settings, const arch::FilePath& path);
  ~OcrEngineDedIrevev() override;

  std::string GetName() const override { return "native"; }
  // The cell's alternatives (multithreading is not used: the network runs on
  // the calling thread). The quadrangle spans the prepared cell: (0, 0) to
  // its width and height. Errors: std::runtime_error with the texts of the
  // failing step ("Input image for cell recognition is invalid (RecognizeCell
  // - not allocated)", "Not implemented for image channels and feature
  // extractor", "Not implemented for images of non real32 or uint8 type", the
  // preparation's texts, ...).
  OcrCell RecognizeCell(const PixImg& cell, bool multithreading) const override;
  using OcrEngine::RecognizeCell;
  // The prepared one-channel 8-bit cell (enlarged and stretched, before the
  // float conversion) into log_image, an empty header.
  void LogCellImage(PixImg& log_image, const PixImg& cell) const override;
  using OcrEngine::RecognizeString;
  // Every cell is recognised on the window of its quadrangle's bounding box
  // (widened by the paddings, moved by each shift); the results of the
  // shifts are averaged variant by variant, the quadrangle becomes the
  // bounding box, and with sort the variants are ordered by descending
  // confidence (a stable sort). A window that leaves the image throws the
  // image core's call-failure text. multithreading: one task per cell in the
  // current task arena; the results are those of the serial run.
  void RecognizeString(OcrString& str, const PixImg& image, int padding_x, int padding_y, bool sort,
                       bool multithreading) const override;
  std::unique_ptr<OcrEngine> Create(const yajl::Node& settings, const arch::FilePath& path) const override;

  // Enlargement and contrast stretch of an 8-bit cell: true with the result
  // in work (an empty header, freed by the caller), false when src needs no
  // change (work stays empty).
  bool PrepareCellImage(PixImg& work, const PixImg& src) const;

  // The network's input and alphabet 0.
  int GetInputWidth() const;
  int GetInputHeight() const;
  int GetInputChannels() const;
  const std::vector<std::uint16_t>& GetAlphabet() const;

 private:
  float softmax_multiplier_ = 0.9f;
  std::unique_ptr<laapl::LayerApplier> layer_applier_;
  std::int32_t min_width_ = 0;
  std::int32_t min_height_ = 0;
  bool autocontrast_ = true;
  float satur_black_ = -1.0f;
  float satur_white_ = -1.0f;
  float max_stretch_ = -1.0f;
  std::vector<qz::pnt2<std::int32_t>> shifts_;
};

// The thresholded contrast stretch of one-channel 8-bit images: the black
// level K cuts off the satur_black fraction of the pixels at the dark end
// (spread evenly over each sample's bin), the white level L the satur_white
// fraction at the bright end; K maps to max(K / max_stretch, 0) and K + R to
// 255, R = L - K (levels that meet or cross give a one-level step around
// their midpoint). 0, or -1 for images that are not one-channel 8-bit of one
// format with pixels, saturations outside [0, 1], a negative or NaN
// max_stretch, or a transform that is not finite.
int AutoContrastImageThresh(PixImg& dst, const PixImg& src, float satur_black, float satur_white,
                            float max_stretch);

}  // namespace qz::ocr
