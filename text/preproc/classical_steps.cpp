#include "text/preproc/classical_steps.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "piximg/auto_contrast.h"
#include "piximg/copy.h"
#include "piximg/guarded_call.h"
#include "piximg/histogram.h"
#include "piximg/lin_transform.h"
#include "piximg/merge_image.h"
#include "piximg/morphology.h"
#include "piximg/otsu.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"

namespace qz::text {

namespace {

// Positive results of inner calls are no errors.
int Code(int code) { return code < 0 ? code : 0; }

}  // namespace

int MakeSingleChannel(PixImg& dst, const PixImg& src, int use_rgb_channel) {
  if (src.channels < 2) {
    if (const int code = piximg::ClonePrototype(dst, src, AO_PREALLOCATED); code < 0) return code;
    return Code(piximg::Copy<std::uint8_t>(dst, src));
  }
  if (const int code = piximg::CloneDimensionedPrototype(dst, src, 1); code < 0) return code;
  if (use_rgb_channel < 0 || use_rgb_channel >= src.channels) {
    return Code(piximg::ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>(&dst, &src));
  }
  if (src.scalar_type != TYP_UINT8) return -1;
  const std::size_t source_channel = static_cast<std::size_t>(use_rgb_channel);
  const std::size_t target_channel = 0;
  return Code(piximg::CopyChannels<std::uint8_t>(dst, src, &target_channel, &source_channel, 1));
}

int ByteOtsuLevel(const PixImg& image, std::uint32_t (&counts)[256], int& level) {
  if (const int code = ComputeByteHistogram(counts, 256, &image); code < 0) return code;
  PixImg histogram{};
  if (const int code = piximg::WrapScalarVector<std::uint32_t>(histogram, counts, 256, DO_HORIZONTAL); code < 0) {
    return code;
  }
  OtsuLevel otsu{};
  if (const int code = ComputeOtsuLevel(&otsu, &histogram, 0, 255); code < 0) return code;
  level = otsu.level;
  return 0;
}

void ValidateSource(const PixImg& src) {
  if (piximg::AssureImageIsAllocated(src) < 0) {
    throw std::invalid_argument("ImagePreprocessing: src_image is invalid");
  }
}

int ResampleForStep(piximg::ImageGuard& scaled, const PixImg*& image, const PixImg& src, float scale_x, float scale_y) {
  image = &src;
  if (scale_x == 1.0f && scale_y == 1.0f) return 0;
  // Compared in float before the conversion, which would overflow.
  auto size = [](int length, float scale) {
    const float product = static_cast<float>(length) * scale;
    if (!(product < 2147483520.0f)) return -1;
    return std::max(1, static_cast<int>(product));
  };
  const int width = size(src.width, scale_x), height = size(src.height, scale_y);
  if (width < 0 || height < 0) return piximg::CONTRACT_VIOLATION;
  if (const int code = piximg::CloneResizedPrototype(*scaled, src, width, height); code < 0) return code;
  if (const int code = piximg::Scale<std::uint8_t, QO_SUBPIXEL>(*scaled, src); code < 0) return code;
  image = &*scaled;
  return 0;
}

int BlinkRemoving::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  std::uint32_t histogram[256];
  if (const int code = ComputeByteHistogram(histogram, 256, &src); code < 0) return code;
  const std::int64_t limit = static_cast<std::int64_t>(static_cast<float>(src.width) * percent_ *
                                                       static_cast<float>(src.height));
  std::uint64_t sum = 0;
  int level = -1;
  for (int bin = 255; bin >= 1; --bin) {
    sum += histogram[bin];
    if (static_cast<std::int64_t>(sum) > limit) {
      level = bin;
      break;
    }
  }
  // No level: too few bright pixels to call any of them glare.
  if (level < 0) return Code(piximg::Copy<std::uint8_t>(dst, src));
  std::uint8_t value = static_cast<std::uint8_t>(level);
  PixImg level_image{};
  if (const int code = piximg::WrapPixel<std::uint8_t>(level_image, &value, 1); code < 0) return code;
  return Code(MergeImage(&dst, &src, &level_image, BIOP_MIN));
}

int BackgroundClosing::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  piximg::ImageGuard background;
  if (const int code = piximg::ClonePrototype(*background, src, AO_PREALLOCATED); code < 0) return code;
  if (const int code = CloseImage(&*background, &src, wing_x_, wing_y_, BO_REPEAT); code < 0) return code;
  if (const int code = LinTransformImage(&*background, &*background, -1.0, 255.0); code < 0) return code;
  return Code(MergeImage(&dst, &src, &*background, BIOP_ADD));
}

int MorphologyOpen::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  return Code(piximg::MorphOpen<std::uint8_t, BO_REPEAT>(dst, src, wing_x_, wing_y_));
}

int MorphologyClose::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  return Code(CloseImage(&dst, &src, wing_x_, wing_y_, BO_REPEAT));
}

Autocontrast::Autocontrast(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : satur_white_(settings.Child("autocontrast_satur_white").AsFloat()),
      satur_black_(settings.Child("autocontrast_satur_black").AsFloat()) {
  if (settings.HasChild("autocontrast_binding_point")) {
    binding_point_ = settings.Child("autocontrast_binding_point").AsFloat();
  }
  if (settings.HasChild("autocontrast_max_amplification")) {
    max_amplification_ = settings.Child("autocontrast_max_amplification").AsFloat();
  }
}

int Autocontrast::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  return Code(AutoContrastImage(&dst, &src, satur_black_, satur_white_, binding_point_, max_amplification_,
                                PC_MEDIUM));
}

int Saturation::Process(PixImg& dst_image, const PixImg& src, ImagePreprocessingData&) const {
  ValidateSource(src);
  piximg::ImageGuard saturated_holder;
  PixImg& saturated_image = *saturated_holder;
  if (const int code = piximg::ClonePrototype(saturated_image, src, AO_PREALLOCATED); code < 0) return code;
  int low = 255, high = 0;
  const int samples = src.width * src.channels;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* row = piximg::GetLine(src, y);
    for (int x = 0; x < samples; ++x) {
      low = std::min<int>(low, row[x]);
      high = std::max<int>(high, row[x]);
    }
  }
  // A flat image has no range to stretch: it is copied.
  if (high <= low && src.width > 0 && src.height > 0) {
    PIXIMG_CALL(piximg::Copy<uint8_t>(dst_image, src));
    return 0;
  }
  double a = -1.0, b = 255.0;
  if (high > low) {
    a = 255.0 / (high - low);
    b = -255.0 * low / (high - low);
  }
  if (const int code = LinTransformImage(&saturated_image, &src, a, b, PC_PRECISE); code < 0) return code;
  PIXIMG_CALL(piximg::Copy<uint8_t>(dst_image, saturated_image));
  return 0;
}

BackgroundQuantile::BackgroundQuantile(const qz::yajl::Node& settings, const qz::arch::FilePath&) {
  if (settings.HasChild("white_quantile")) white_quantile_ = settings.Child("white_quantile").AsFloat();
  if (settings.HasChild("black_quantile")) black_quantile_ = settings.Child("black_quantile").AsFloat();
}

int BackgroundQuantile::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  ValidateSource(src);
  const bool white = white_quantile_ > 0.0f;
  if (!white && !(black_quantile_ > 0.0f)) return -1;
  std::uint32_t histogram[256];
  if (const int code = ComputeByteHistogram(histogram, 256, &src); code < 0) return code;
  const float quantile = white ? white_quantile_ : black_quantile_;
  const std::int64_t limit =
      static_cast<std::int64_t>(static_cast<float>(src.height) * quantile * static_cast<float>(src.width));
  int level = 0;
  if (white) {
    level = 0;
    if (limit > 0) {
      std::uint64_t sum = 0;
      for (int bin = 255; bin >= 0; --bin) {
        sum += histogram[bin];
        level = bin;
        if (static_cast<std::int64_t>(sum) >= limit) break;
      }
    }
  } else {
    level = 255;
    if (limit > 0) {
      std::uint64_t sum = 0;
      for (int bin = 0; bin <= 255; ++bin) {
        sum += histogram[bin];
        level = bin;
        if (static_cast<std::int64_t>(sum) >= limit) break;
      }
    }
  }
  const std::uint8_t value = static_cast<std::uint8_t>(level);
  return Code(piximg::Fill<std::uint8_t>(dst, &value));
}

int CardreaderProcessing::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  const std::int64_t c = static_cast<std::int64_t>(src.width) - (2 * static_cast<std::int64_t>(sym_w_) + 1);
  if (sym_w_ < 0 || c < 1) return -4;
  const int width = static_cast<int>(c);
  PixImg a{}, b{};
  if (piximg::GetRegion(a, src, sym_w_, 0, width, src.height) < 0) return -4;
  if (piximg::GetRegion(b, src, sym_w_ + 1, 0, width, src.height) < 0) return -4;
  piximg::ImageGuard gradient, dilated, eroded, strokes, opened;
  for (piximg::ImageGuard* image : {&gradient, &dilated, &eroded, &strokes, &opened}) {
    if (const int code = piximg::ClonePrototype(**image, a, AO_PREALLOCATED); code < 0) return code;
  }
  if (const int code = MergeImage(&*gradient, &a, &b, BIOP_ADF); code < 0) return code;
  if (const int code = piximg::MorphDilate<std::uint8_t, BO_VOID>(*dilated, *gradient, 3, 0); code < 0) return code;
  if (const int code = piximg::MorphErode<std::uint8_t, BO_VOID>(*eroded, *dilated, 3, 1); code < 0) return code;
  if (const int code = piximg::MorphDilate<std::uint8_t, BO_VOID>(*strokes, *eroded, sym_w_, 0); code < 0) {
    return code;
  }
  if (strokes->height > 0) {
    std::fill_n(piximg::GetLine(*strokes, 0), width, std::uint8_t{0});
    std::fill_n(piximg::GetLine(*strokes, strokes->height - 1), width, std::uint8_t{0});
  }
  if (const int code = piximg::MorphOpen<std::uint8_t, BO_VOID>(*opened, *strokes, 0, 11); code < 0) return code;
  const std::uint8_t white = 255;
  if (const int code = piximg::Fill<std::uint8_t>(dst, &white); code < 0) return code;
  PixImg view{};
  if (piximg::GetRegion(view, dst, 0, 0, width, dst.height) < 0) return -4;
  std::uint8_t white_value = 255;
  PixImg white_image{};
  if (const int code = piximg::WrapPixel<std::uint8_t>(white_image, &white_value, 1); code < 0) return code;
  return Code(MergeImage(&view, &white_image, &*opened, BIOP_DIF));
}

int LineEraser::Process(PixImg& dst_image, const PixImg& src_image, ImagePreprocessingData&) const {
  ValidateSource(src_image);
  piximg::ImageGuard h1, h2, h3, h4, h5;
  PixImg& close_image1 = *h1;
  PixImg& close_image2 = *h2;
  PixImg& close_image = *h3;
  PixImg& lines_image = *h4;
  PixImg& no_lines_image = *h5;
  PIXIMG_CALL(piximg::ClonePrototype(close_image1, src_image, AO_PREALLOCATED));
  CORE_CALL(CloseImage(&close_image1, &src_image, 0, vlines_length_, BO_REPEAT));
  PIXIMG_CALL(piximg::ClonePrototype(close_image2, src_image, AO_PREALLOCATED));
  CORE_CALL(CloseImage(&close_image2, &src_image, hlines_length_, 0, BO_REPEAT));
  PIXIMG_CALL(piximg::ClonePrototype(close_image, src_image, AO_PREALLOCATED));
  CORE_CALL(MergeImage(&close_image, &close_image1, &close_image2, BIOP_MIN));
  PIXIMG_CALL(piximg::ClonePrototype(lines_image, src_image, AO_PREALLOCATED));
  CORE_CALL(LinTransformImage(&lines_image, &close_image, -1, 255));
  PIXIMG_CALL(piximg::ClonePrototype(no_lines_image, src_image, AO_PREALLOCATED));
  CORE_CALL(MergeImage(&no_lines_image, &src_image, &lines_image, BIOP_ADD));
  PIXIMG_CALL(piximg::Copy<uint8_t>(dst_image, no_lines_image));
  return 0;
}

int Invert::Process(PixImg& dst_image, const PixImg& src_image, ImagePreprocessingData&) const {
  ValidateSource(src_image);
  piximg::ImageGuard inverted_holder;
  PixImg& inverted_image = *inverted_holder;
  std::uint8_t white = 255;
  PixImg white_image{};
  PIXIMG_CALL(piximg::ClonePrototype(inverted_image, src_image, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::WrapPixel<uint8_t>(white_image, &white, 1));
  CORE_CALL(MergeImage(&inverted_image, &white_image, &src_image, BIOP_DIF));
  PIXIMG_CALL(piximg::Copy<uint8_t>(dst_image, inverted_image));
  return 0;
}

StatTextRemover::StatTextRemover(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : close_wing_x_(settings.Child("close_wing_x").AsInt()),
      close_wing_y_(settings.Child("close_wing_y").AsInt()),
      open_wing_x_(settings.Child("open_wing_x").AsInt()),
      open_wing_y_(settings.Child("open_wing_y").AsInt()) {}

int StatTextRemover::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  ValidateSource(src);
  piximg::ImageGuard work;
  if (const int code = piximg::ClonePrototype(*work, src, AO_PREALLOCATED); code < 0) return code;
  if (const int code = piximg::MorphOpen<std::uint8_t, BO_REPEAT>(*work, src, open_wing_x_, open_wing_y_); code < 0) {
    return code;
  }
  if (const int code = CloseImage(&*work, &*work, close_wing_x_, close_wing_y_, BO_REPEAT); code < 0) return code;
  return Code(MergeImage(&dst, &src, &*work, BIOP_MAX));
}

}  // namespace qz::text
