#include "libvorn/light_compensation.h"

#include <smmintrin.h>

#include <cstring>
#include <new>
#include <vector>

namespace vorn {
namespace {

bool Overlap(const void* a, size_t a_bytes, const void* b, size_t b_bytes) {
  const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + b_bytes && pb < pa + a_bytes;
}

// The compensation of one pixel, as defined.
inline uint8_t CompensatePixel(uint8_t in, uint16_t map_value, uint32_t mean, uint8_t black) {
  const uint32_t d = in < black ? 0 : static_cast<uint32_t>(in - black);
  double m = map_value / 256.0;
  if (m == 0) m = 0.1;
  const double v = static_cast<double>(mean * d) / m + black + 0.5;
  const auto t = static_cast<int64_t>(v);
  return t <= 254 ? static_cast<uint8_t>(t) : 255;
}

// Four pixels of the same formula in float. With P = mean x d and a map
// value m > 0 the result is black + floor(256 P / m + 1/2). 256 P < 2^24 and
// m are exact floats and the quotient is correctly rounded; below 256 its
// error (at most 2^-17) is smaller than the distance 1 / (2 m) >= 1 / 131070
// between 256 P / m + 1/2 and any integer it does not equal, so the floor is
// exact, and from 256 up every result saturates anyway. A map value of 0
// gives 10 P + black (P / 0.1 is exact in double for these P).
inline __m128i CompensateQuad(__m128i p, __m128i m, __m128i black) {
  const __m128 quotient = _mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(p, 8)), _mm_cvtepi32_ps(m));
  const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(quotient, _mm_set1_ps(0.5f)));
  const __m128i zero_map = _mm_cmpeq_epi32(m, _mm_setzero_si128());
  const __m128i tenfold = _mm_add_epi32(_mm_slli_epi32(p, 3), _mm_add_epi32(p, p));
  return _mm_add_epi32(_mm_blendv_epi8(rounded, tenfold, zero_map), black);
}

void CompensateVector(uint8_t* frame, const uint16_t* map, size_t n, uint32_t mean, uint8_t black) {
  const __m128i black8 = _mm_set1_epi8(static_cast<char>(black));
  const __m128i mean16 = _mm_set1_epi16(static_cast<short>(mean));
  const __m128i black32 = _mm_set1_epi32(black);
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
    const __m128i d = _mm_subs_epu8(in, black8);  // 0 below the black level
    const __m128i p_low = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), mean16);
    const __m128i p_high = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), mean16);
    const __m128i m_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i));
    const __m128i m_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i + 8));
    const __m128i q0 = CompensateQuad(_mm_unpacklo_epi16(p_low, zero), _mm_unpacklo_epi16(m_low, zero), black32);
    const __m128i q1 = CompensateQuad(_mm_unpackhi_epi16(p_low, zero), _mm_unpackhi_epi16(m_low, zero), black32);
    const __m128i q2 = CompensateQuad(_mm_unpacklo_epi16(p_high, zero), _mm_unpacklo_epi16(m_high, zero), black32);
    const __m128i q3 = CompensateQuad(_mm_unpackhi_epi16(p_high, zero), _mm_unpackhi_epi16(m_high, zero), black32);
    // Capped at 255 in 16 bits first: the byte pack reads its input as signed.
    const __m128i cap = _mm_set1_epi16(255);
    const __m128i low = _mm_min_epu16(_mm_packus_epi32(q0, q1), cap);
    const __m128i high = _mm_min_epu16(_mm_packus_epi32(q2, q3), cap);
    const __m128i out = _mm_packus_epi16(low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), out);
  }
  for (; i < n; ++i) frame[i] = CompensatePixel(frame[i], map[i], mean, black);
}

bool Usable(const lc_data_t* entry, unsigned W, unsigned H) {
  // The product is 32-bit, as the frame sizes are.
  return entry != nullptr && entry->map && W * H != 0 && entry->width == W && entry->height == H;
}

}  // namespace

bool lc_data_t::Allocate(uint32_t w, uint32_t h) {
  if (raw && map && width == w && height == h) return true;
  const size_t n = size_t{w} * h;
  raw.reset(new (std::nothrow) uint8_t[n == 0 ? 1 : n]);
  map.reset(new (std::nothrow) uint16_t[n == 0 ? 1 : n]);
  width = w;
  height = h;
  if (raw && map) return true;
  Free();
  return false;
}

void lc_data_t::Free() {
  raw.reset();
  map.reset();
  width = height = 0;
}

int transformModeCalibration(lc_data_t* entry, int W, int H, uint8_t pattern, uint8_t black, bool blur, int radius) {
  if (entry == nullptr || W <= 0 || H <= 0 || !entry->map || !entry->Fits(static_cast<uint32_t>(W),
                                                                           static_cast<uint32_t>(H)))
    return -1;
  uint8_t* raw = entry->raw.get();
  int phase = pattern == 0xC2 || pattern == 0xC3 ? 0 : 1;
  double sum = 0;
  for (int y = 0; y < H; ++y, phase ^= 1) {
    uint8_t* row = raw + static_cast<size_t>(y) * W;
    for (int j = 0; j < W / 2; ++j) {
      const uint8_t sample = row[2 * j + phase];
      const uint8_t value = sample < black ? black : static_cast<uint8_t>(sample - black);
      row[2 * j] = row[2 * j + 1] = value;
      sum += value;
    }
  }
  entry->mean = static_cast<uint8_t>(static_cast<int64_t>(2 * sum / W / H + 0.5));
  if (blur)
    blur8bImgTo16b(raw, W, H, radius, entry->map.get());
  else
    conv8bImgTo16b(raw, W, H, entry->map.get());
  return 0;
}

void blur8bImgTo16b(const uint8_t* src, int W, int H, int radius, uint16_t* dst) {
  if (W <= 0 || H <= 0) return;
  const int r = radius < 0 ? 0 : radius;
  const int side = 2 * r + 1;
  // Lookups of the stretched image; clamped, so that sizes below 2r + 1
  // never reach past the last column or row.
  std::vector<int> column(static_cast<size_t>(W) + 2 * r), row(static_cast<size_t>(H) + 2 * r);
  for (size_t v = 0; v < column.size(); ++v) {
    const auto c = static_cast<int>(static_cast<double>(static_cast<int64_t>(v) * W) / (W + 2 * r) + 0.5);
    column[v] = c < W ? c : W - 1;
  }
  for (size_t v = 0; v < row.size(); ++v) {
    const auto c = static_cast<int>(static_cast<double>(static_cast<int64_t>(v) * H) / (H + 2 * r) + 0.5);
    row[v] = c < H ? c : H - 1;
  }
  // The window is the product of a column set and a row set, so its sum is
  // the sum over its rows of row sums: first the row sums of every source
  // row, then the window sums down the columns. Integer sums: exactly the
  // direct (2r + 1)^2 additions.
  std::vector<uint32_t> across(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * W;
    uint32_t* out = across.data() + static_cast<size_t>(y) * W;
    uint32_t sum = 0;
    for (int b = 0; b < side; ++b) sum += s[column[b]];
    for (int x = 0; x < W; ++x) {
      out[x] = sum;
      if (x + 1 < W) sum += s[column[x + side]] - s[column[x]];
    }
  }
  std::vector<uint32_t> sums(static_cast<size_t>(W));
  for (int x = 0; x < W; ++x) {
    uint32_t sum = 0;
    for (int a = 0; a < side; ++a) sum += across[static_cast<size_t>(row[a]) * W + x];
    sums[x] = sum;
  }
  const double area = side;
  for (int y = 0; y < H; ++y) {
    uint16_t* out = dst + static_cast<size_t>(y) * W;
    const uint32_t* entering = y + 1 < H ? across.data() + static_cast<size_t>(row[y + side]) * W : nullptr;
    const uint32_t* leaving = across.data() + static_cast<size_t>(row[y]) * W;
    for (int x = 0; x < W; ++x) {
      out[x] = static_cast<uint16_t>(static_cast<int64_t>(static_cast<double>(sums[x]) * 256 / area / area + 0.5));
      if (entering != nullptr) sums[x] += entering[x] - leaving[x];
    }
  }
}

void scaleBlur16bMap(const uint16_t* src, int sw, int sh, uint16_t* dst, int dw, int dh) {
  if (dw <= 0 || dh <= 0) return;
  if (sw <= 0 || sh <= 0) {
    std::memset(dst, 0, size_t{static_cast<uint32_t>(dw)} * static_cast<uint32_t>(dh) * 2);
    return;
  }
  for (int y = 0; y < dh; ++y) {
    const double fy = dh > 1 ? static_cast<double>(static_cast<int64_t>(sh - 1) * y) / (dh - 1) : 0.0;
    const int iy = static_cast<int>(fy);
    const double ty = fy - iy;
    for (int x = 0; x < dw; ++x) {
      const double fx = dw > 1 ? static_cast<double>(static_cast<int64_t>(x) * (sw - 1)) / (dw - 1) : 0.0;
      const int ix = static_cast<int>(fx);
      const double tx = fx - ix;
      const size_t at = static_cast<size_t>(iy) * sw + ix;
      // A neighbour whose weight is 0 is not read: the last row and column
      // never reach past the source.
      const double p00 = src[at];
      const double p01 = tx != 0 ? src[at + 1] : 0.0;
      const double p10 = ty != 0 ? src[at + sw] : 0.0;
      const double p11 = tx != 0 && ty != 0 ? src[at + sw + 1] : 0.0;
      const double top = p00 * (1 - tx) + p01 * tx;
      const double bottom = (1 - tx) * p10 + tx * p11;
      dst[static_cast<size_t>(y) * dw + x] = static_cast<uint16_t>(bottom * ty + top * (1 - ty) + 0.5);
    }
  }
}

void conv8bImgTo16b(const uint8_t* src, int W, int H, uint16_t* dst) {
  if (W <= 0 || H <= 0) return;
  const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
  if (Overlap(src, n, dst, n * 2)) {
    const std::vector<uint8_t> copy(src, src + n);
    for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint16_t>(copy[i] << 8);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(zero, v));
  }
  for (; i < n; ++i) dst[i] = static_cast<uint16_t>(src[i] << 8);
}

void lightCompens(uint8_t* frame, const lc_data_t* entry, unsigned W, unsigned H, uint8_t black) {
  if (frame == nullptr || !Usable(entry, W, H)) return;
  const size_t n = size_t{W} * H;
  if (Overlap(frame, n, entry->map.get(), n * 2)) {
    lightCompensPlain(frame, entry, W, H, black);
    return;
  }
  CompensateVector(frame, entry->map.get(), n, entry->mean, black);
}

void lightCompensPlain(uint8_t* frame, const lc_data_t* entry, unsigned W, unsigned H, uint8_t black) {
  if (frame == nullptr || !Usable(entry, W, H)) return;
  const size_t n = size_t{W} * H;
  const uint16_t* map = entry->map.get();
  for (size_t i = 0; i < n; ++i) frame[i] = CompensatePixel(frame[i], map[i], entry->mean, black);
}

}  // namespace vorn
