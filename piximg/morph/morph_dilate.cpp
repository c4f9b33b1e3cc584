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
#include <memory>
#include <new>

#include "piximg/copy.h"
#include "piximg/internal/kernel_table.h"
#include "piximg/morph/dilate_rect_kernel.h"
#include "piximg/morph/max_rows.h"
#include "piximg/morphology.h"
#include "piximg/record.h"

namespace {

// dst[i] = max(a[i], b[i]) with the routines of this processor (see
// max_rows.h for the overlaps allowed).
void MaxBytes(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n) {
  for (std::int64_t i = MaxRows().bytes(dst, a, b, n); i < n; ++i) dst[i] = std::max(a[i], b[i]);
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

// out_row = the maximum over the pixels x - wing .. x + wing of each channel
// of the row held in the middle of `line` (from pixel `wing` on; the line
// has room for width + 2 wing pixels), the row mirrored beyond its ends.
// The line is used up.
void HorizontalMaxOfLine(std::uint8_t* out_row, std::uint8_t* line, std::int64_t width, std::int64_t channels,
                         std::int64_t wing) {
  const std::int64_t n = width * channels;
  const std::int64_t window = 2 * wing + 1;
  const std::int64_t p = LargestPowerOfTwoNotAbove(window);
  const std::uint8_t* row = line + wing * channels;
  for (std::int64_t t = -wing; t < 0; ++t)
    std::memcpy(line + (t + wing) * channels, row + MirrorIndex(t, width) * channels,
                static_cast<std::size_t>(channels));
  for (std::int64_t t = width; t < width + wing; ++t)
    std::memcpy(line + (t + wing) * channels, row + MirrorIndex(t, width) * channels,
                static_cast<std::size_t>(channels));
  std::int64_t len = (width + 2 * wing) * channels;
  for (std::int64_t q = 1; q < p; q *= 2) {
    len -= q * channels;
    MaxBytes(line, line, line + q * channels, len);
  }
  MaxBytes(out_row, line, line + (window - p) * channels, n);
}

// The vertical window over the rows of src, then the horizontal one, into
// dst, a band of output rows at a time: the doubling buffer holds a band's
// rows with the window's reach above and below, so it stays small whatever
// the image. dst must not share memory with src.
void DilateBands(const PixImg& dst, const PixImg& src, std::int64_t wing_x, std::int64_t wing_y) {
  const std::int64_t width = src.width, height = src.height, channels = src.channels;
  const std::int64_t n = width * channels;
  const std::int64_t window = 2 * wing_y + 1;
  const std::int64_t p = LargestPowerOfTwoNotAbove(window);
  // Rows of output per band: enough that the window's reach, computed again
  // for every band, is a small share of the work.
  const std::int64_t band = std::max<std::int64_t>(128, window);
  const std::unique_ptr<std::uint8_t[]> runs_buffer(new std::uint8_t[static_cast<std::size_t>((band + window - 2) * n)]);
  std::uint8_t* const runs = runs_buffer.get();
  const std::unique_ptr<std::uint8_t[]> line(new std::uint8_t[static_cast<std::size_t>((width + 2 * wing_x) * channels)]);
  for (std::int64_t y0 = 0; y0 < height; y0 += band) {
    const std::int64_t out_rows = std::min(band, height - y0);
    // After each doubling step of length q, runs[r] is the maximum of q
    // consecutive rows from extended row y0 - wing_y + r; the first step reads
    // the mirrored source rows themselves.
    std::int64_t rows = out_rows + window - 2;
    for (std::int64_t r = 0; r < rows; ++r) {
      MaxBytes(runs + r * n, Row(src, MirrorIndex(y0 + r - wing_y, height)),
               Row(src, MirrorIndex(y0 + r + 1 - wing_y, height)), n);
    }
    for (std::int64_t q = 2; q < p; q *= 2) {
      rows -= q;
      for (std::int64_t r = 0; r < rows; ++r) MaxBytes(runs + r * n, runs + r * n, runs + (r + q) * n, n);
    }
    for (std::int64_t y = 0; y < out_rows; ++y) {
      std::uint8_t* out = MutableRow(dst, y0 + y);
      if (wing_x == 0) {
        MaxBytes(out, runs + y * n, runs + (y + window - p) * n, n);
      } else {
        MaxBytes(line.get() + wing_x * channels, runs + y * n, runs + (y + window - p) * n, n);
        HorizontalMaxOfLine(out, line.get(), width, channels, wing_x);
      }
    }
  }
}

}  // namespace

std::int64_t MaxBytesSse(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_max_epu8(va, vb));
  }
  return i;
}

const MaxRowKernels& MaxRows() {
  static constexpr MaxRowKernels kSse{MaxBytesSse};
  static constexpr MaxRowKernels kAvx2{MaxBytesAvx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}

template <>
int DilateRectKernel<std::uint8_t, BO_SYMMETRIC>(PixImg& dst, const PixImg& src, int wing_x, int wing_y,
                                                 const std::uint8_t*) {
  const std::int64_t width = src.width, height = src.height;
  if (width == 0 || height == 0) return 0;
  // A window reaching past the whole mirrored line already holds every
  // sample of it, so wider wings change nothing.
  const std::int64_t wx = std::min<std::int64_t>(wing_x, width);
  const std::int64_t wy = std::min<std::int64_t>(wing_y, height);
  try {
    if (wx == 0 && wy == 0) {
      if (CheckImageOverlap(dst, src) == 0) return 0;
      return CopyImageRows8(dst, src) < 0 ? -1 : 0;
    }
    if (wy == 0) {
      // Each row is read into the line buffer before its output is written,
      // so dst may be src.
      const std::unique_ptr<std::uint8_t[]> line(new std::uint8_t[static_cast<std::size_t>((width + 2 * wx) * src.channels)]);
      for (std::int64_t y = 0; y < height; ++y) {
        std::memcpy(line.get() + wx * src.channels, Row(src, y), static_cast<std::size_t>(width * src.channels));
        HorizontalMaxOfLine(MutableRow(dst, y), line.get(), width, src.channels, wx);
      }
      return 0;
    }
    // Bands of output rows read source rows beyond them: in place, the
    // source is read from a private copy.
    PixImg unaliased{};
    const int unalias = UnaliasSourceImage8(unaliased, src, dst);
    piximg::ImageGuard unaliased_guard(unaliased);
    if (unalias < 0) return unalias == -2 ? -2 : -1;
    DilateBands(dst, unaliased, wx, wy);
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
