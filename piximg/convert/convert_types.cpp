// Typed conversions between sample types. The row loops take 128-bit steps
// (up to SSE4.1) and finish each row one sample at a time with the same rule,
// so that every sample gets the same result wherever it falls in a row.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/convert.h"
#include "piximg/convert/convert_rows.h"
#include "piximg/convert/convert_types_rows.h"
#include "piximg/copy.h"
#include "piximg/internal/kernel_table.h"
#include "piximg/record.h"
#include "piximg/scale.h"

namespace {

template <typename To, typename From, typename Run>
int EachRow(PixImg& dst, const PixImg& src, Run run) {
  const std::int64_t n = static_cast<std::int64_t>(dst.width) * dst.channels;
  for (int y = 0; y < dst.height; ++y)
    run(reinterpret_cast<To*>(RowPtr(dst, y)), reinterpret_cast<const From*>(RowPtr(src, y)), n);
  return 0;
}

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Floating point to bytes: 0 for x <= 0 and NaN, 255 when x + 0.5 > 255,
// else x + 0.5 truncated.
template <typename F>
inline std::uint8_t RealToByte(F x) {
  if (!(x > F(0))) return 0;
  const F y = x + F(0.5);
  return y > F(255) ? 255 : static_cast<std::uint8_t>(static_cast<int>(y));
}

// Four int32 lanes of values in 0..255 packed into four bytes at d.
inline void StoreFourBytes(std::uint8_t* d, __m128i q) {
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
  const int word = _mm_cvtsi128_si32(b);
  std::memcpy(d, &word, 4);
}

using Unaliaser = int (*)(PixImg&, const PixImg&, const PixImg&);
using Kernel = int (*)(PixImg&, const PixImg&);

Unaliaser UnaliaserFor(int type) {
  switch (ByteSizeOfPixType(type)) {
    case 1: return UnaliasSourceImage8;
    case 2: return UnaliasSourceImage16;
    case 4: return UnaliasSourceImage32;
    default: return UnaliasSourceImage64;
  }
}

MinResult ConvertChecked(PixImg& dst, const PixImg& src, int dst_type, int src_type,
                         bool same_channels, Kernel kernel) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.scalar_type != dst_type || src.scalar_type != src_type) return piximg::CONTRACT_VIOLATION;
  if (dst.width != src.width || dst.height != src.height) return piximg::CONTRACT_VIOLATION;
  if (same_channels && dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
  if (!same_channels && dst.channels != src.channels && dst.channels != 1 && src.channels != 1)
    return piximg::CONTRACT_VIOLATION;
  piximg::ImageGuard source;
  if (const int rc = UnaliaserFor(src_type)(source.get(), src, dst); rc < 0) return rc;
  return kernel(dst, source.get());
}

}  // namespace

int ConvertRowsUint8ToUint16(PixImg& dst, const PixImg& src) {
  return EachRow<std::uint16_t, std::uint8_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i v = Load(s + i);
      Store(d + i, _mm_unpacklo_epi8(v, zero));
      Store(d + i + 8, _mm_unpackhi_epi8(v, zero));
    }
    for (; i < n; ++i) d[i] = s[i];
  });
}

int ConvertRowsUint8ToInt16(PixImg& dst, const PixImg& src) {
  return ConvertRowsUint8ToUint16(dst, src);  // the same bits: every byte fits both
}

int ConvertRowsUint8ToUint32(PixImg& dst, const PixImg& src) {
  return EachRow<std::uint32_t, std::uint8_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i v = Load(s + i);
      Store(d + i, _mm_cvtepu8_epi32(v));
      Store(d + i + 4, _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)));
      Store(d + i + 8, _mm_cvtepu8_epi32(_mm_srli_si128(v, 8)));
      Store(d + i + 12, _mm_cvtepu8_epi32(_mm_srli_si128(v, 12)));
    }
    for (; i < n; ++i) d[i] = s[i];
  });
}

int ConvertRowsUint8ToReal32(PixImg& dst, const PixImg& src) {
  // The scaled conversion's runs with scale 1 and offset 0 give every value
  // exactly (v * 1 + 0 = v for the non-negative v).
  const ConvertRowKernels& rows = ConvertRows();
  return EachRow<real32_t, std::uint8_t>(dst, src, [&rows](auto* d, const auto* s, std::int64_t n) {
    auto* out = reinterpret_cast<std::uint8_t*>(d);
    const std::int64_t i = rows.u8_to_r32(out, s, n, 1.0f, 0.0f, false);
    for (std::int64_t k = i; k < n; ++k) d[k] = static_cast<real32_t>(s[k]);
  });
}

int ConvertRowsUint8ToReal64(PixImg& dst, const PixImg& src) {
  return EachRow<real64_t, std::uint8_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
      int word;
      std::memcpy(&word, s + i, 4);
      const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
      _mm_storeu_pd(d + i, _mm_cvtepi32_pd(v));
      _mm_storeu_pd(d + i + 2, _mm_cvtepi32_pd(_mm_srli_si128(v, 8)));
    }
    for (; i < n; ++i) d[i] = static_cast<real64_t>(s[i]);
  });
}

int ConvertRowsUint16ToUint8(PixImg& dst, const PixImg& src) {
  return EachRow<std::uint8_t, std::uint16_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    const __m128i top = _mm_set1_epi16(255);
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_min_epu16(Load(s + i), top);
      const __m128i b = _mm_min_epu16(Load(s + i + 8), top);
      Store(d + i, _mm_packus_epi16(a, b));
    }
    for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] > 255 ? 255 : s[i]);
  });
}

int ConvertRowsUint16ToInt32(PixImg& dst, const PixImg& src) {
  return EachRow<std::int32_t, std::uint16_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m128i v = Load(s + i);
      Store(d + i, _mm_cvtepu16_epi32(v));
      Store(d + i + 4, _mm_cvtepu16_epi32(_mm_srli_si128(v, 8)));
    }
    for (; i < n; ++i) d[i] = s[i];
  });
}

int ConvertRowsUint16ToReal32(PixImg& dst, const PixImg& src) {
  return EachRow<real32_t, std::uint16_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m128i v = Load(s + i);
      _mm_storeu_ps(d + i, _mm_cvtepi32_ps(_mm_cvtepu16_epi32(v)));
      _mm_storeu_ps(d + i + 4, _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_srli_si128(v, 8))));
    }
    for (; i < n; ++i) d[i] = static_cast<real32_t>(s[i]);
  });
}

int ConvertRowsInt16ToUint8(PixImg& dst, const PixImg& src) {
  return EachRow<std::uint8_t, std::int16_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) Store(d + i, _mm_packus_epi16(Load(s + i), Load(s + i + 8)));
    for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] < 0 ? 0 : s[i] > 255 ? 255 : s[i]);
  });
}

int ConvertRowsUint32ToUint8(PixImg& dst, const PixImg& src) {
  return EachRow<std::uint8_t, std::uint32_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    const __m128i top = _mm_set1_epi32(255);
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_packus_epi32(_mm_min_epu32(Load(s + i), top),
                                         _mm_min_epu32(Load(s + i + 4), top));
      const __m128i b = _mm_packus_epi32(_mm_min_epu32(Load(s + i + 8), top),
                                         _mm_min_epu32(Load(s + i + 12), top));
      Store(d + i, _mm_packus_epi16(a, b));
    }
    for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] > 255u ? 255u : s[i]);
  });
}

int ConvertRowsReal32ToUint8(PixImg& dst, const PixImg& src) {
  const TypedConvertRowKernels& rows = TypedConvertRows();
  return EachRow<std::uint8_t, real32_t>(dst, src, [&rows](auto* d, const auto* s, std::int64_t n) {
    // max(y, 0) answers 0 for a NaN y, min(., 255) caps, truncation ends it.
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    const auto four = [&](std::int64_t at) {
      const __m128 y = _mm_add_ps(_mm_loadu_ps(s + at), half);
      return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(y, zero), top));
    };
    std::int64_t i = rows.r32_to_u8(d, s, n);
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_packs_epi32(four(i), four(i + 4));
      const __m128i b = _mm_packs_epi32(four(i + 8), four(i + 12));
      Store(d + i, _mm_packus_epi16(a, b));
    }
    for (; i + 4 <= n; i += 4) StoreFourBytes(d + i, four(i));
    for (; i < n; ++i) d[i] = RealToByte(s[i]);
  });
}

int ConvertRowsReal64ToUint8(PixImg& dst, const PixImg& src) {
  return EachRow<std::uint8_t, real64_t>(dst, src, [](auto* d, const auto* s, std::int64_t n) {
    const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    const auto four = [&](std::int64_t at) {
      const __m128d y0 = _mm_add_pd(_mm_loadu_pd(s + at), half);
      const __m128d y1 = _mm_add_pd(_mm_loadu_pd(s + at + 2), half);
      const __m128i q0 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(y0, zero), top));
      const __m128i q1 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(y1, zero), top));
      return _mm_unpacklo_epi64(q0, q1);
    };
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) StoreFourBytes(d + i, four(i));
    for (; i < n; ++i) d[i] = RealToByte(s[i]);
  });
}

int CopyRowsKernel32(PixImg& dst, const PixImg& src) { return CopyImageRows32(dst, src); }

int ConvertDepthRows8(PixImg& dst, const PixImg& src) {
  const int from = src.channels, to = dst.channels;
  if (from == to) return CopyRowsKernel8(dst, src);
  if (from == 1) {
    return EachRow<std::uint8_t, std::uint8_t>(dst, src, [to](auto* d, const auto* s,
                                                              std::int64_t n) {
      for (std::int64_t x = 0; x < n / to; ++x)
        for (int c = 0; c < to; ++c) d[x * to + c] = s[x];
    });
  }
  if (to != 1) return piximg::CONTRACT_VIOLATION;
  // The channels of a pixel are consecutive samples of the unfolded row: its
  // area shrink by the channel count is the rounded mean.
  PixImg row{};
  UnfoldChannelsView(row, src);
  return ShrinkColumnsArea8(dst, row);
}

namespace piximg {

#define CONVERT_INSTANCE(TD, TS, DT, ST, KERNEL)                                    \
  template <>                                                                       \
  MinResult Convert<TD, TS>(PixImg & dst, const PixImg& src) {                      \
    return ConvertChecked(dst, src, DT, ST, true, KERNEL);                          \
  }

CONVERT_INSTANCE(std::uint32_t, std::uint8_t, TYP_UINT32, TYP_UINT8, ConvertRowsUint8ToUint32)
CONVERT_INSTANCE(std::int16_t, std::uint8_t, TYP_INT16, TYP_UINT8, ConvertRowsUint8ToInt16)
CONVERT_INSTANCE(real32_t, std::uint8_t, TYP_REAL32, TYP_UINT8, ConvertRowsUint8ToReal32)
CONVERT_INSTANCE(real64_t, std::uint8_t, TYP_REAL64, TYP_UINT8, ConvertRowsUint8ToReal64)
CONVERT_INSTANCE(std::uint8_t, std::uint16_t, TYP_UINT8, TYP_UINT16, ConvertRowsUint16ToUint8)
CONVERT_INSTANCE(std::int32_t, std::uint16_t, TYP_INT32, TYP_UINT16, ConvertRowsUint16ToInt32)
CONVERT_INSTANCE(real32_t, std::uint16_t, TYP_REAL32, TYP_UINT16, ConvertRowsUint16ToReal32)
CONVERT_INSTANCE(std::uint8_t, std::int16_t, TYP_UINT8, TYP_INT16, ConvertRowsInt16ToUint8)
CONVERT_INSTANCE(std::uint8_t, std::uint32_t, TYP_UINT8, TYP_UINT32, ConvertRowsUint32ToUint8)
CONVERT_INSTANCE(std::uint8_t, real32_t, TYP_UINT8, TYP_REAL32, ConvertRowsReal32ToUint8)
CONVERT_INSTANCE(real32_t, real32_t, TYP_REAL32, TYP_REAL32, CopyRowsKernel32)
CONVERT_INSTANCE(std::uint8_t, real64_t, TYP_UINT8, TYP_REAL64, ConvertRowsReal64ToUint8)
#undef CONVERT_INSTANCE

template <>
MinResult ConvertDepth<std::uint8_t, std::uint8_t>(PixImg& dst, const PixImg& src) {
  return ConvertChecked(dst, src, TYP_UINT8, TYP_UINT8, false, ConvertDepthRows8);
}

}  // namespace piximg

const TypedConvertRowKernels& TypedConvertRows() {
  static constexpr TypedConvertRowKernels kSse{[](std::uint8_t*, const float*, std::int64_t) -> std::int64_t { return 0; }};
  static constexpr TypedConvertRowKernels kAvx2{ConvertRunReal32ToUint8};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
