// Non-owning views: wrappers over caller memory, unfolded and unrolled views
// and regions. Views never own or copy pixels; FreeImage on them does nothing.

#include <climits>
#include <cstdint>

#include "piximg/internal/block_bounds.h"
#include "piximg/record.h"

namespace {

int WrapMemory(PixImg& dst, int type, void* data, int width, int height, int channels,
               std::int64_t stride) {
  PixImg img{};
  img.scalar_type = type;
  img.width = width;
  img.height = height;
  img.channels = channels;
  if (piximg::AssurePrototypeIsValid(img) < 0 || stride > INT_MAX || stride < -INT_MAX) return piximg::CONTRACT_VIOLATION;
  img.stride = static_cast<std::int32_t>(stride);
  img.p_zero_line = static_cast<std::uint8_t*>(data);
  dst = img;
  return 0;
}

}  // namespace

namespace piximg {

int WrapAlignedBuffer(PixImg& img, std::uint8_t* data, int width, int height, int channels,
                      int stride) {
  if (AssureImageIsNotAllocated(img) < 0) return piximg::CONTRACT_VIOLATION;
  if (data == nullptr || width < 0 || height < 0 || channels < 1) return piximg::CONTRACT_VIOLATION;
  const std::int64_t row = static_cast<std::int64_t>(width) * channels;
  const std::int64_t pitch = stride < 0 ? -static_cast<std::int64_t>(stride) : stride;
  if (stride != 0 && pitch < row) return piximg::CONTRACT_VIOLATION;
  return WrapMemory(img, TYP_UINT8, data, width, height, channels, stride == 0 ? row : stride);
}

template <typename T>
int WrapSolidBuffer(PixImg& dst, T* data, int width, int height, int channels) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (data == nullptr || width < 0 || height < 0 || channels < 1) return piximg::CONTRACT_VIOLATION;
  return WrapMemory(dst, kPixTypeOf<T>, data, width, height, channels,
                    static_cast<std::int64_t>(sizeof(T)) * width * channels);
}
template int WrapSolidBuffer<std::uint8_t>(PixImg&, std::uint8_t*, int, int, int);
template int WrapSolidBuffer<std::int8_t>(PixImg&, std::int8_t*, int, int, int);
template int WrapSolidBuffer<real32_t>(PixImg&, real32_t*, int, int, int);

template <typename T>
int WrapScalarVector(PixImg& dst, T* data, int count, DirectionOption direction) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (direction == DO_BOTH || count < 0 || data == nullptr) return piximg::CONTRACT_VIOLATION;
  if (direction == DO_VERTICAL)
    return WrapMemory(dst, kPixTypeOf<T>, data, 1, count, 1, sizeof(T));
  return WrapMemory(dst, kPixTypeOf<T>, data, count, 1, 1,
                    static_cast<std::int64_t>(sizeof(T)) * count);
}
template int WrapScalarVector<std::uint32_t>(PixImg&, std::uint32_t*, int, DirectionOption);
template int WrapScalarVector<real32_t>(PixImg&, real32_t*, int, DirectionOption);

template <typename T>
int WrapPixel(PixImg& dst, T* data, int channels) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (data == nullptr || channels < 1) return piximg::CONTRACT_VIOLATION;
  return WrapMemory(dst, kPixTypeOf<T>, data, 1, 1, channels,
                    static_cast<std::int64_t>(sizeof(T)) * channels);
}
template int WrapPixel<std::uint8_t>(PixImg&, std::uint8_t*, int);

template <typename T>
int WrapScalar(PixImg& dst, T* value) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (value == nullptr) return piximg::CONTRACT_VIOLATION;
  return WrapMemory(dst, kPixTypeOf<T>, value, 1, 1, 1, sizeof(T));
}
template int WrapScalar<std::uint8_t>(PixImg&, std::uint8_t*);
template int WrapScalar<real32_t>(PixImg&, real32_t*);

int UnfoldChannels(PixImg& dst, const PixImg& src) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (AssureImageIsAllocated<CT_CONTRACT>(src) < 0) return piximg::CONTRACT_VIOLATION;
  return UnfoldChannelsView(dst, src);
}

int UnrollSolidImage(PixImg& dst, const PixImg& src) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (AssureImageIsSolid(src) < 0) return piximg::CONTRACT_VIOLATION;
  const std::int64_t width = static_cast<std::int64_t>(src.width) * src.height;
  const std::int64_t stride = static_cast<std::int64_t>(src.stride) * src.height;
  PixImg img = src;
  img.height = 1;
  img.width = static_cast<std::int32_t>(width);
  if (width > INT_MAX || stride > INT_MAX || AssurePrototypeIsValid(img) < 0) return piximg::CONTRACT_VIOLATION;
  img.stride = static_cast<std::int32_t>(stride);
  img.is_owner = 0;
  img.allocation = nullptr;
  dst = img;
  return 0;
}

int GetRegion(PixImg& dst, const PixImg& src, int x, int y, int width, int height,
              bool bottom_up) {
  if (AssureImageIsNotAllocated(dst) < 0) return piximg::CONTRACT_VIOLATION;
  if (AssureImageIsAllocated<CT_CONTRACT>(src) < 0) return piximg::CONTRACT_VIOLATION;
  if (width < 1 || height < 1) return piximg::CONTRACT_VIOLATION;
  const std::int64_t bits = PixelBits(src);
  // The rectangle must lie inside the block, which may reach beyond src.
  if (!piximg_internal::RectangleInsideBlock(src, x, y, width, height))
    return piximg::CONTRACT_VIOLATION;
  if ((static_cast<std::int64_t>(x) * bits) % 8 != 0) return piximg::CONTRACT_VIOLATION;
  PixImg view = src;
  view.width = width;
  view.height = height;
  view.is_owner = 0;
  view.p_zero_line = src.p_zero_line + static_cast<std::int64_t>(y) * src.stride + x * bits / 8;
  if (bottom_up) {
    view.p_zero_line += static_cast<std::int64_t>(src.stride) * (height - 1);
    view.stride = -src.stride;
  }
  if (AssurePrototypeIsValid(view) < 0) return piximg::CONTRACT_VIOLATION;
  dst = view;
  return 0;
}

}  // namespace piximg

int UnfoldChannelsView(PixImg& dst, const PixImg& src) {
  PixImg view{};
  view.scalar_type = src.scalar_type;
  view.height = src.height;
  view.width = src.width * src.channels;
  view.channels = 1;
  view.p_zero_line = src.p_zero_line;
  view.stride = src.stride != 0 ? src.stride : RowBytes(view);
  dst = view;
  return 0;
}

int MakeRegionView(PixImg& dst, const PixImg& src, int x, int y, int width, int height,
                   bool flip) {
  const int log_bits = LogBitSizeOfPixType(src.scalar_type);
  // Whole bytes before column x, rounded toward minus infinity.
  const std::int64_t column_bits = static_cast<std::int64_t>(x) * src.channels
                                   << (log_bits > 0 ? log_bits : 0);
  PixImg view = src;
  view.width = width;
  view.height = height;
  view.is_owner = 0;
  view.p_zero_line = RowPtr(src, y) + (column_bits >> 3);
  if (flip) {
    if (height != 0) view.p_zero_line += (static_cast<std::int64_t>(height) - 1) * src.stride;
    view.stride = -src.stride;
  }
  dst = view;
  return 0;
}

int MakeRowStepView(PixImg& dst, const PixImg& src, int first, int step, int end) {
  const std::int64_t last = end < 0 ? src.height : end;
  std::int64_t rows = 0;
  if (step >= 1 && last > first) rows = (last - first + step - 1) / step;
  PixImg view{};
  view.scalar_type = src.scalar_type;
  view.width = src.width;
  view.channels = src.channels;
  view.height = static_cast<std::int32_t>(rows);
  view.p_zero_line = RowPtr(src, first);
  const std::int64_t stride = static_cast<std::int64_t>(step) * src.stride;
  view.stride = static_cast<std::int32_t>(stride);
  if (view.stride == 0) view.stride = RowBytes(view);
  dst = view;
  return 0;
}
