// Bringing an input image onto the network's input-size grid, and the
// conversions between images and the recognizer's planar feature arrays.

#include <cstring>
#include <limits>

#include "nn/laapl/layer_applier.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace qz::laapl {

namespace {

// The source index of position j of an axis of extent n extended by
// reflection about its ends, again and again.
std::int64_t Reflect(std::int64_t j, std::int64_t n) {
  const std::int64_t p = j % (2 * n);
  return p < n ? p : 2 * n - 1 - p;
}

// The next accepted extent: at least min(offset + 1, base) and on the grid
// offset + k * stride (any extent when the stride is not positive).
std::int64_t GridExtent(std::int64_t extent, std::int64_t offset, std::int64_t stride, std::int64_t base) {
  std::int64_t e = std::max(extent, std::min(offset + 1, base));
  if (stride < 1) return e;
  const std::int64_t r = (e - offset) % stride;
  if (r != 0) e = e + stride - r;
  return e;
}

}  // namespace

int ExtendImageByMirroring(PixImg& dst, const PixImg& src, int extra_width, int extra_height) {
  if (int code = piximg::AssureImageIsAllocated(src); code < 0) return code;
  if (int code = piximg::AssureImageIsAllocated(dst); code < 0) return code;
  const std::int64_t W = src.width, H = src.height;
  if (extra_width < 0 || extra_height < 0 || src.scalar_type != dst.scalar_type || src.channels != dst.channels ||
      dst.width != W + extra_width || dst.height != H + extra_height)
    return -1;
  const int bits = GetImagePixelBits(src);
  if (bits <= 0 || bits % 8 != 0) return -1;
  if ((extra_width > 0 && W == 0) || (extra_height > 0 && H == 0)) return -1;
  const std::size_t pixel = static_cast<std::size_t>(bits / 8);
  for (std::int64_t y = 0; y < H; ++y) {
    const std::uint8_t* in = piximg::GetLine(src, static_cast<int>(y));
    std::uint8_t* out = piximg::GetLine(dst, static_cast<int>(y));
    std::memcpy(out, in, static_cast<std::size_t>(W) * pixel);
    for (std::int64_t i = 0; i < extra_width; ++i)
      std::memcpy(out + static_cast<std::size_t>(W + i) * pixel, in + static_cast<std::size_t>(Reflect(W + i, W)) * pixel,
                  pixel);
  }
  const std::size_t row = static_cast<std::size_t>(dst.width) * pixel;
  for (std::int64_t j = 0; j < extra_height; ++j)
    std::memcpy(piximg::GetLine(dst, static_cast<int>(H + j)),
                piximg::GetLine(dst, static_cast<int>(Reflect(H + j, H))), row);
  return 0;
}

int LayerApplier::PrepareInputImage(PixImg& dst, const PixImg& src) const {
  std::int64_t baseW = 0, baseH = 0;
  if (is_nnt_) {
    const nnalgebra::TensorShape& s = InputShapeNNT();
    baseW = static_cast<std::int64_t>(s.W);
    baseH = static_cast<std::int64_t>(s.H);
  } else {
    baseW = RecordMRXT(0).info.input_width;
    baseH = RecordMRXT(0).info.input_height;
  }
  if (int code = piximg::AssureImageIsAllocated(src); code < 0) return code;
  if (src.scalar_type != TYP_REAL32 || src.width < 1 || src.height < 1) return -1;
  std::int64_t W = src.width, H = src.height;
  if (standartize_img_) {
    W = GridExtent(W, stride_offset_x_, stride_x_, baseW);
    H = GridExtent(H, stride_offset_y_, stride_y_, baseH);
  }
  if (W > std::numeric_limits<std::int32_t>::max() || H > std::numeric_limits<std::int32_t>::max()) return -1;
  // An accepted size is read where it is: a view, which the caller's release
  // leaves alone.
  if (W == src.width && H == src.height) return piximg::GetRegion(dst, src, 0, 0, src.width, src.height);
  if (int code = piximg::CloneResizedPrototype(dst, src, static_cast<int>(W), static_cast<int>(H)); code < 0)
    return code;
  return ExtendImageByMirroring(dst, src, static_cast<int>(W - src.width), static_cast<int>(H - src.height));
}

int ImageToFeatureVector(MinRecogFloatArray* vector, const PixImg& src, int length) {
  if (vector == nullptr || vector->data != nullptr) return -1;
  if (piximg::AssureImageIsAllocated(src) < 0 || src.scalar_type != TYP_REAL32) return -1;
  const std::int64_t W = src.width, H = src.height, C = src.channels;
  if (length != W * H * C || length <= 0) return -1;
  vector->data = new float[static_cast<std::size_t>(length)];
  vector->count = length;
  for (std::int64_t y = 0; y < H; ++y) {
    const real32_t* row = piximg::GetLine<real32_t>(src, static_cast<int>(y));
    for (std::int64_t x = 0; x < W; ++x)
      for (std::int64_t c = 0; c < C; ++c) vector->data[(c * H + y) * W + x] = row[x * C + c];
  }
  return 0;
}

int FeatureVectorToImage(PixImg& dst, const MinRecogFloatArray* vector) {
  if (vector == nullptr || vector->data == nullptr) return -1;
  if (piximg::AssureImageIsAllocated(dst) < 0 || dst.scalar_type != TYP_REAL32) return -1;
  const std::int64_t W = dst.width, H = dst.height, C = dst.channels;
  if (W * H * C != vector->count) return -1;
  for (std::int64_t y = 0; y < H; ++y) {
    real32_t* row = piximg::GetLine<real32_t>(dst, static_cast<int>(y));
    for (std::int64_t x = 0; x < W; ++x)
      for (std::int64_t c = 0; c < C; ++c) row[x * C + c] = vector->data[(c * H + y) * W + x];
  }
  return 0;
}

int CopyFeatureVectorToSolidImage(PixImg& dst, const MinRecogFloatArray* vector) {
  if (vector == nullptr || vector->data == nullptr) return -1;
  if (piximg::AssureImageIsSolid(dst) < 0 || dst.scalar_type != TYP_REAL32) return -1;
  if (static_cast<std::int64_t>(dst.width) * dst.height * dst.channels != vector->count) return -1;
  std::memcpy(piximg::GetLine(dst, 0), vector->data, static_cast<std::size_t>(vector->count) * sizeof(float));
  return 0;
}

}  // namespace qz::laapl
