// Smallest and largest sample of an image.

#include "piximg/value_bounds.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "piximg/internal/with_typed_sample.h"
#include "piximg/record.h"

namespace {

template <typename T>
struct Bounds {
  T lo;
  T hi;
};

template <typename T>
void ScanPlain(Bounds<T>& b, const T* in, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    const T v = in[i];
    if (v < b.lo) b.lo = v;
    if (v > b.hi) b.hi = v;
  }
}

// Vector scans of whole 16-byte groups; the caller finishes the rest with the
// plain scan. Each returns the number of samples it covered.
std::int64_t ScanVector(Bounds<std::uint8_t>& b, const std::uint8_t* in, std::int64_t n) {
  if (n < 16) return 0;
  __m128i lo = _mm_set1_epi8(static_cast<char>(b.lo)), hi = _mm_set1_epi8(static_cast<char>(b.hi));
  std::int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    lo = _mm_min_epu8(lo, v);
    hi = _mm_max_epu8(hi, v);
  }
  alignas(16) std::uint8_t l[16], h[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
  ScanPlain(b, l, 16);
  ScanPlain(b, h, 16);
  return i;
}

std::int64_t ScanVector(Bounds<std::uint16_t>& b, const std::uint16_t* in, std::int64_t n) {
  if (n < 8) return 0;
  __m128i lo = _mm_set1_epi16(static_cast<short>(b.lo));
  __m128i hi = _mm_set1_epi16(static_cast<short>(b.hi));
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    lo = _mm_min_epu16(lo, v);
    hi = _mm_max_epu16(hi, v);
  }
  alignas(16) std::uint16_t l[8], h[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
  ScanPlain(b, l, 8);
  ScanPlain(b, h, 8);
  return i;
}

// MINPS / MAXPS return their second operand when either is NaN, so with the
// running bound second a NaN sample never displaces it (the bounds start from
// a number).
std::int64_t ScanVector(Bounds<float>& b, const float* in, std::int64_t n) {
  if (n < 4) return 0;
  __m128 lo = _mm_set1_ps(b.lo), hi = _mm_set1_ps(b.hi);
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(in + i);
    lo = _mm_min_ps(v, lo);
    hi = _mm_max_ps(v, hi);
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo);
  _mm_store_ps(h, hi);
  ScanPlain(b, l, 4);
  ScanPlain(b, h, 4);
  return i;
}

template <typename T>
std::int64_t ScanVector(Bounds<T>&, const T*, std::int64_t) {
  return 0;
}

// The first sample that is a number, as the start of both bounds; false when
// there is none.
template <typename T>
bool FirstNumber(const PixImg& img, std::int64_t n, T* out) {
  for (int y = 0; y < img.height; ++y) {
    const T* in = reinterpret_cast<const T*>(RowPtr(img, y));
    for (std::int64_t i = 0; i < n; ++i) {
      if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(in[i])) continue;
      }
      *out = in[i];
      return true;
    }
  }
  return false;
}

template <typename T>
int Scan(void* min_value, void* max_value, const PixImg& img) {
  if (min_value == nullptr || max_value == nullptr) return MR_BAD_ARGS;
  if (img.width <= 0 || img.height <= 0 || img.channels <= 0 || img.p_zero_line == nullptr)
    return MR_BAD_ARGS;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(img) < 0) return MR_BAD_ARGS;
  const std::int64_t n = static_cast<std::int64_t>(img.width) * img.channels;
  T start{};
  if (!FirstNumber(img, n, &start)) {
    // Only NaNs (real types only get here).
    std::memcpy(min_value, RowPtr(img, 0), sizeof(T));
    std::memcpy(max_value, RowPtr(img, 0), sizeof(T));
    return 0;
  }
  Bounds<T> b{start, start};
  // Rows that follow each other without gaps are scanned as one long row.
  const bool solid = img.height > 1 && img.stride == n * static_cast<std::int64_t>(sizeof(T)) &&
                     n * static_cast<std::int64_t>(sizeof(T)) * img.height <= INT32_MAX;
  const int rows = solid ? 1 : img.height;
  const std::int64_t per_row = solid ? n * img.height : n;
  for (int y = 0; y < rows; ++y) {
    const T* in = reinterpret_cast<const T*>(RowPtr(img, y));
    const std::int64_t done = ScanVector(b, in, per_row);
    ScanPlain(b, in + done, per_row - done);
  }
  std::memcpy(min_value, &b.lo, sizeof(T));
  std::memcpy(max_value, &b.hi, sizeof(T));
  return 0;
}

}  // namespace

int GetImageValueBounds(void* min_value, void* max_value, const PixImg* img) {
  if (img == nullptr) return MR_BAD_ARGS;
  if (img->scalar_type < 0) return img->scalar_type;
  return piximg::WithTypedSample(img->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) {
    return Scan<decltype(sample)>(min_value, max_value, *img);
  });
}
