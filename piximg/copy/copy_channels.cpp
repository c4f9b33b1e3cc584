// Copy of selected channels between two images of one sample type.
//
// Besides the general per-pixel loop there are byte-shuffle routes for the
// requests that dominate in practice: three channels of a four-channel image
// in any order (dropping the fourth, or reordering BGRA into RGB), and taking
// one channel out of (or putting one into) a two- or three-channel image. They produce exactly the bytes of the general
// loop and run only on rows whose memory does not overlap.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

enum class Route { kGeneral, kDropFourth, kExtract, kInsert };

struct Plan {
  Route route = Route::kGeneral;
  int channel = 0;  // the channel taken out or put in
};

Plan ChoosePlan(const PixImg& dst, const PixImg& src, const std::size_t* dc,
                const std::size_t* sc, std::size_t count) {
  Plan plan;
  if (count == 3 && dst.channels == 3 && src.channels == 4 && dc[0] == 0 && dc[1] == 1 &&
      dc[2] == 2 && sc[0] < 4 && sc[1] < 4 && sc[2] < 4) {
    plan.route = Route::kDropFourth;
  } else if (count == 1 && dst.channels == 1 && (src.channels == 2 || src.channels == 3)) {
    plan.route = Route::kExtract;
    plan.channel = static_cast<int>(sc[0]);
  } else if (count == 1 && src.channels == 1 && (dst.channels == 2 || dst.channels == 3)) {
    plan.route = Route::kInsert;
    plan.channel = static_cast<int>(dc[0]);
  }
  return plan;
}

// The definition, pixel by pixel; E is the sample size in bytes.
template <int E>
void CopyGeneral(std::uint8_t* d, const std::uint8_t* s, std::int64_t pixels, int dst_channels,
                 int src_channels, const std::size_t* dc, const std::size_t* sc,
                 std::size_t count) {
  const std::int64_t dp = static_cast<std::int64_t>(dst_channels) * E;
  const std::int64_t sp = static_cast<std::int64_t>(src_channels) * E;
  for (std::int64_t x = 0; x < pixels; ++x, d += dp, s += sp)
    for (std::size_t k = 0; k < count; ++k) std::memcpy(d + dc[k] * E, s + sc[k] * E, E);
}

inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i FromBytes(const std::uint8_t (&b)[16]) { return Load(b); }

// Shuffle tables for one group of 16 / E pixels, whose one-channel side fills
// exactly one 16-byte vector: output channel k of a pixel is its source
// channel sc[k]. 0x80 in a pshufb index yields a zero byte.
template <int E>
struct DropFourthMasks {
  __m128i lo[3], hi[3];  // output vector k draws on input vectors k and k + 1
  explicit DropFourthMasks(const std::size_t* sc) {
    for (int k = 0; k < 3; ++k) {
      std::uint8_t lo_b[16], hi_b[16];
      for (int j = 0; j < 16; ++j) {
        const int p = 16 * k + j, q = p / E, b = p % E;
        const int from = ((q / 3) * 4 + static_cast<int>(sc[q % 3])) * E + b;
        lo_b[j] = from / 16 == k ? static_cast<std::uint8_t>(from % 16) : 0x80;
        hi_b[j] = from / 16 == k + 1 ? static_cast<std::uint8_t>(from % 16) : 0x80;
      }
      lo[k] = FromBytes(lo_b);
      hi[k] = FromBytes(hi_b);
    }
  }
};

template <int E, int C>
struct ExtractMasks {
  __m128i from[C];  // contribution of input vector m to the output vector
  explicit ExtractMasks(int c) {
    for (int m = 0; m < C; ++m) {
      std::uint8_t b[16];
      for (int j = 0; j < 16; ++j) {
        const int byte = ((j / E) * C + c) * E + j % E;
        b[j] = byte / 16 == m ? static_cast<std::uint8_t>(byte % 16) : 0x80;
      }
      from[m] = FromBytes(b);
    }
  }
};

template <int E, int C>
struct InsertMasks {
  __m128i spread[C], select[C];  // per output vector: source bytes and where they go
  explicit InsertMasks(int c) {
    for (int m = 0; m < C; ++m) {
      std::uint8_t spread_b[16], select_b[16];
      for (int j = 0; j < 16; ++j) {
        const int p = 16 * m + j, q = p / E;
        const bool ours = q % C == c;
        spread_b[j] = ours ? static_cast<std::uint8_t>((q / C) * E + p % E) : 0x80;
        select_b[j] = ours ? 0xFF : 0x00;
      }
      spread[m] = FromBytes(spread_b);
      select[m] = FromBytes(select_b);
    }
  }
};

// Each routine converts the leading whole steps of 16 pixels and returns how
// many pixels it did.
template <int E>
std::int64_t DropFourth(std::uint8_t* d, const std::uint8_t* s, std::int64_t pixels,
                        const DropFourthMasks<E>& m) {
  std::int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    for (int g = 0; g < E; ++g) {  // E groups of 16 / E pixels
      const std::uint8_t* sg = s + (x * 4 + g * (64 / E)) * E;
      std::uint8_t* dg = d + (x * 3 + g * (48 / E)) * E;
      const __m128i v0 = Load(sg), v1 = Load(sg + 16), v2 = Load(sg + 32), v3 = Load(sg + 48);
      Store(dg, _mm_or_si128(_mm_shuffle_epi8(v0, m.lo[0]), _mm_shuffle_epi8(v1, m.hi[0])));
      Store(dg + 16, _mm_or_si128(_mm_shuffle_epi8(v1, m.lo[1]), _mm_shuffle_epi8(v2, m.hi[1])));
      Store(dg + 32, _mm_or_si128(_mm_shuffle_epi8(v2, m.lo[2]), _mm_shuffle_epi8(v3, m.hi[2])));
    }
  }
  return x;
}

template <int E, int C>
std::int64_t Extract(std::uint8_t* d, const std::uint8_t* s, std::int64_t pixels, int c) {
  const ExtractMasks<E, C> m(c);
  std::int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    for (int g = 0; g < E; ++g) {
      const std::uint8_t* sg = s + (x * C + g * (16 / E) * C) * E;
      __m128i out = _mm_shuffle_epi8(Load(sg), m.from[0]);
      for (int k = 1; k < C; ++k) out = _mm_or_si128(out, _mm_shuffle_epi8(Load(sg + 16 * k), m.from[k]));
      Store(d + x * E + 16 * g, out);
    }
  }
  return x;
}

template <int E, int C>
std::int64_t Insert(std::uint8_t* d, const std::uint8_t* s, std::int64_t pixels, int c) {
  const InsertMasks<E, C> m(c);
  std::int64_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    for (int g = 0; g < E; ++g) {
      const __m128i v = Load(s + x * E + 16 * g);
      std::uint8_t* dg = d + (x * C + g * (16 / E) * C) * E;
      for (int k = 0; k < C; ++k)
        Store(dg + 16 * k,
              _mm_blendv_epi8(Load(dg + 16 * k), _mm_shuffle_epi8(v, m.spread[k]), m.select[k]));
    }
  }
  return x;
}

bool RowsOverlap(const std::uint8_t* a, std::int64_t a_bytes, const std::uint8_t* b,
                 std::int64_t b_bytes) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + static_cast<std::uintptr_t>(b_bytes) &&
         pb < pa + static_cast<std::uintptr_t>(a_bytes);
}

bool IsSolid(const PixImg& img) {
  return img.height <= 1 || static_cast<std::int64_t>(img.stride) * 8 ==
                                static_cast<std::int64_t>(img.width) * PixelBits(img);
}

// The vector part of one run of pixels: how many leading pixels it did.
template <int E>
std::int64_t RunRoute(const Plan& plan, const DropFourthMasks<E>& drop, std::uint8_t* d,
                      const std::uint8_t* s, std::int64_t pixels, int dst_channels,
                      int src_channels) {
  switch (plan.route) {
    case Route::kDropFourth:
      return DropFourth<E>(d, s, pixels, drop);
    case Route::kExtract:
      return src_channels == 2 ? Extract<E, 2>(d, s, pixels, plan.channel)
                               : Extract<E, 3>(d, s, pixels, plan.channel);
    case Route::kInsert:
      return dst_channels == 2 ? Insert<E, 2>(d, s, pixels, plan.channel)
                               : Insert<E, 3>(d, s, pixels, plan.channel);
    default:
      return 0;
  }
}

template <int E>
int CopyChannelsKernel(PixImg& dst, const PixImg& src, const std::size_t* dc,
                       const std::size_t* sc, std::size_t count) {
  std::int64_t rows = dst.height;
  std::int64_t pixels = dst.width;
  if (IsSolid(dst) && IsSolid(src)) {  // one long row: the inner loop runs once
    pixels *= rows;
    rows = rows > 0 ? 1 : 0;
  }
  const Plan plan = ChoosePlan(dst, src, dc, sc, count);
  static constexpr std::size_t kFirstThree[3] = {0, 1, 2};
  const DropFourthMasks<E> drop(plan.route == Route::kDropFourth ? sc : kFirstThree);
  const std::int64_t dst_bytes = pixels * dst.channels * E;
  const std::int64_t src_bytes = pixels * src.channels * E;
  for (std::int64_t y = 0; y < rows; ++y) {
    std::uint8_t* d = RowPtr(dst, y);
    const std::uint8_t* s = RowPtr(src, y);
    std::int64_t done = 0;
    if (plan.route != Route::kGeneral && pixels >= 16 && !RowsOverlap(d, dst_bytes, s, src_bytes))
      done = RunRoute<E>(plan, drop, d, s, pixels, dst.channels, src.channels);
    CopyGeneral<E>(d + done * dst.channels * E, s + done * src.channels * E, pixels - done,
                   dst.channels, src.channels, dc, sc, count);
  }
  return 0;
}

}  // namespace

int CopyChannelsKernel8(PixImg& dst, const PixImg& src, const std::size_t* dst_channels,
                        const std::size_t* src_channels, std::size_t count) {
  return CopyChannelsKernel<1>(dst, src, dst_channels, src_channels, count);
}

int CopyChannelsKernel32(PixImg& dst, const PixImg& src, const std::size_t* dst_channels,
                         const std::size_t* src_channels, std::size_t count) {
  return CopyChannelsKernel<4>(dst, src, dst_channels, src_channels, count);
}

namespace piximg {

template <typename T>
int CopyChannels(PixImg& dst, const PixImg& src, const std::size_t* dst_channels,
                 const std::size_t* src_channels, std::size_t count) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4);
  if (src_channels == nullptr || count == 0 || dst_channels == nullptr) return piximg::CONTRACT_VIOLATION;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (Compare2DSizes<CT_CONTRACT>(dst, src) < 0) return piximg::CONTRACT_VIOLATION;
  if (dst.scalar_type != kPixTypeOf<T> || src.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  for (std::size_t k = 0; k < count; ++k)
    if (dst_channels[k] >= static_cast<std::size_t>(dst.channels) ||
        src_channels[k] >= static_cast<std::size_t>(src.channels))
      return piximg::CONTRACT_VIOLATION;
  // In place, the channels are read from a copy taken before the first write,
  // so that a permutation sees only the values from before the call.
  ImageGuard source;
  const int rc = sizeof(T) == 1 ? UnaliasSourceImage8(source.get(), src, dst)
                                : UnaliasSourceImage32(source.get(), src, dst);
  if (rc < 0) return rc;
  if (dst.width == 0 || dst.height == 0) return 0;
  return sizeof(T) == 1
             ? CopyChannelsKernel8(dst, source.get(), dst_channels, src_channels, count)
             : CopyChannelsKernel32(dst, source.get(), dst_channels, src_channels, count);
}
template int CopyChannels<std::uint8_t>(PixImg&, const PixImg&, const std::size_t*,
                                        const std::size_t*, std::size_t);
template int CopyChannels<real32_t>(PixImg&, const PixImg&, const std::size_t*, const std::size_t*,
                                    std::size_t);

}  // namespace piximg
