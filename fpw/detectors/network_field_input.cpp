#include "fpw/network_field_input.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "piximg/copy.h"
#include "piximg/flip.h"
#include "piximg/guarded_call.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"
#include "piximg/reduce_channels.h"
#include "piximg/scale.h"

namespace qz::fpw {

namespace {

// Hands the guard's image to dst (empty before) without freeing it.
void Release(piximg::ImageGuard& guard, PixImg& dst) {
  dst = *guard;
  *guard = PixImg{};
}

}  // namespace

void PrepareClassifierInput(PixImg& scaled, const PixImg& field_image, int height) {
  piximg::ImageGuard src_1ch;
  PIXIMG_CALL(piximg::CloneDimensionedPrototype(*src_1ch, field_image, 1, AO_PREALLOCATED));
  CORE_CALL(ReduceImageChannels(&*src_1ch, &field_image, COOP_AVE));
  piximg::ImageGuard src_1ch_float;
  PIXIMG_CALL(piximg::CloneRetypifiedPrototype(*src_1ch_float, *src_1ch, TYP_REAL32, AO_PREALLOCATED));
  CORE_CALL(LinTransformImage(&*src_1ch_float, &*src_1ch, 1.0 / 255, 0.0));
  piximg::ImageGuard scaled_fimg;
  PIXIMG_CALL(piximg::CloneResizedPrototype(*scaled_fimg, *src_1ch_float, src_1ch_float->width, height, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Scale<real32_t, QO_SUBPIXEL>(*scaled_fimg, *src_1ch_float));
  Release(scaled_fimg, scaled);
}

void AddMirroredMargins(PixImg& extended, const PixImg& scaled, int margin) {
  const std::int64_t width = static_cast<std::int64_t>(scaled.width) + 2 * static_cast<std::int64_t>(margin);
  if (margin < 0 || width > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error("AddMirroredMargins: margins of " + std::to_string(margin) +
                             " columns do not fit an image of width " + std::to_string(scaled.width));
  const int inp_width = static_cast<int>(width);
  piximg::ImageGuard extended_img;
  PIXIMG_CALL(piximg::CloneResizedPrototype(*extended_img, scaled, inp_width, scaled.height, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::ZeroFill<real32_t>(*extended_img));
  PIXIMG_CALL(piximg::CopyFragment<real32_t>(*extended_img, scaled, margin, 0, 0, 0, scaled.width, scaled.height));
  piximg::ImageGuard flipped;
  PIXIMG_CALL(piximg::ClonePrototype(*flipped, scaled, AO_PREALLOCATED));
  PIXIMG_CALL(piximg::Flip<real32_t>(*flipped, scaled, DO_HORIZONTAL));
  const int columns = std::min(margin, flipped->width);
  if (columns > 0) {
    PIXIMG_CALL(piximg::CopyFragment<real32_t>(*extended_img, *flipped, 0, 0, std::max(0, flipped->width - margin),
                                               0, columns, flipped->height));
    PIXIMG_CALL(piximg::CopyFragment<real32_t>(*extended_img, *flipped, margin + flipped->width, 0, 0, 0, columns,
                                               flipped->height));
  }
  Release(extended_img, extended);
}

std::span<const float> FirstOutputRow(const PixImg& output) {
  if (output.width <= 0 || output.height <= 0 || piximg::AssureImageIsAllocated(output) < 0) return {};
  if (output.scalar_type != TYP_REAL32) throw std::runtime_error("FirstOutputRow: the network output is not REAL32");
  return {piximg::GetLine<const float>(output, 0),
          static_cast<std::size_t>(output.width) * static_cast<std::size_t>(output.channels)};
}

}  // namespace qz::fpw
