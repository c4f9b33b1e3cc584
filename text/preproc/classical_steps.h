#pragma once
// The chain's steps made of image-core operations alone. Sources and
// destinations are one-channel 8-bit images of one size; every step writes
// every pixel of the destination. Morphology wings (wx, wy) cover
// (2 wx + 1) x (2 wy + 1) pixels with the edge repeated outside the image.

#include <cstdint>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/record.h"
#include "text/image_preprocessing.h"

namespace qz::text {

// Pixels brighter than the level above which more than percent of the image
// lies are clipped to it; without such a level (too few bright pixels) the
// source is copied.
class BlinkRemoving final : public ProcessingStep {
 public:
  explicit BlinkRemoving(float percent) : percent_(percent) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "blink_removing"; }

 private:
  float percent_;
};

// src + 255 - closing(src), saturated: the background becomes white.
class BackgroundClosing final : public ProcessingStep {
 public:
  BackgroundClosing(int wing_x, int wing_y) : wing_x_(wing_x), wing_y_(wing_y) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "background_closing"; }

 private:
  int wing_x_, wing_y_;
};

class MorphologyOpen final : public ProcessingStep {
 public:
  MorphologyOpen(int wing_x, int wing_y) : wing_x_(wing_x), wing_y_(wing_y) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "morphology_open"; }

 private:
  int wing_x_, wing_y_;
};

class MorphologyClose final : public ProcessingStep {
 public:
  MorphologyClose(int wing_x, int wing_y) : wing_x_(wing_x), wing_y_(wing_y) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "morphology_close"; }

 private:
  int wing_x_, wing_y_;
};

// Linear contrast stretch between histogram quantiles: "autocontrast_satur_white",
// "autocontrast_satur_black" (required), "autocontrast_binding_point",
// "autocontrast_max_amplification" (-1: none).
class Autocontrast final : public ProcessingStep {
 public:
  Autocontrast(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  Autocontrast(float satur_black, float satur_white) : satur_white_(satur_white), satur_black_(satur_black) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "autocontrast"; }

 private:
  float satur_white_, satur_black_, binding_point_ = -1.0f, max_amplification_ = -1.0f;
};

// Stretches the source's range to 0..255; a flat image is copied.
class Saturation final : public ProcessingStep {
 public:
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "saturation"; }
};

// A uniform image of the background level: the level above which
// "white_quantile" of the pixels lie, else the level below which
// "black_quantile" lie; -1 when neither is positive.
class BackgroundQuantile final : public ProcessingStep {
 public:
  BackgroundQuantile(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "background_quantile"; }

 private:
  float white_quantile_ = -1.0f, black_quantile_ = -1.0f;
};

// A dark-on-white mask of areas dense in horizontal changes and at least 23
// rows tall, shifted left by sym_w; -4 for images narrower than 2 sym_w + 2.
class CardreaderProcessing final : public ProcessingStep {
 public:
  explicit CardreaderProcessing(int sym_w) : sym_w_(sym_w) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "cardreader_processing"; }

 private:
  int sym_w_;
};

// Dark vertical runs of at least 2 vlines_length + 1 pixels and horizontal
// ones of 2 hlines_length + 1 become white.
class LineEraser final : public ProcessingStep {
 public:
  LineEraser(int vlines_length, int hlines_length) : vlines_length_(vlines_length), hlines_length_(hlines_length) {}
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "line_eraser"; }

 private:
  int vlines_length_, hlines_length_;
};

// 255 - src.
class Invert final : public ProcessingStep {
 public:
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "invert"; }
};

// max(src, close(open(src))): small dark marks go, larger dark structures
// stay. "close_wing_x", "close_wing_y", "open_wing_x", "open_wing_y" required.
class StatTextRemover final : public ProcessingStep {
 public:
  StatTextRemover(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  int Process(PixImg& dst, const PixImg& src, ImagePreprocessingData& data) const override;
  std::string GetName() const override { return "stat_text_remover"; }

 private:
  int close_wing_x_, close_wing_y_, open_wing_x_, open_wing_y_;
};

// dst (empty) receives a one-channel 8-bit image of src: a copy of a
// one-channel src, channel use_rgb_channel of a multi-channel one, or the
// mean of its channels (rounded, halves up) when use_rgb_channel is not one
// of them. 0 or the image core's negative code.
int MakeSingleChannel(PixImg& dst, const PixImg& src, int use_rgb_channel);

// The Otsu level of a one-channel 8-bit image's 256-bin histogram, which
// counts receives. 0 or the image core's negative code.
int ByteOtsuLevel(const PixImg& image, std::uint32_t (&counts)[256], int& level);

// std::invalid_argument "ImagePreprocessing: src_image is invalid" for a
// source that is not an allocated, consistent image.
void ValidateSource(const PixImg& src);

// The image a step runs its component on: src itself when both factors are
// 1, otherwise src resampled (sub-pixel) into scaled at max(1, trunc(width x
// scale_x)) x max(1, trunc(height x scale_y)), the products in single
// precision. image points at the one to use. 0, or a negative code (also
// for a size beyond any image).
int ResampleForStep(piximg::ImageGuard& scaled, const PixImg*& image, const PixImg& src, float scale_x, float scale_y);

}  // namespace qz::text
