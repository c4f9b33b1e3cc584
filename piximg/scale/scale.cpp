// Checked entries of the scaler: record checks, then the source made
// independent of the destination, then the driver of the quality.

#include "piximg/scale.h"

#include "piximg/record.h"

namespace {

using Driver = int (*)(PixImg&, const PixImg&);
using Unaliaser = int (*)(PixImg&, const PixImg&, const PixImg&);

MinResult ScaleChecked(PixImg& dst, const PixImg& src, int type, Unaliaser unalias,
                       Driver driver) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
  if (dst.scalar_type != type || src.scalar_type != type) return piximg::CONTRACT_VIOLATION;
  if (dst.width == 0 || dst.height == 0) return 0;
  if (src.width == 0 || src.height == 0) return piximg::CONTRACT_VIOLATION;
  piximg::ImageGuard source;
  if (const int rc = unalias(source.get(), src, dst); rc < 0) return rc;
  return driver(dst, source.get());
}

}  // namespace

namespace piximg {

template <>
MinResult Scale<std::uint8_t, QO_PIXEL>(PixImg& dst, const PixImg& src) {
  return ScaleChecked(dst, src, TYP_UINT8, UnaliasSourceImage8, ScaleImagePixel8);
}

template <>
MinResult Scale<std::uint8_t, QO_SUBPIXEL>(PixImg& dst, const PixImg& src) {
  return ScaleChecked(dst, src, TYP_UINT8, UnaliasSourceImage8, ScaleImageSubpixel8);
}

template <>
MinResult Scale<real32_t, QO_PIXEL>(PixImg& dst, const PixImg& src) {
  return ScaleChecked(dst, src, TYP_REAL32, UnaliasSourceImage32, ScaleImagePixelReal32);
}

template <>
MinResult Scale<real32_t, QO_SUBPIXEL>(PixImg& dst, const PixImg& src) {
  return ScaleChecked(dst, src, TYP_REAL32, UnaliasSourceImage32, ScaleImageSubpixelReal32);
}

}  // namespace piximg
