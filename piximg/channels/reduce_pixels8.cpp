// The channels of sixteen pixels are first split into one vector per channel
// (shifts for two and four channels, byte shuffles for three), then combined
// with byte minimum and maximum; the rest of a row goes one pixel at a time.

#include "piximg/channels/reduce_pixels8.h"

#include <immintrin.h>

namespace {

inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

struct Planes {
  __m128i low, high;  // per pixel: smallest and largest channel
};

// Two and four channels: the pixels of 32 bytes as 16- or 32-bit lanes whose
// bytes are folded together; the low byte of each lane ends as the result.
template <int C>
Planes FoldLanes(const std::uint8_t* s) {
  __m128i lo[2], hi[2];
  for (int k = 0; k < 2; ++k) {
    const __m128i v = Load(s + 16 * k);
    const __m128i next = C == 4 ? _mm_srli_epi32(v, 8) : _mm_srli_epi16(v, 8);
    __m128i a = _mm_min_epu8(v, next), b = _mm_max_epu8(v, next);
    if (C == 4) {
      a = _mm_min_epu8(a, _mm_srli_epi32(a, 16));
      b = _mm_max_epu8(b, _mm_srli_epi32(b, 16));
    }
    const __m128i mask = C == 4 ? _mm_set1_epi32(0xFF) : _mm_set1_epi16(0xFF);
    lo[k] = _mm_and_si128(a, mask);
    hi[k] = _mm_and_si128(b, mask);
  }
  if (C == 4) {
    // 8 results in 32-bit lanes: narrow to 16 bits, then to bytes.
    return {_mm_packus_epi16(_mm_packus_epi32(lo[0], lo[1]), _mm_setzero_si128()),
            _mm_packus_epi16(_mm_packus_epi32(hi[0], hi[1]), _mm_setzero_si128())};
  }
  return {_mm_packus_epi16(lo[0], lo[1]), _mm_packus_epi16(hi[0], hi[1])};
}

// Byte picks of channel k of sixteen three-channel pixels from each of their
// three 16-byte loads (-1 where another load supplies the byte).
struct ThreeWay {
  __m128i pick[3][3];  // [channel][load]
  ThreeWay() {
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) {
        alignas(16) std::int8_t m[16];
        for (int i = 0; i < 16; ++i) {
          const int at = 3 * i + k - 16 * l;
          m[i] = static_cast<std::int8_t>(at >= 0 && at < 16 ? at : -1);
        }
        pick[k][l] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
      }
  }
};

Planes SplitThree(const std::uint8_t* s, const ThreeWay& w) {
  const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32);
  const auto plane = [&](int k) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, w.pick[k][0]),
                                     _mm_shuffle_epi8(b, w.pick[k][1])),
                        _mm_shuffle_epi8(c, w.pick[k][2]));
  };
  const __m128i p0 = plane(0), p1 = plane(1), p2 = plane(2);
  return {_mm_min_epu8(_mm_min_epu8(p0, p1), p2), _mm_max_epu8(_mm_max_epu8(p0, p1), p2)};
}

inline __m128i Combine(const Planes& p, int op) {
  if (op == 1) return p.low;
  if (op == 2) return p.high;
  return _mm_sub_epi8(p.high, p.low);
}

}  // namespace

namespace piximg_sse {

void ReducePixelsUint8(std::uint8_t* dst, const std::uint8_t* src, int pixels, int channels,
                       int op) {
  int i = 0;
  if (channels == 2) {
    for (; i + 16 <= pixels; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Combine(FoldLanes<2>(src + 2 * i), op));
  } else if (channels == 4) {
    for (; i + 8 <= pixels; i += 8)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), Combine(FoldLanes<4>(src + 4 * i), op));
  } else if (channels == 3) {
    const ThreeWay picks;
    for (; i + 16 <= pixels; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                       Combine(SplitThree(src + 3 * i, picks), op));
  }
  for (; i < pixels; ++i) {
    const std::uint8_t* p = src + static_cast<std::int64_t>(i) * channels;
    std::uint8_t low = p[0], high = p[0];
    for (int c = 1; c < channels; ++c) {
      low = p[c] < low ? p[c] : low;
      high = p[c] > high ? p[c] : high;
    }
    dst[i] = op == 1 ? low : op == 2 ? high : static_cast<std::uint8_t>(high - low);
  }
}

}  // namespace piximg_sse
