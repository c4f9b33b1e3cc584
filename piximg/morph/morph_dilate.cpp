// The dilation entry and its uint8 mirrored-border kernel.
//
// The maximum over a window of K = 2 wing + 1 lines is built by doubling: a
// buffer of the lines extended by the mirrored border holds, after the step
// of length q, the maximum of q consecutive lines at every position; from
// the largest power of two p <= K the window is the maximum of two
// overlapping runs of p lines, at y and y + K - p. That costs about log2(K)
// + 1 row maxima per sample whatever the wing, instead of K. The vertical
// pass runs over whole rows, the horizontal one over each row's samples with
// a step of the channel count, so channels never mix.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "piximg/copy.h"
#include "piximg/morph/dilate_rect_kernel.h"
#include "piximg/morphology.h"
#include "piximg/record.h"

namespace {

// dst[i] = max(a[i], b[i]) for i ascending, each 16-sample block loaded
// before it is stored: dst may be a, and b may lie ahead of dst in the same
// array (the in-place doubling steps rely on both).
void MaxBytes(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_max_epu8(va, vb));
  }
  for (; i < n; ++i) dst[i] = std::max(a[i], b[i]);
}

// The index that position t of a line of n reads under the mirrored border.
std::int64_t MirrorIndex(std::int64_t t, std::int64_t n) {
  const std::int64_t period = 2 * n;
  const std::int64_t u = ((t % period) + period) % period;
  return std::min(u, period - 1 - u);
}

std::int64_t LargestPowerOfTwoNotAbove(std::int64_t k) {
  std::int64_t p = 1;
  while (p * 2 <= k) p *= 2;
  return p;
}

const std::uint8_t* Row(const PixImg& img, std::int64_t y) {
  return img.p_zero_line + y * static_cast<std::int64_t>(img.stride);
}

std::uint8_t* MutableRow(const PixImg& img, std::int64_t y) {
  return img.p_zero_line + y * static_cast<std::int64_t>(img.stride);
}

// out[y] (height rows of n samples, `out_stride` apart) = the maximum of the
// source rows y - wing .. y + wing, the source mirrored beyond its edges.
void VerticalMax(std::uint8_t* out, std::int64_t out_stride, const PixImg& src, std::int64_t wing,
                 std::int64_t n) {
  const std::int64_t height = src.height;
  const std::int64_t window = 2 * wing + 1;
  const std::int64_t p = LargestPowerOfTwoNotAbove(window);
  // The first doubling step reads the mirrored source rows directly.
  std::int64_t rows = height + window - 2;
  std::vector<std::uint8_t> runs(static_cast<std::size_t>(rows * n));
  for (std::int64_t r = 0; r < rows; ++r) {
    MaxBytes(runs.data() + r * n, Row(src, MirrorIndex(r - wing, height)),
             Row(src, MirrorIndex(r + 1 - wing, height)), n);
  }
  for (std::int64_t q = 2; q < p; q *= 2) {
    rows -= q;
    for (std::int64_t r = 0; r < rows; ++r) MaxBytes(runs.data() + r * n, runs.data() + r * n, runs.data() + (r + q) * n, n);
  }
  for (std::int64_t y = 0; y < height; ++y)
    MaxBytes(out + y * out_stride, runs.data() + y * n, runs.data() + (y + window - p) * n, n);
}

// Each row of src (height rows, `src_stride` apart) into the row of dst of
// the same index: the maximum over the pixels x - wing .. x + wing of each
// channel, the row mirrored beyond its ends.
void HorizontalMax(const PixImg& dst, const std::uint8_t* src, std::int64_t src_stride, std::int64_t wing) {
  const std::int64_t width = dst.width;
  const std::int64_t channels = dst.channels;
  const std::int64_t n = width * channels;
  const std::int64_t window = 2 * wing + 1;
  const std::int64_t p = LargestPowerOfTwoNotAbove(window);
  std::vector<std::uint8_t> line(static_cast<std::size_t>((width + 2 * wing) * channels));
  for (std::int64_t y = 0; y < dst.height; ++y) {
    const std::uint8_t* row = src + y * src_stride;
    std::uint8_t* ext = line.data();
    for (std::int64_t t = -wing; t < 0; ++t)
      std::memcpy(ext + (t + wing) * channels, row + MirrorIndex(t, width) * channels, static_cast<std::size_t>(channels));
    std::memcpy(ext + wing * channels, row, static_cast<std::size_t>(n));
    for (std::int64_t t = width; t < width + wing; ++t)
      std::memcpy(ext + (t + wing) * channels, row + MirrorIndex(t, width) * channels, static_cast<std::size_t>(channels));
    std::int64_t len = (width + 2 * wing) * channels;
    for (std::int64_t q = 1; q < p; q *= 2) {
      len -= q * channels;
      MaxBytes(ext, ext, ext + q * channels, len);
    }
    MaxBytes(MutableRow(dst, y), ext, ext + (window - p) * channels, n);
  }
}

}  // namespace

template <>
int DilateRectKernel<std::uint8_t, BO_SYMMETRIC>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                                 const std::uint8_t*) {
  const std::int64_t width = src.width, height = src.height;
  if (width == 0 || height == 0) return 0;
  // A window reaching past the whole mirrored line already holds every
  // sample of it, so wider wings change nothing.
  const std::int64_t wx = std::min<std::int64_t>(wing_x, width);
  const std::int64_t wy = std::min<std::int64_t>(wing_y, height);
  const std::int64_t n = width * src.channels;
  try {
    if (wx == 0 && wy == 0) {
      if (CheckImageOverlap(dst, src) == 0) return 0;
      return CopyImageRows8(dst, src) < 0 ? -1 : 0;
    }
    if (wy == 0) {
      // Each row is read into the line buffer before its output is written,
      // so dst may be src.
      HorizontalMax(dst, src.p_zero_line, src.stride, wx);
      return 0;
    }
    if (wx == 0) {
      // The doubling buffer is built from src before any output row is
      // written.
      VerticalMax(dst.p_zero_line, dst.stride, src, wy, n);
      return 0;
    }
    std::vector<std::uint8_t> vertical(static_cast<std::size_t>(height * n));
    VerticalMax(vertical.data(), n, src, wy, n);
    HorizontalMax(dst, vertical.data(), n, wx);
    return 0;
  } catch (const std::bad_alloc&) {
    return -2;
  }
}

namespace piximg {

template <typename T, BorderOption BO>
int MorphDilate(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border_value) {
  if (AssureImageIsAllocated<CT_CONTRACT>(dst) != 0) return -1;
  if (AssureImageIsAllocated<CT_CONTRACT>(src) != 0) return -1;
  if (wing_x < 0 || wing_y < 0) return -1;
  if (src.scalar_type != PixTypeOf<T>::value || dst.scalar_type != PixTypeOf<T>::value) return -1;
  if (src.width != dst.width || src.height != dst.height || src.channels != dst.channels) return -1;
  if (CheckImageOverlap(dst, src) < 0) return -1;
  return DilateRectKernel<T, BO>(dst, src, wing_x, wing_y, border_value);
}

template int MorphDilate<std::uint8_t, BO_SYMMETRIC>(PixImg&, const PixImg&, int, int, const std::uint8_t*);

}  // namespace piximg
