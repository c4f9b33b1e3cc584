#include "libvorn/bayer_decode.h"

#include <immintrin.h>

#include <cstring>

#include "libvorn/libvorn.h"

namespace vorn {
namespace {

// One output pixel from the window centred on column x.
inline void DecodePixel(const uint8_t* u, const uint8_t* c, const uint8_t* d, int32_t x, bool green, int side,
                        uint8_t* o) {
  const int opposite = 2 - side;
  if (green) {
    o[1] = c[x];
    o[opposite] = static_cast<uint8_t>((u[x] + d[x] + 1) >> 1);
    o[side] = static_cast<uint8_t>((c[x - 1] + c[x + 1] + 1) >> 1);
  } else {
    o[side] = c[x];
    o[opposite] = static_cast<uint8_t>((u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1] + 2) >> 2);
    o[1] = static_cast<uint8_t>((u[x] + c[x - 1] + c[x + 1] + d[x] + 2) >> 2);
  }
}

// Centre columns [from, width - 2] of one row, one pixel at a time.
void DecodeRowPlain(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* out, int32_t from,
                    int32_t width, bool greenFirst, bool blueSide) {
  const int side = blueSide ? 2 : 0;
  for (int32_t x = from; x <= width - 2; ++x) {
    const bool green = (((x - 1) & 1) == 0) == greenFirst;
    DecodePixel(u, c, d, x, green, side, out + 3 * static_cast<size_t>(x - 1));
  }
}

// Sixteen pixels a step. The non-green sites of a step (every second one)
// take their averages of four in 16-bit lanes, one site per lane; the green
// sites' averages of two are exact byte averages.
template <bool greenFirst, bool blueSide>
void DecodeRowVector(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* out, int32_t width) {
  // Lane k of a step is centre column x + k (x odd); it is green when k is
  // even and greenFirst, or odd and not.
  constexpr int pn = greenFirst ? 1 : 0;  // first non-green lane
  const __m128i green_mask = greenFirst ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i two = _mm_set1_epi16(2);
  // Byte planes to RGB triplets.
  const __m128i a0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
  const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
  const __m128i b0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i a1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
  const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
  const __m128i b1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
  const __m128i a2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
  const __m128i b2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);

  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  int32_t x = 1;
  for (; x + 18 <= width; x += 16) {
    const __m128i u0 = load(u + x), d0 = load(d + x);
    const __m128i cm = load(c + x - 1), c0 = load(c + x), cp = load(c + x + 1);
    // Non-green lanes: low byte of lane j is column x + pn + 2j - 1, high
    // byte the centre; the next load's low byte is column x + pn + 2j + 1.
    const __m128i ul = load(u + x - 1 + pn), ur = load(u + x + 1 + pn);
    const __m128i dl = load(d + x - 1 + pn), dr = load(d + x + 1 + pn);
    const __m128i cl = load(c + x - 1 + pn), cr = load(c + x + 1 + pn);
    const __m128i diag = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_and_si128(ul, low), _mm_and_si128(ur, low)),
                                    _mm_add_epi16(_mm_and_si128(dl, low), _mm_and_si128(dr, low))),
                      two),
        2);
    const __m128i cross = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(ul, 8), _mm_srli_epi16(dl, 8)),
                                    _mm_add_epi16(_mm_and_si128(cl, low), _mm_and_si128(cr, low))),
                      two),
        2);
    // Put each 16-bit result on its site's byte, zero on the green bytes.
    const __m128i diag_b = greenFirst ? _mm_slli_epi16(diag, 8) : diag;
    const __m128i cross_b = greenFirst ? _mm_slli_epi16(cross, 8) : cross;

    const __m128i vertical = _mm_avg_epu8(u0, d0);
    const __m128i horizontal = _mm_avg_epu8(cm, cp);
    const __m128i green = _mm_or_si128(_mm_and_si128(c0, green_mask), cross_b);
    const __m128i opposite = _mm_or_si128(_mm_and_si128(vertical, green_mask), diag_b);
    const __m128i side = _mm_or_si128(_mm_and_si128(horizontal, green_mask), _mm_andnot_si128(green_mask, c0));
    const __m128i first = blueSide ? opposite : side;
    const __m128i third = blueSide ? side : opposite;

    __m128i* o = reinterpret_cast<__m128i*>(out + 3 * static_cast<size_t>(x - 1));
    _mm_storeu_si128(o, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, a0), _mm_shuffle_epi8(green, g0)),
                                     _mm_shuffle_epi8(third, b0)));
    _mm_storeu_si128(o + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, a1), _mm_shuffle_epi8(green, g1)),
                                         _mm_shuffle_epi8(third, b1)));
    _mm_storeu_si128(o + 2, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, a2), _mm_shuffle_epi8(green, g2)),
                                         _mm_shuffle_epi8(third, b2)));
  }
  DecodeRowPlain(u, c, d, out, x, width, greenFirst, blueSide);
}

void DecodeRowVector(const uint8_t* u, const uint8_t* c, const uint8_t* d, uint8_t* out, int32_t width,
                     bool greenFirst, bool blueSide) {
  if (greenFirst)
    blueSide ? DecodeRowVector<true, true>(u, c, d, out, width) : DecodeRowVector<true, false>(u, c, d, out, width);
  else
    blueSide ? DecodeRowVector<false, true>(u, c, d, out, width) : DecodeRowVector<false, false>(u, c, d, out, width);
}

void GreyRow(const uint8_t* c, uint8_t* out, int32_t width, bool rgb) {
  if (!rgb) {
    std::memcpy(out + 1, c + 1, static_cast<size_t>(width - 2));
    return;
  }
  for (int32_t x = 1; x <= width - 2; ++x) {
    uint8_t* o = out + 3 * static_cast<size_t>(x - 1);
    o[0] = o[1] = o[2] = c[x];
  }
}

template <bool kVector>
void Decode(const uint8_t* src, uint8_t* dst, bool demosaic, bool rgb, int32_t width, int32_t height, bool flip,
            bool greenFirst, bool blueSide, int32_t stride) {
  if (src == nullptr || dst == nullptr || height <= 2 || width <= 2) return;
  const size_t w = static_cast<size_t>(width);
  if (flip && height % 2 == 0) {
    greenFirst = !greenFirst;
    blueSide = !blueSide;
  }
  for (int32_t i = 0; i < height - 2; ++i) {
    const int32_t y = flip ? height - 2 - i : 1 + i;
    const uint8_t* c = src + static_cast<size_t>(y) * w;
    uint8_t* out = dst + static_cast<size_t>(1 + i) * static_cast<size_t>(stride);
    if (!demosaic) {
      GreyRow(c, out, width, rgb);
      continue;
    }
    if (kVector)
      DecodeRowVector(c - w, c, c + w, out, width, greenFirst, blueSide);
    else
      DecodeRowPlain(c - w, c, c + w, out, 1, width, greenFirst, blueSide);
    greenFirst = !greenFirst;
    blueSide = !blueSide;
  }
}

}  // namespace

void PatternFlags(uint8_t code, bool* greenFirst, bool* blueSide) {
  *greenFirst = code == 0xC2 || code == 0xC3;
  *blueSide = code == 0xC3 || code == 0xC4;
}

void DecodeBayerBilinearPlain(const uint8_t* src, uint8_t* dst, bool demosaic, bool rgb, int32_t width,
                              int32_t height, bool flip, bool greenFirst, bool blueSide, int32_t stride) {
  Decode<false>(src, dst, demosaic, rgb, width, height, flip, greenFirst, blueSide, stride);
}

}  // namespace vorn

extern "C" void DecodeBayerBilinear(const uint8_t* src, uint8_t* dst, bool demosaic, bool rgb, int32_t width,
                                    int32_t height, bool flip, bool greenFirst, bool blueSide, int32_t stride) {
  vorn::Decode<true>(src, dst, demosaic, rgb, width, height, flip, greenFirst, blueSide, stride);
}
