// The scale-pyramid record: creation, cloning, validation, release and the
// scale arithmetic of its levels. Sizes and scales are single precision on
// purpose: the pyramid builder and the keypoint code compute the same values
// and must agree with these to the last bit.

#include "piximg/scale_pyramid.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

static_assert(alignof(PixImg) <= 2 * sizeof(float), "level records follow two float arrays");
static_assert(sizeof(PixImg) % alignof(AllocationBlock) == 0, "headers follow the level records");

// The bookkeeping block of a pyramid, carved into its four arrays.
struct Book {
  float* scale_x;
  float* scale_y;
  PixImg* layers;
  AllocationBlock* headers;
};

std::size_t BookBytes(int depth) {
  return static_cast<std::size_t>(depth) *
         (2 * sizeof(float) + sizeof(PixImg) + sizeof(AllocationBlock));
}

Book Carve(void* block, int depth) {
  Book b;
  b.scale_x = static_cast<float*>(block);
  b.scale_y = b.scale_x + depth;
  b.layers = reinterpret_cast<PixImg*>(b.scale_y + depth);
  b.headers = reinterpret_cast<AllocationBlock*>(b.layers + depth);
  return b;
}

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// malloc for alignment 1, else posix_memalign, which accepts no alignment
// below the size of a pointer.
void* AllocBlock(std::size_t bytes, int alignment) {
  if (alignment == 1) return std::malloc(bytes);
  void* p = nullptr;
  const std::size_t a = alignment < 8 ? 8 : static_cast<std::size_t>(alignment);
  return posix_memalign(&p, a, bytes) == 0 ? p : nullptr;
}

// (int)(size * scale + 0.5) in single precision; false when the value does
// not fit an int (a size near 2^31 rounds up as a float).
bool ScaledSize(int& out, int size, float scale) {
  const float v = static_cast<float>(size) * scale + 0.5f;
  if (!(v < 2147483648.0f) || !(v > -2147483648.0f)) return false;
  out = static_cast<int>(v);
  return true;
}

bool ScaleInRange(float s) { return s > 0.0f && s <= 1.0f; }

// Every level after the first keeps both scales in (0, 1] and shrinks in at
// least one direction. NaN fails the range test.
bool LevelScalesShrink(float sx, float sy) {
  return ScaleInRange(sx) && ScaleInRange(sy) && !(sx >= 1.0f && sy >= 1.0f);
}

// Gives a level its format and a stride of its row bytes rounded up to the
// alignment; -6 when the row does not fit 32-bit arithmetic.
int ShapeLevel(PixImg& level, AllocationBlock& header, int type, int width, int height,
               int channels, int alignment) {
  const std::int64_t bits =
      (static_cast<std::int64_t>(channels) << LogBitSizeOfPixType(type)) * width;
  if (bits + 7 > INT_MAX) return piximg::INTERNAL_ERROR;
  const std::int64_t row_bytes = (bits + 7) >> 3;
  const std::int64_t stride = (row_bytes + alignment - 1) / alignment * alignment;
  if (stride > INT_MAX) return piximg::INTERNAL_ERROR;
  level = PixImg{};
  level.scalar_type = type;
  level.width = width;
  level.height = height;
  level.channels = channels;
  level.stride = static_cast<std::int32_t>(stride);
  level.allocation = &header;
  header = AllocationBlock{};
  header.stride = stride;
  header.rows = height;
  return 0;
}

// Adds the pixel bytes of a level to the running total; false when the total
// grows beyond what any allocation could give.
bool AddLevelBytes(std::int64_t& total, const PixImg& level) {
  constexpr std::int64_t kLimit = INT64_MAX / 4;
  const std::int64_t bytes = static_cast<std::int64_t>(level.stride) * level.height;
  if (bytes > kLimit - total) return false;
  total += bytes;
  return true;
}

// Allocates one pixel block for every level and lays the levels out in it,
// each starting where the previous one ends. On failure the bookkeeping block
// is released too.
int PlacePixels(ScalePyramid& pyramid, void* book_block, int depth, int alignment,
                std::int64_t total) {
  void* pixels = AllocBlock(static_cast<std::size_t>(total), alignment);
  if (pixels == nullptr) {
    std::free(book_block);
    return piximg::MEMORY_ERROR;
  }
  Book b = Carve(book_block, depth);
  std::uint8_t* at = static_cast<std::uint8_t*>(pixels);
  for (int k = 0; k < depth; ++k) {
    b.layers[k].p_zero_line = at;
    b.headers[k].data = at;
    at += static_cast<std::int64_t>(b.layers[k].stride) * b.layers[k].height;
  }
  pyramid.depth = depth;
  pyramid.p_scale_x = b.scale_x;
  pyramid.p_scale_y = b.scale_y;
  pyramid.p_layers = b.layers;
  return 0;
}

}  // namespace

namespace piximg {

int NewScalePyramid(ScalePyramid& pyramid, const float* factors_x, const float* factors_y,
                    const PixImg& prototype, int depth, int period, int alignment) {
  if (factors_x == nullptr || factors_y == nullptr || depth <= 0 || period <= 0 ||
      !IsPowerOfTwo(alignment))
    return piximg::CONTRACT_VIOLATION;
  // A level of no pixels would make the pyramid fail its own validation, and
  // then it could never be released.
  if (prototype.width <= 0 || prototype.height <= 0 || prototype.channels <= 0 ||
      LogBitSizeOfPixType(prototype.scalar_type) < 0)
    return piximg::CONTRACT_VIOLATION;

  void* block = AllocBlock(BookBytes(depth), alignment);
  if (block == nullptr) return piximg::MEMORY_ERROR;
  std::memset(block, 0, BookBytes(depth));
  Book b = Carve(block, depth);
  const int type = prototype.scalar_type;
  const int channels = prototype.channels;
  const int width0 = prototype.width;
  const int height0 = prototype.height;

  b.scale_x[0] = 1.0f;
  b.scale_y[0] = 1.0f;
  int rc = ShapeLevel(b.layers[0], b.headers[0], type, width0, height0, channels, alignment);
  std::int64_t total = 0;
  if (rc == 0 && !AddLevelBytes(total, b.layers[0])) rc = piximg::MEMORY_ERROR;
  for (int k = 1; rc == 0 && k < depth; ++k) {
    const int f = (k - 1) % period;
    const float sx = factors_x[f] * b.scale_x[k - 1];
    const float sy = b.scale_y[k - 1] * factors_y[f];
    b.scale_x[k] = sx;
    b.scale_y[k] = sy;
    if (!LevelScalesShrink(sx, sy)) {
      rc = piximg::CONTRACT_VIOLATION;
      break;
    }
    int width = 0, height = 0;
    if (!ScaledSize(width, width0, sx) || !ScaledSize(height, height0, sy)) {
      rc = piximg::INTERNAL_ERROR;
      break;
    }
    rc = ShapeLevel(b.layers[k], b.headers[k], type, width, height, channels, alignment);
    if (rc == 0 && !AddLevelBytes(total, b.layers[k])) rc = piximg::MEMORY_ERROR;
  }
  if (rc != 0) {
    std::free(block);
    return rc;
  }
  return PlacePixels(pyramid, block, depth, alignment, total);
}

int CloneScalePyramidPrototype(ScalePyramid& dst, const ScalePyramid& src) {
  const int valid = ValidateScalePyramid(src);
  if (valid < 0) return valid;
  // Callers clone created pyramids only; an empty one has no shape to give.
  if (src.depth == 0) return piximg::CONTRACT_VIOLATION;
  constexpr int kAlign = 16;
  const int depth = src.depth;
  void* block = AllocBlock(BookBytes(depth), kAlign);
  if (block == nullptr) return piximg::MEMORY_ERROR;
  std::memset(block, 0, BookBytes(depth));
  Book b = Carve(block, depth);
  std::memcpy(b.scale_x, src.p_scale_x, sizeof(float) * depth);
  std::memcpy(b.scale_y, src.p_scale_y, sizeof(float) * depth);
  std::int64_t total = 0;
  for (int k = 0; k < depth; ++k) {
    const PixImg& from = src.p_layers[k];
    int rc = ShapeLevel(b.layers[k], b.headers[k], from.scalar_type, from.width, from.height,
                        from.channels, kAlign);
    if (rc == 0 && !AddLevelBytes(total, b.layers[k])) rc = piximg::MEMORY_ERROR;
    if (rc != 0) {
      std::free(block);
      return rc;
    }
  }
  return PlacePixels(dst, block, depth, kAlign, total);
}

int ValidateScalePyramid(const ScalePyramid& pyramid) {
  const int n = pyramid.depth;
  if (n == 0)
    return pyramid.p_scale_x == nullptr && pyramid.p_scale_y == nullptr &&
                   pyramid.p_layers == nullptr
               ? 0
               : piximg::CONTRACT_VIOLATION;
  if (n < 0 || pyramid.p_scale_x == nullptr) return piximg::CONTRACT_VIOLATION;
  // Compared as addresses: the arrays must be the carved bookkeeping block.
  const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(pyramid.p_scale_x);
  const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(pyramid.p_scale_y);
  const std::uintptr_t layers = reinterpret_cast<std::uintptr_t>(pyramid.p_layers);
  if (y != x + sizeof(float) * static_cast<std::uintptr_t>(n) ||
      layers != y + sizeof(float) * static_cast<std::uintptr_t>(n))
    return piximg::CONTRACT_VIOLATION;
  const PixImg* level = pyramid.p_layers;
  const PixImg& base = level[0];
  if (base.p_zero_line == nullptr) return piximg::CONTRACT_VIOLATION;
  if (base.width <= 0 || base.height <= 0 || base.channels <= 0 ||
      LogBitSizeOfPixType(base.scalar_type) < 0 || base.stride < 0)
    return piximg::CONTRACT_VIOLATION;
  for (int k = 1; k < n; ++k) {
    const PixImg& prev = level[k - 1];
    const PixImg& cur = level[k];
    const std::uintptr_t expected = reinterpret_cast<std::uintptr_t>(prev.p_zero_line) +
                                    static_cast<std::uintptr_t>(prev.stride) *
                                        static_cast<std::uintptr_t>(prev.height);
    if (reinterpret_cast<std::uintptr_t>(cur.p_zero_line) != expected) return piximg::CONTRACT_VIOLATION;
    const float sx = pyramid.p_scale_x[k];
    const float sy = pyramid.p_scale_y[k];
    if (!LevelScalesShrink(sx, sy)) return piximg::CONTRACT_VIOLATION;
    if (cur.scalar_type != base.scalar_type || cur.channels != base.channels) return piximg::CONTRACT_VIOLATION;
    int width = 0, height = 0;
    if (!ScaledSize(width, base.width, sx) || !ScaledSize(height, base.height, sy)) return piximg::CONTRACT_VIOLATION;
    if (cur.width != width || cur.height != height || cur.stride < 0) return piximg::CONTRACT_VIOLATION;
  }
  return 0;
}

int FreeScalePyramid(ScalePyramid& pyramid) {
  const int valid = ValidateScalePyramid(pyramid);
  if (valid < 0) return valid;
  if (pyramid.depth == 0) return 0;
  std::free(pyramid.p_layers[0].p_zero_line);
  std::free(pyramid.p_scale_x);
  pyramid = ScalePyramid{};
  return 0;
}

int GetScale(float* scale_x, float* scale_y, const ScalePyramid& pyramid, int level,
             PyramidScaleCategory category) {
  if (scale_x == nullptr || scale_y == nullptr) return piximg::CONTRACT_VIOLATION;
  if (ValidateScalePyramid(pyramid) < 0) return piximg::CONTRACT_VIOLATION;
  if (level < 0 || level >= pyramid.depth) return piximg::CONTRACT_VIOLATION;
  switch (category) {
    case PSC_NOMINAL:
      *scale_x = pyramid.p_scale_x[level];
      *scale_y = pyramid.p_scale_y[level];
      return 0;
    case PSC_ACTUAL: {
      const PixImg& base = pyramid.p_layers[0];
      const PixImg& cur = pyramid.p_layers[level];
      *scale_x = static_cast<float>(cur.width) / static_cast<float>(base.width);
      *scale_y = static_cast<float>(cur.height) / static_cast<float>(base.height);
      return 0;
    }
  }
  return piximg::CONTRACT_VIOLATION;
}

int ConvertScalePyramidCoordinates(const ScalePyramid& pyramid, MinPoint2f& dst_point,
                                   const MinPoint2f& src_point, int dst_level, int src_level,
                                   PyramidScaleCategory category) {
  if (ValidateScalePyramid(pyramid) < 0) return piximg::CONTRACT_VIOLATION;
  if (dst_level < 0 || src_level < 0 || dst_level >= pyramid.depth ||
      src_level >= pyramid.depth)
    return piximg::CONTRACT_VIOLATION;
  switch (category) {
    case PSC_NOMINAL: {
      const float x = src_point.x * pyramid.p_scale_x[dst_level] / pyramid.p_scale_x[src_level];
      const float y = pyramid.p_scale_y[dst_level] * src_point.y / pyramid.p_scale_y[src_level];
      dst_point = MinPoint2f{x, y};
      return 0;
    }
    case PSC_ACTUAL: {
      const PixImg& from = pyramid.p_layers[src_level];
      const PixImg& to = pyramid.p_layers[dst_level];
      const float x = src_point.x / static_cast<float>(from.width) * static_cast<float>(to.width);
      const float y =
          src_point.y / static_cast<float>(from.height) * static_cast<float>(to.height);
      dst_point = MinPoint2f{x, y};
      return 0;
    }
  }
  return piximg::CONTRACT_VIOLATION;
}

}  // namespace piximg
