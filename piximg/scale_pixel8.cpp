// The 8-bit resampling kernel, so far only its integer-factor row shrink.
//
// A shrink by three (colour to grey) has its own row pass. Any other factor f
// turns the rows into columns first: after a transposition every run of f
// samples of a source row is a run of f consecutive scratch rows, which are
// summed row by row into 16-bit accumulators (exact up to f = 257: 257 * 255
// fits), divided with rounding and turned back by a second transposition. The
// image is taken in bands of rows so that the scratch stays small.

#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "piximg/cpu_features.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximg/shrink_rows8.h"
#include "piximg/transpose.h"

namespace {

constexpr int kMaxFactor = 257;

// floor((s + f / 2) / f) for every 16-bit sum s of f samples, f >= 2. The
// rounding term is added with 16-bit saturation: only f = 257 can pass 65535,
// and only for sums whose quotient is 255 either way. The division of the
// 16-bit numerator is the exact unsigned reciprocal method:
// with 2^(l-1) < f <= 2^l and m = floor(2^16 * (2^l - f) / f) + 1,
// t = (v * m) >> 16 and q = (t + ((v - t) >> 1)) >> (l - 1).
struct RoundedDivider {
  int f;
  std::uint32_t half;
  std::uint32_t m;
  int shift;  // l - 1

  explicit RoundedDivider(int factor) : f(factor), half(static_cast<std::uint32_t>(factor) / 2) {
    int l = 0;
    while ((1 << l) < f) ++l;
    m = static_cast<std::uint32_t>((65536ull * ((1ull << l) - f)) / f + 1);
    shift = l - 1;
  }

  std::uint8_t Divide(std::uint32_t s) const {
    if (f == 2) return static_cast<std::uint8_t>((s + 1) >> 1);
    const std::uint32_t v = s + half > 0xFFFFu ? 0xFFFFu : s + half;
    const std::uint32_t t = (v * m) >> 16;
    return static_cast<std::uint8_t>((t + ((v - t) >> 1)) >> shift);
  }
};

void WidenRow(std::uint16_t* acc, const std::uint8_t* row, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 8), _mm_unpackhi_epi8(v, zero));
  }
  for (; i < n; ++i) acc[i] = row[i];
}

void AccumulateRow(std::uint16_t* acc, const std::uint8_t* row, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i* lo = reinterpret_cast<__m128i*>(acc + i);
    __m128i* hi = reinterpret_cast<__m128i*>(acc + i + 8);
    _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
    _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
  }
  for (; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + row[i]);
}

__m128i DivideLanes(__m128i s, const RoundedDivider& d, __m128i half, __m128i m, __m128i shift) {
  if (d.f == 2) return _mm_avg_epu16(s, _mm_setzero_si128());  // (s + 1) >> 1
  const __m128i v = _mm_adds_epu16(s, half);
  const __m128i t = _mm_mulhi_epu16(v, m);
  return _mm_srl_epi16(_mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(v, t), 1)), shift);
}

void DivideRow(std::uint8_t* dst, const std::uint16_t* acc, int n, const RoundedDivider& d) {
  const __m128i half = _mm_set1_epi16(static_cast<short>(d.half));
  const __m128i m = _mm_set1_epi16(static_cast<short>(d.m));
  const __m128i shift = _mm_cvtsi32_si128(d.shift);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packus_epi16(DivideLanes(lo, d, half, m, shift),
                                      DivideLanes(hi, d, half, m, shift)));
  }
  for (; i < n; ++i) dst[i] = d.Divide(acc[i]);
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Rows of the image handled per band: enough for the transpositions to work
// on whole tiles, few enough for the scratch images to stay in the cache
// (and to be small blocks taken once per call, not fresh pages).
int BandRows(std::int64_t unfolded_width, int height) {
  constexpr std::int64_t kScratchBytes = 256 * 1024;
  std::int64_t rows = kScratchBytes / (unfolded_width > 0 ? unfolded_width : 1) / 16 * 16;
  if (rows < 16) rows = 16;
  return rows < height ? static_cast<int>(rows) : height;
}

// Rows y0 .. y0 + rows - 1 of img, as a view.
PixImg Band(const PixImg& img, int y0, int rows) {
  PixImg view = img;
  view.p_zero_line = RowPtr(img, y0);
  view.height = rows;
  view.is_owner = 0;
  view.allocation = nullptr;
  return view;
}

// The leftmost `columns` samples of every row of a scratch image, as a view.
PixImg LeftColumns(const PixImg& img, int columns) {
  PixImg view = img;
  view.width = columns;
  view.is_owner = 0;
  view.allocation = nullptr;
  return view;
}

int ShrinkRowsByTransposing(PixImg& dst, const PixImg& src, int f) {
  const int band = BandRows(src.width, src.height);
  piximg::ImageGuard columns;  // a band of src transposed: W * f rows of `band` samples
  piximg::ImageGuard means;    // a band of dst transposed: W rows of `band` samples
  int rc = piximg::CloneTransposedPrototype(columns.get(), Band(src, 0, band));
  if (rc < 0) return rc;
  rc = piximg::CloneTransposedPrototype(means.get(), Band(dst, 0, band));
  if (rc < 0) return rc;
  void* block = nullptr;
  if (posix_memalign(&block, 16, sizeof(std::uint16_t) * static_cast<std::size_t>(band)) != 0)
    return -2;
  const std::unique_ptr<std::uint16_t, FreeDeleter> acc(static_cast<std::uint16_t*>(block));

  const RoundedDivider divider(f);
  for (int y0 = 0; y0 < src.height; y0 += band) {
    const int rows = src.height - y0 < band ? src.height - y0 : band;
    PixImg cols = LeftColumns(columns.get(), rows);
    PixImg avg = LeftColumns(means.get(), rows);
    TransposeImage8(cols, Band(src, y0, rows));
    for (int x = 0; x < dst.width; ++x) {
      const std::int64_t first = static_cast<std::int64_t>(x) * f;
      WidenRow(acc.get(), RowPtr(cols, first), rows);
      for (int j = 1; j < f; ++j) AccumulateRow(acc.get(), RowPtr(cols, first + j), rows);
      DivideRow(RowPtr(avg, x), acc.get(), rows, divider);
    }
    PixImg out = Band(dst, y0, rows);
    TransposeImage8(out, avg);
  }
  return 0;
}

}  // namespace

int ScaleImagePixel8(PixImg& dst, const PixImg& src) {
  if (dst.scalar_type != TYP_UINT8 || src.scalar_type != TYP_UINT8 || dst.channels != 1 ||
      src.channels != 1 || dst.height != src.height)
    return -3;
  if (dst.width == 0 && src.width == 0) return 0;
  if (dst.width <= 0 || src.width % dst.width != 0) return -3;
  const int f = src.width / dst.width;
  if (f < 2 || f > kMaxFactor) return -3;
  if (dst.height == 0) return 0;
  if (f == 3) {
    const auto shrink = piximg::CpuHasAvx2() ? ShrinkRowBy3Uint8 : piximg_sse::ShrinkRowBy3Uint8;
    for (int y = 0; y < dst.height; ++y) shrink(RowPtr(dst, y), RowPtr(src, y), dst.width);
    return 0;
  }
  return ShrinkRowsByTransposing(dst, src, f);
}
