// Copy of a rectangle from one image to another.

#include <cstdint>

#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

// The rectangle of img at (x, y) as a view, without any check.
PixImg Rectangle(const PixImg& img, int x, int y, int width, int height) {
  PixImg view = img;
  view.width = width;
  view.height = height;
  view.is_owner = 0;
  view.p_zero_line = RowPtr(img, y) + static_cast<std::int64_t>(x) * PixelBits(img) / 8;
  return view;
}

template <int (*CopyRows)(PixImg&, const PixImg&)>
int CopyFragmentKernel(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x, int src_y,
                       int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  PixImg to = Rectangle(dst, dst_x, dst_y, width, height);
  return CopyRows(to, Rectangle(src, src_x, src_y, width, height));
}

}  // namespace

int CopyFragmentKernel8(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x, int src_y,
                        int width, int height) {
  return CopyFragmentKernel<CopyImageRows8>(dst, src, dst_x, dst_y, src_x, src_y, width, height);
}

int CopyFragmentKernel32(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x,
                         int src_y, int width, int height) {
  return CopyFragmentKernel<CopyImageRows32>(dst, src, dst_x, dst_y, src_x, src_y, width, height);
}

namespace piximg {

template <typename T>
int CopyFragment(PixImg& dst, const PixImg& src, int dst_x, int dst_y, int src_x, int src_y,
                 int width, int height) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4);
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (ComparePixels<CT_CONTRACT>(dst, src) < 0) return piximg::CONTRACT_VIOLATION;
  // 64-bit sums: a huge width must not wrap into the image.
  const std::int64_t w = width, h = height;
  if (dst_x < 0 || dst_x + w > dst.width || dst_y < 0 || dst_y + h > dst.height) return piximg::CONTRACT_VIOLATION;
  if (src_x < 0 || src_x + w > src.width || src_y < 0 || src_y + h > src.height) return piximg::CONTRACT_VIOLATION;
  if (dst.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  ImageGuard from, to;
  if (const int rc = GetRegion(from.get(), src, src_x, src_y, width, height); rc < 0) return rc;
  if (const int rc = GetRegion(to.get(), dst, dst_x, dst_y, width, height); rc < 0) return rc;
  // Only disjoint rectangles are copied: a rectangle onto itself is as much a
  // caller's mistake as a partial overlap.
  if (CheckImageOverlap(to.get(), from.get()) != 1) return piximg::CONTRACT_VIOLATION;
  return sizeof(T) == 1
             ? CopyFragmentKernel8(dst, src, dst_x, dst_y, src_x, src_y, width, height)
             : CopyFragmentKernel32(dst, src, dst_x, dst_y, src_x, src_y, width, height);
}
template int CopyFragment<std::uint8_t>(PixImg&, const PixImg&, int, int, int, int, int, int);
template int CopyFragment<std::int32_t>(PixImg&, const PixImg&, int, int, int, int, int, int);
template int CopyFragment<real32_t>(PixImg&, const PixImg&, int, int, int, int, int, int);

}  // namespace piximg
