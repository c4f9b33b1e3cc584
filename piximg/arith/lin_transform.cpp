// Linear transform of sample values between typed images.

#include "piximg/lin_transform.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "piximg/arith/lin_transform_rows.h"
#include "piximg/convert.h"
#include "piximg/internal/kernel_table.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/internal/stream_steps.h"
#include "piximg/internal/with_typed_sample.h"
#include "piximg/lookup_table.h"
#include "piximg/record.h"

namespace {

// Types whose pairs are computed in single precision.
template <typename T>
inline constexpr bool kSingleType =
    std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int8_t> ||
    std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t> ||
    std::is_same_v<T, real32_t>;

template <typename TS, typename TD>
using Working = std::conditional_t<kSingleType<TS> && kSingleType<TD>, float, double>;

// The value stored for the transformed value s (working precision W).
template <typename TD, typename W>
TD StoreValue(W s) {
  if constexpr (std::is_floating_point_v<TD>) {
    return static_cast<TD>(s);
  } else {
    constexpr W lo = static_cast<W>(std::numeric_limits<TD>::min());
    // One above the maximum (for 64-bit types the maximum itself rounds up to it).
    constexpr W above = static_cast<W>(std::numeric_limits<TD>::max()) + W(1);
    const W r = s < 0 ? s - W(0.5) : s + W(0.5);
    if (r != r) {
      if constexpr (std::is_same_v<TD, std::int64_t>) return std::numeric_limits<TD>::max();
      return std::numeric_limits<TD>::min();
    }
    if (r >= above) return std::numeric_limits<TD>::max();
    if (r <= lo) return std::numeric_limits<TD>::min();
    return static_cast<TD>(r);
  }
}

template <typename TS, typename TD>
struct Transform {
  using W = Working<TS, TD>;
  W a, b;
  Transform(double a_in, double b_in) : a(static_cast<W>(a_in)), b(static_cast<W>(b_in)) {}
  TD operator()(TS x) const { return StoreValue<TD, W>(static_cast<W>(x) * a + b); }
};

// ---- vector loops --------------------------------------------------------------------

// Four source samples as floats (exact for the single-precision source types).
template <typename TS>
__m128 LoadAsFloat4(const TS* p) {
  if constexpr (std::is_same_v<TS, real32_t>) {
    return _mm_loadu_ps(p);
  } else {
    __m128i v;
    if constexpr (sizeof(TS) == 1) {
      std::int32_t word;
      std::memcpy(&word, p, 4);
      v = _mm_cvtsi32_si128(word);
      v = std::is_signed_v<TS> ? _mm_cvtepi8_epi32(v) : _mm_cvtepu8_epi32(v);
    } else {
      v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      v = std::is_signed_v<TS> ? _mm_cvtepi16_epi32(v) : _mm_cvtepu16_epi32(v);
    }
    return _mm_cvtepi32_ps(v);
  }
}

// Two source samples as doubles (exact for every type handled here).
template <typename TS>
__m128d LoadAsDouble2(const TS* p) {
  if constexpr (std::is_same_v<TS, real64_t>) {
    return _mm_loadu_pd(p);
  } else if constexpr (std::is_same_v<TS, real32_t>) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  } else if constexpr (std::is_same_v<TS, std::int32_t>) {
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  } else {
    return _mm_setr_pd(static_cast<double>(p[0]), static_cast<double>(p[1]));
  }
}

// Real destinations from sources that convert exactly in a vector lane.
template <typename TS, typename TD>
inline constexpr bool kHasVectorLoop =
    std::is_floating_point_v<TD> && (sizeof(TS) <= 2 || std::is_same_v<TS, std::int32_t> ||
                                     std::is_floating_point_v<TS>);

// Leading vector steps of a run into a real destination; returns the samples done.
template <typename TS, typename TD>
int VectorSteps(TD* out, const TS* in, int n, const Transform<TS, TD>& f) {
  int i = 0;
  if constexpr (std::is_same_v<Working<TS, TD>, float>) {
    static_assert(std::is_same_v<TD, real32_t>);
    const __m128 a = _mm_set1_ps(f.a), b = _mm_set1_ps(f.b);
    for (; i + 4 <= n; i += 4)
      _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(LoadAsFloat4(in + i), a), b));
  } else {
    const __m128d a = _mm_set1_pd(f.a), b = _mm_set1_pd(f.b);
    for (; i + 2 <= n; i += 2) {
      const __m128d s = _mm_add_pd(_mm_mul_pd(LoadAsDouble2(in + i), a), b);
      if constexpr (std::is_same_v<TD, real64_t>) {
        _mm_storeu_pd(out + i, s);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_castps_si128(_mm_cvtpd_ps(s)));
      }
    }
  }
  return i;
}

template <typename TS, typename TD>
int TypedRows(PixImg& dst, const PixImg& src, double a_in, double b_in) {
  const Transform<TS, TD> f(a_in, b_in);
  const std::int64_t per_row = SamplesPerRow(dst);
  // Vector loops read a group before writing it, but only disjoint rows use
  // them; in place runs one sample at a time.
  const bool vector = CheckImageOverlap(dst, src) == 1;
  for (int y = 0; y < dst.height; ++y) {
    TD* out = reinterpret_cast<TD*>(RowPtr(dst, y));
    const TS* in = reinterpret_cast<const TS*>(RowPtr(src, y));
    ForEachPiece(per_row, [&](std::int64_t offset, int n) {
      TD* o = out + offset;
      const TS* s = in + offset;
      int i = 0;
      if (vector) {
        if constexpr (kHasVectorLoop<TS, TD>) i = VectorSteps(o, s, n, f);
      }
      for (; i < n; ++i) o[i] = f(s[i]);
    });
  }
  return 0;
}

// uint8 to uint8 at full precision: whole vector steps of each row, the rest
// with the one-sample formula. In place every step reads its group before
// writing it.
int TransformBytes(PixImg& dst, const PixImg& src, double a_in, double b_in) {
  const Transform<std::uint8_t, std::uint8_t> f(a_in, b_in);
  const std::int64_t per_row = SamplesPerRow(dst);
  const LinTransformRowKernels& rows = LinTransformRows();
  // Large outputs go around the caches, except in place.
  const bool stream = IsLargeOutput(per_row, dst.height, 1) && CheckImageOverlap(dst, src) == 1;
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* out = RowPtr(dst, y);
    const std::uint8_t* in = RowPtr(src, y);
    std::int64_t i = rows.u8_to_u8(out, in, per_row, f.a, f.b, stream);
    for (; i < per_row; ++i) out[i] = f(in[i]);
  }
  return 0;
}

}  // namespace

template <typename TD>
int LinTransformViaTable(PixImg* dst, const PixImg* src, double a, double b) {
  const Transform<std::uint8_t, TD> f(a, b);
  TD values[256];
  for (int i = 0; i < 256; ++i) values[i] = f(static_cast<std::uint8_t>(i));
  PixImg table{};
  table.scalar_type = kPixTypeOf<TD>;
  table.height = 1;
  table.width = 256;
  table.channels = 1;
  table.stride = static_cast<std::int32_t>(sizeof values);
  table.p_zero_line = reinterpret_cast<std::uint8_t*>(values);
  const int rc = ApplyLookupTable(dst, src, &table);
  return rc < 0 ? rc : 0;
}

int LinTransformRowsUint8Fixed(PixImg* dst, const PixImg* src, int m, int t, int u) {
  const std::int64_t per_row = SamplesPerRow(*dst);
  const __m128i vm = _mm_set1_epi16(static_cast<short>(m));
  const __m128i vt = _mm_set1_epi16(static_cast<short>(t));
  const __m128i vu = _mm_set1_epi16(static_cast<short>(u));
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < dst->height; ++y) {
    std::uint8_t* out = RowPtr(*dst, y);
    const std::uint8_t* in = RowPtr(*src, y);
    std::int64_t i = 0;
    // m * x + floor(t * x / 65536) stays below 32768; the offset is added
    // with 16-bit saturation, which the packing then limits to 0..255.
    for (; i + 16 <= per_row; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i lo = _mm_unpacklo_epi8(x, zero), hi = _mm_unpackhi_epi8(x, zero);
      const __m128i slo =
          _mm_adds_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, vm), _mm_mulhi_epu16(lo, vt)), vu);
      const __m128i shi =
          _mm_adds_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, vm), _mm_mulhi_epu16(hi, vt)), vu);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(slo, shi));
    }
    for (; i < per_row; ++i) {
      const int v = m * in[i] + ((t * in[i]) >> 16) + u;
      out[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return 0;
}

int LinTransformFromUint8(PixImg* dst, const PixImg* src, PrecisionControl precision, double a,
                          double b) {
  if (dst->scalar_type == TYP_UINT8 && precision != PC_PRECISE) {
    const float f = static_cast<float>(a), g = static_cast<float>(b);
    const double offset = static_cast<double>(g) + 0.5;
    if (f >= 0.0f && f <= 128.0f && offset >= -32768.0 && offset <= 32767.0) {
      int m = static_cast<int>(f);
      int t = static_cast<int>(static_cast<double>((f - static_cast<float>(m)) * 65536.0f) + 0.5);
      if (t == 65536) {
        ++m;
        t = 0;
      }
      return LinTransformRowsUint8Fixed(dst, src, m, t, static_cast<int>(offset));
    }
  }
  // Bytes to bytes computed directly: the vector rows give the table's bytes
  // and outrun its look-up.
  if (dst->scalar_type == TYP_UINT8) return TransformBytes(*dst, *src, a, b);
  // Bytes to real32 with the scaled conversion's kernels: their vector
  // multiply-add gives the table's floats bit for bit and outruns a look-up.
  if (dst->scalar_type == TYP_REAL32)
    return ConvertScaledU8ToR32(*dst, *src, static_cast<float>(a), static_cast<float>(b));
  const std::int64_t samples = SamplesPerRow(*src) * src->height;
  if (samples > 256) {
    return piximg::WithTypedSample(dst->scalar_type, MR_NOT_IMPLEMENTED, [&](auto d) {
      return LinTransformViaTable<decltype(d)>(dst, src, a, b);
    });
  }
  return piximg::WithTypedSample(dst->scalar_type, MR_NOT_IMPLEMENTED, [&](auto d) {
    return TypedRows<std::uint8_t, decltype(d)>(*dst, *src, a, b);
  });
}

int LinTransformImage(PixImg* dst, const PixImg* src, double a, double b,
                      PrecisionControl precision) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (dst->scalar_type < 0) return dst->scalar_type;
  if (src->scalar_type < 0) return src->scalar_type;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (dst->width != src->width || dst->height != src->height || dst->channels != src->channels)
    return MR_BAD_ARGS;
  for (const int type : {dst->scalar_type, src->scalar_type})
    if (type == TYP_UINT1 || type == TYP_REAL16) return MR_NOT_IMPLEMENTED;
  const int overlap = CheckImageOverlap(*dst, *src);
  if (overlap < 0) return overlap;
  // In place, a wider destination sample would overwrite source samples not
  // yet read.
  if (overlap == 0 && ByteSizeOfPixType(dst->scalar_type) > ByteSizeOfPixType(src->scalar_type))
    return MR_BAD_ARGS;
  if (src->scalar_type > TYP_REAL64 || dst->scalar_type > TYP_REAL64) return MR_NOT_IMPLEMENTED;
  if (dst->width == 0 || dst->height == 0) return 0;

  if (src->scalar_type == TYP_UINT8) return LinTransformFromUint8(dst, src, precision, a, b);
  // real32 to bytes is the scaled conversion to bytes, to the bit: the same
  // single-precision product and sum, the same rounding and saturation.
  if (src->scalar_type == TYP_REAL32 && dst->scalar_type == TYP_UINT8)
    return ConvertScaledR32ToU8(*dst, *src, static_cast<float>(a), static_cast<float>(b));
  return piximg::WithTypedSample(src->scalar_type, MR_NOT_IMPLEMENTED, [&](auto s) {
    return piximg::WithTypedSample(dst->scalar_type, MR_NOT_IMPLEMENTED, [&](auto d) {
      return TypedRows<decltype(s), decltype(d)>(*dst, *src, a, b);
    });
  });
}

template int LinTransformViaTable<std::uint8_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::uint16_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::uint32_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::uint64_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::int8_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::int16_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::int32_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<std::int64_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<real32_t>(PixImg*, const PixImg*, double, double);
template int LinTransformViaTable<real64_t>(PixImg*, const PixImg*, double, double);

std::int64_t LinTransformRowU8ToU8Sse(std::uint8_t* out, const std::uint8_t* in, std::int64_t n,
                                      float a, float b, bool stream) {
  const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f);
  const __m128i byte = _mm_set1_epi32(0xFF);
  // Puts byte 4j + d at 4d + j.
  const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Byte j of every 32-bit lane becomes a 32-bit result; min limits from
  // above and lets a NaN through, whose truncation the unsigned packs
  // saturate to 0 like every negative value.
  const auto transform = [&](__m128i bytes, int j) {
    const __m128i x = _mm_and_si128(_mm_srli_epi32(bytes, 8 * j), byte);
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(x), va), vb);
    return _mm_cvttps_epi32(_mm_min_ps(top, _mm_add_ps(s, half)));
  };
  const auto step = [&](std::int64_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i low = _mm_packus_epi32(transform(bytes, 0), transform(bytes, 1));
    const __m128i high = _mm_packus_epi32(transform(bytes, 2), transform(bytes, 3));
    return _mm_shuffle_epi8(_mm_packus_epi16(low, high), order);
  };
  return StoreSteps16(out, n, stream, step);
}

const LinTransformRowKernels& LinTransformRows() {
  static constexpr LinTransformRowKernels kSse{LinTransformRowU8ToU8Sse};
  static constexpr LinTransformRowKernels kAvx2{LinTransformRowU8ToU8Avx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
