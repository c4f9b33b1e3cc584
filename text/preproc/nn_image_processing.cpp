#include "text/preproc/nn_image_processing.h"

#include <algorithm>
#include <cstdint>

#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "text/preproc/classical_steps.h"

namespace qz::text {

NNImageProcessing::NNImageProcessing(const qz::yajl::Node& settings, const qz::arch::FilePath& path)
    : applier_(std::make_unique<qz::laapl::LayerApplier>()) {
  applier_->Configure(settings.Child("layer_applier"), path);
  if (settings.HasChild("scale_x")) scale_x_ = settings.Child("scale_x").AsFloat();
  if (settings.HasChild("scale_y")) scale_y_ = settings.Child("scale_y").AsFloat();
  if (settings.HasChild("invert_nn_out")) invert_ = settings.Child("invert_nn_out").AsBool();
}

int NNImageProcessing::Process(PixImg& dst, const PixImg& src, ImagePreprocessingData&) const {
  ValidateSource(src);
  const bool scaling = scale_x_ != 1.0f || scale_y_ != 1.0f;
  piximg::ImageGuard scaled_holder, enlarged_holder, input, output, back, result;
  const PixImg* image = nullptr;
  if (const int code = ResampleForStep(scaled_holder, image, src, scale_x_, scale_y_); code < 0) return code;
  const int width = image->width, height = image->height;
  const MinPoint2i margins = applier_->GetInputPadding(0);
  const PixImg* network_image = image;
  if (margins.x >= 1 || margins.y >= 1) {
    const int px = std::max(0, margins.x), py = std::max(0, margins.y);
    // The mirrored strips come from the image itself: it must be as large.
    if (px > width || py > height) return -1;
    if (const int code = piximg::CloneResizedPrototype(*enlarged_holder, *image, width + 2 * px, height + 2 * py);
        code < 0) {
      return code;
    }
    // Mirrored with the edge pixel repeated: row -1 is row 0, row -2 row 1.
    auto mirror = [](int at, int size) { return at < 0 ? -at - 1 : (at >= size ? 2 * size - at - 1 : at); };
    for (int y = 0; y < height + 2 * py; ++y) {
      const std::uint8_t* row = piximg::GetLine(*image, mirror(y - py, height));
      std::uint8_t* out = piximg::GetLine(*enlarged_holder, y);
      for (int x = 0; x < width + 2 * px; ++x) out[x] = row[mirror(x - px, width)];
    }
    network_image = &*enlarged_holder;
  }
  if (const int code = piximg::CloneRetypifiedPrototype(*input, *network_image, TYP_REAL32); code < 0) return code;
  if (const int code = LinTransformImage(&*input, network_image, 1.0 / 255.0, 0.0); code < 0) return code;
  if (const int code = applier_->ApplyParallel(*output, *input, true, nullptr, true); code < 0) return code;
  if (output->channels != 1) return -1;
  const MinSize size{width, height};
  if (const int code = applier_->TransformImageBack(*back, *output, true, true, &size); code < 0) return code;
  const double a = invert_ ? -255.0 : 255.0, b = invert_ ? 255.0 : 0.0;
  if (!scaling) {
    const int code = LinTransformImage(&dst, &*back, a, b);
    return code < 0 ? code : 0;
  }
  if (const int code = piximg::ClonePrototype(*result, *image); code < 0) return code;
  if (const int code = LinTransformImage(&*result, &*back, a, b); code < 0) return code;
  const int code = piximg::Scale<std::uint8_t, QO_SUBPIXEL>(dst, *result);
  return code < 0 ? code : 0;
}

}  // namespace qz::text
