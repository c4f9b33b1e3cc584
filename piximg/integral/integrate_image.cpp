// IntegrateImage: one template frame over (destination, source) sample
// types serves every computed pair.
//
// Integer sums are formed in the destination's unsigned type, so they wrap
// modulo 2^bits without signed overflow; the bits are stored as they are.
// DO_BOTH runs in one sweep: for integer destinations the row's running sum
// of the source is added to the sums of the row above, which modular
// arithmetic makes equal to the column sums followed by the row sums; for
// real destinations the column sums are kept in a row of the destination type
// and summed along the row from there, so every addition happens in the order
// of the two-pass definition and rounds alike. Each row is read before the
// same positions are written, so integration in place gives the values a
// separate destination receives.

#include "piximg/integral.h"

#include <smmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "piximg/record.h"

namespace {

// The type sums are formed in: the destination's unsigned type for integers.
template <typename D>
using Sum = typename std::conditional_t<std::is_integral_v<D>, std::make_unsigned<D>,
                                        std::type_identity<D>>::type;

// A source sample entered into the destination type (as its sum type).
template <typename D, typename S>
inline Sum<D> Enter(S s) {
  return static_cast<Sum<D>>(static_cast<D>(s));
}

template <typename D>
inline Sum<D> Add(Sum<D> a, Sum<D> b) {
  return static_cast<Sum<D>>(a + b);
}

template <typename T>
inline T* Row(const PixImg& img, int r) {
  return reinterpret_cast<T*>(img.p_zero_line + static_cast<std::int64_t>(r) * img.stride);
}

template <typename D, typename S>
void Vertical(const PixImg& dst, const PixImg& src, std::int64_t n) {
  for (int r = 0; r < src.height; ++r) {
    const S* in = Row<const S>(src, r);
    D* out = Row<D>(dst, r);
    if (r == 0) {
      for (std::int64_t j = 0; j < n; ++j) out[j] = static_cast<D>(Add<D>(Sum<D>{0}, Enter<D>(in[j])));
    } else {
      const D* above = Row<const D>(dst, r - 1);
      for (std::int64_t j = 0; j < n; ++j)
        out[j] = static_cast<D>(Add<D>(static_cast<Sum<D>>(above[j]), Enter<D>(in[j])));
    }
  }
}

// Running sums along one row, kC channels (0: any count, sums in `sums`).
// `Take(j)` gives sample j of the row entered into the sum type; `Base(j)`
// what is added to sum j before it is stored (0 for a plain row sum).
template <typename D, int kC, typename Take, typename Base>
inline void RowSums(D* out, std::int64_t width, int channels, Sum<D>* sums, Take take, Base base) {
  if constexpr (kC > 0) {
    Sum<D> s[kC] = {};
    for (std::int64_t x = 0; x < width; ++x)
      for (int c = 0; c < kC; ++c) {
        const std::int64_t j = x * kC + c;
        s[c] = Add<D>(s[c], take(j));
        out[j] = static_cast<D>(base(j, s[c]));
      }
  } else {
    for (int c = 0; c < channels; ++c) sums[c] = Sum<D>{0};
    for (std::int64_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const std::int64_t j = x * channels + c;
        sums[c] = Add<D>(sums[c], take(j));
        out[j] = static_cast<D>(base(j, sums[c]));
      }
  }
}

template <typename D, typename Take, typename Base>
void RowSumsAnyChannels(D* out, std::int64_t width, int channels, Sum<D>* sums, Take take, Base base) {
  switch (channels) {
    case 1: return RowSums<D, 1>(out, width, channels, sums, take, base);
    case 2: return RowSums<D, 2>(out, width, channels, sums, take, base);
    case 3: return RowSums<D, 3>(out, width, channels, sums, take, base);
    case 4: return RowSums<D, 4>(out, width, channels, sums, take, base);
    case 8: return RowSums<D, 8>(out, width, channels, sums, take, base);
    default: return RowSums<D, 0>(out, width, channels, sums, take, base);
  }
}

template <typename D, typename S>
void Horizontal(const PixImg& dst, const PixImg& src) {
  std::vector<Sum<D>> sums(static_cast<std::size_t>(src.channels));
  for (int r = 0; r < src.height; ++r) {
    const S* in = Row<const S>(src, r);
    RowSumsAnyChannels<D>(
        Row<D>(dst, r), src.width, src.channels, sums.data(),
        [in](std::int64_t j) { return Enter<D>(in[j]); },
        [](std::int64_t, Sum<D> s) { return s; });
  }
}

// DO_BOTH of one-channel 8-bit samples into 32-bit sums, 16 samples at a
// time: the row's running sums by shifted additions inside each vector of
// four, carried from vector to vector, plus the sums of the row above.
// Source and destination never share memory here (their types differ).
template <typename D>
void BothBytesTo32(const PixImg& dst, const PixImg& src) {
  const std::int64_t w = src.width;
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < src.height; ++r) {
    const std::uint8_t* in = Row<const std::uint8_t>(src, r);
    const D* above = r > 0 ? Row<const D>(dst, r - 1) : nullptr;
    D* out = Row<D>(dst, r);
    __m128i carry = zero;
    std::int64_t x = 0;
    for (; x + 16 <= w; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
      __m128i v[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                      _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
      for (int k = 0; k < 4; ++k) {
        __m128i t = _mm_add_epi32(v[k], _mm_slli_si128(v[k], 4));
        t = _mm_add_epi32(t, _mm_slli_si128(t, 8));
        t = _mm_add_epi32(t, carry);
        carry = _mm_shuffle_epi32(t, 0xFF);
        if (above != nullptr)
          t = _mm_add_epi32(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x + 4 * k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * k), t);
      }
    }
    std::uint32_t s = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
    for (; x < w; ++x) {
      s += in[x];
      out[x] = static_cast<D>(above != nullptr ? static_cast<std::uint32_t>(above[x]) + s : s);
    }
  }
}

// out = up + in, the samples entered into D; 8-bit samples four at a time.
template <typename D, typename S>
inline void AddColumn(D* out, const D* up, const S* in, std::int64_t w) {
  std::int64_t x = 0;
  if constexpr (std::is_same_v<S, std::uint8_t>) {
    for (; x + 4 <= w; x += 4) {
      std::int32_t four;
      std::memcpy(&four, in + x, 4);
      const __m128i wide = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
      if constexpr (std::is_same_v<D, float>) {
        _mm_storeu_ps(out + x, _mm_add_ps(_mm_loadu_ps(up + x), _mm_cvtepi32_ps(wide)));
      } else {
        _mm_storeu_pd(out + x, _mm_add_pd(_mm_loadu_pd(up + x), _mm_cvtepi32_pd(wide)));
        _mm_storeu_pd(out + x + 2, _mm_add_pd(_mm_loadu_pd(up + x + 2),
                                              _mm_cvtepi32_pd(_mm_srli_si128(wide, 8))));
      }
    }
  }
  for (; x < w; ++x) out[x] = up[x] + static_cast<D>(in[x]);
}

// DO_BOTH of one-channel images into real sums, four rows at a time: their
// column sums first, row after row, then the four rows' running sums side
// by side, so that four independent chains of additions share the time of
// one (each chain still adds strictly from left to right).
template <typename D, typename S>
void BothRealOneChannel(const PixImg& dst, const PixImg& src) {
  const std::int64_t w = src.width;
  std::vector<D> columns(static_cast<std::size_t>(5 * w), D{0});
  D* previous = columns.data();  // the column sums of the row above
  for (int r0 = 0; r0 < src.height; r0 += 4) {
    const int rows = src.height - r0 < 4 ? src.height - r0 : 4;
    D* v[4];
    for (int i = 0; i < rows; ++i) {
      v[i] = columns.data() + (i + 1) * w;
      const D* up = i == 0 ? previous : v[i - 1];
      const S* in = Row<const S>(src, r0 + i);
      AddColumn<D, S>(v[i], up, in, w);
    }
    if (rows == 4) {
      D* o0 = Row<D>(dst, r0);
      D* o1 = Row<D>(dst, r0 + 1);
      D* o2 = Row<D>(dst, r0 + 2);
      D* o3 = Row<D>(dst, r0 + 3);
      D s0{0}, s1{0}, s2{0}, s3{0};
      for (std::int64_t x = 0; x < w; ++x) {
        s0 = s0 + v[0][x];
        s1 = s1 + v[1][x];
        s2 = s2 + v[2][x];
        s3 = s3 + v[3][x];
        o0[x] = s0;
        o1[x] = s1;
        o2[x] = s2;
        o3[x] = s3;
      }
    } else {
      for (int i = 0; i < rows; ++i) {
        D* o = Row<D>(dst, r0 + i);
        D s{0};
        for (std::int64_t x = 0; x < w; ++x) o[x] = s = s + v[i][x];
      }
    }
    // The last row's column sums move to the front for the next group.
    const D* last = v[rows - 1];
    for (std::int64_t x = 0; x < w; ++x) previous[x] = last[x];
  }
}

// The running sums of one row of three-channel pixels, a pixel per vector
// step: lanes 0-2 hold the three channels' sums (lane 3 is spare, and the
// store of each pixel's spare lane is overwritten by the next pixel). `next`
// gives the three new samples of pixel x in lanes 0-2, `finish` what is
// stored for them.
template <typename V, typename Next, typename Finish, typename Store, typename Tail>
inline void ThreeChannelRow(std::int64_t width, V sums, Next next, Finish finish, Store store,
                            Tail tail) {
  std::int64_t x = 0;
  for (; x + 1 < width; ++x) {
    sums = next(sums, x);
    store(x, finish(sums, x));
  }
  if (width > 0) tail(sums, width - 1);
}

// DO_BOTH of three-channel 8-bit samples into 32-bit sums.
template <typename D>
void BothBytesTo32ThreeChannels(const PixImg& dst, const PixImg& src) {
  const std::int64_t w = src.width;
  for (int r = 0; r < src.height; ++r) {
    const std::uint8_t* in = Row<const std::uint8_t>(src, r);
    const D* above = r > 0 ? Row<const D>(dst, r - 1) : nullptr;
    D* out = Row<D>(dst, r);
    ThreeChannelRow(
        w, _mm_setzero_si128(),
        [in](__m128i sums, std::int64_t x) {
          std::int32_t four;
          std::memcpy(&four, in + 3 * x, 4);  // the next pixel's first byte is spare
          return _mm_add_epi32(sums, _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
        },
        [above](__m128i sums, std::int64_t x) {
          return above == nullptr
                     ? sums
                     : _mm_add_epi32(sums, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + 3 * x)));
        },
        [out](std::int64_t x, __m128i v) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), v);
        },
        [in, above, out](__m128i sums, std::int64_t x) {
          std::uint32_t s[4];
          _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sums);
          for (int c = 0; c < 3; ++c) {
            const std::int64_t j = 3 * x + c;
            const std::uint32_t v = s[c] + in[j];
            out[j] = static_cast<D>(above != nullptr ? static_cast<std::uint32_t>(above[j]) + v : v);
          }
        });
  }
}

// The row sums of three-channel column sums (real32), in place of the
// generic loop: each channel still adds from left to right.
inline void RowSumsThreeChannelsReal32(float* out, const float* v, std::int64_t w) {
  ThreeChannelRow(
      w, _mm_setzero_ps(),
      [v](__m128 sums, std::int64_t x) { return _mm_add_ps(sums, _mm_loadu_ps(v + 3 * x)); },
      [](__m128 sums, std::int64_t) { return sums; },
      [out](std::int64_t x, __m128 s) { _mm_storeu_ps(out + 3 * x, s); },
      [v, out](__m128 sums, std::int64_t x) {
        float s[4];
        _mm_storeu_ps(s, sums);
        for (int c = 0; c < 3; ++c) out[3 * x + c] = s[c] + v[3 * x + c];
      });
}

template <typename D, typename S>
void Both(const PixImg& dst, const PixImg& src, std::int64_t n) {
  if constexpr (std::is_integral_v<D> && sizeof(D) == 4 && std::is_same_v<S, std::uint8_t>) {
    if (src.channels == 1) return BothBytesTo32<D>(dst, src);
    if (src.channels == 3) return BothBytesTo32ThreeChannels<D>(dst, src);
  }
  if constexpr (std::is_floating_point_v<D>) {
    if (src.channels == 1) return BothRealOneChannel<D, S>(dst, src);
  }
  std::vector<Sum<D>> sums(static_cast<std::size_t>(src.channels));
  if constexpr (std::is_integral_v<D>) {
    for (int r = 0; r < src.height; ++r) {
      const S* in = Row<const S>(src, r);
      const D* above = r > 0 ? Row<const D>(dst, r - 1) : nullptr;
      const auto take = [in](std::int64_t j) { return Enter<D>(in[j]); };
      if (above == nullptr)
        RowSumsAnyChannels<D>(Row<D>(dst, r), src.width, src.channels, sums.data(), take,
                              [](std::int64_t, Sum<D> s) { return s; });
      else
        RowSumsAnyChannels<D>(Row<D>(dst, r), src.width, src.channels, sums.data(), take,
                              [above](std::int64_t j, Sum<D> s) {
                                return Add<D>(static_cast<Sum<D>>(above[j]), s);
                              });
    }
  } else {
    std::vector<D> column(static_cast<std::size_t>(n), D{0});
    D* v = column.data();
    for (int r = 0; r < src.height; ++r) {
      const S* in = Row<const S>(src, r);
      AddColumn<D, S>(v, v, in, n);
      if constexpr (std::is_same_v<D, float>) {
        if (src.channels == 3) {
          RowSumsThreeChannelsReal32(Row<D>(dst, r), v, src.width);
          continue;
        }
      }
      RowSumsAnyChannels<D>(Row<D>(dst, r), src.width, src.channels, sums.data(),
                            [v](std::int64_t j) { return v[j]; },
                            [](std::int64_t, Sum<D> s) { return s; });
    }
  }
}

template <typename D, typename S>
int Integrate(const PixImg& dst, const PixImg& src, DirectionOption direction) {
  const std::int64_t n = static_cast<std::int64_t>(src.width) * src.channels;
  if (direction == DO_VERTICAL) Vertical<D, S>(dst, src, n);
  else if (direction == DO_HORIZONTAL) Horizontal<D, S>(dst, src);
  else Both<D, S>(dst, src, n);
  return 0;
}

// A destination at least as wide, of the same class or real; or an integer
// source into a strictly wider destination.
constexpr bool PairAccepted(int dst_type, int src_type) {
  const int dc = ClassOfPixType(dst_type), sc = ClassOfPixType(src_type);
  const int dw = LogBitSizeOfPixType(dst_type), sw = LogBitSizeOfPixType(src_type);
  constexpr int kReal = 2;
  return ((dc == sc || dc == kReal) && dw >= sw) || (sc != kReal && dw > sw);
}

template <typename D, typename S>
int IntegrateIfAccepted(const PixImg& dst, const PixImg& src, DirectionOption direction) {
  if constexpr (PairAccepted(kPixTypeOf<D>, kPixTypeOf<S>))
    return Integrate<D, S>(dst, src, direction);
  else
    return MR_BAD_ARGS;  // refused by the entry before
}

// The accepted pairs by type code; the others never reach here.
template <typename D>
int BySource(const PixImg& dst, const PixImg& src, DirectionOption direction) {
  switch (src.scalar_type) {
    case TYP_UINT8: return IntegrateIfAccepted<D, std::uint8_t>(dst, src, direction);
    case TYP_UINT16: return IntegrateIfAccepted<D, std::uint16_t>(dst, src, direction);
    case TYP_UINT32: return IntegrateIfAccepted<D, std::uint32_t>(dst, src, direction);
    case TYP_UINT64: return IntegrateIfAccepted<D, std::uint64_t>(dst, src, direction);
    case TYP_INT8: return IntegrateIfAccepted<D, std::int8_t>(dst, src, direction);
    case TYP_INT16: return IntegrateIfAccepted<D, std::int16_t>(dst, src, direction);
    case TYP_INT32: return IntegrateIfAccepted<D, std::int32_t>(dst, src, direction);
    case TYP_INT64: return IntegrateIfAccepted<D, std::int64_t>(dst, src, direction);
    case TYP_REAL32: return IntegrateIfAccepted<D, float>(dst, src, direction);
    default: return IntegrateIfAccepted<D, double>(dst, src, direction);
  }
}

int ByDestination(const PixImg& dst, const PixImg& src, DirectionOption direction) {
  switch (dst.scalar_type) {
    case TYP_UINT8: return BySource<std::uint8_t>(dst, src, direction);
    case TYP_UINT16: return BySource<std::uint16_t>(dst, src, direction);
    case TYP_UINT32: return BySource<std::uint32_t>(dst, src, direction);
    case TYP_UINT64: return BySource<std::uint64_t>(dst, src, direction);
    case TYP_INT8: return BySource<std::int8_t>(dst, src, direction);
    case TYP_INT16: return BySource<std::int16_t>(dst, src, direction);
    case TYP_INT32: return BySource<std::int32_t>(dst, src, direction);
    case TYP_INT64: return BySource<std::int64_t>(dst, src, direction);
    case TYP_REAL32: return BySource<float>(dst, src, direction);
    default: return BySource<double>(dst, src, direction);
  }
}

}  // namespace

int IntegrateImage(PixImg* dst, const PixImg* src, DirectionOption direction) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (ClassOfPixType(dst->scalar_type) < 0 || ClassOfPixType(src->scalar_type) < 0)
    return MR_BAD_ARGS;
  if (!PairAccepted(dst->scalar_type, src->scalar_type)) return MR_BAD_ARGS;
  if (dst->scalar_type == TYP_UINT1 || dst->scalar_type == TYP_REAL16) return MR_NOT_IMPLEMENTED;
  if (src->scalar_type == TYP_UINT1 || src->scalar_type == TYP_REAL16) return MR_NOT_IMPLEMENTED;
  if (src->p_zero_line == nullptr || dst->p_zero_line == nullptr) return MR_BAD_ARGS;
  if (dst->width != src->width || dst->width <= 0) return MR_BAD_ARGS;
  if (dst->height != src->height || dst->height <= 0) return MR_BAD_ARGS;
  if (dst->channels != src->channels || dst->channels < 0) return MR_BAD_ARGS;
  if (direction != DO_VERTICAL && direction != DO_HORIZONTAL && direction != DO_BOTH)
    return MR_INTERNAL_ERROR;
  if (src->channels == 0) return MR_NO_ERRORS;
  // In place only as the very same image of one type: any other shared byte
  // would be read after it was written, or read as another type.
  const int relation = CheckImageOverlap(*dst, *src);
  if (relation < 0 || (relation == 0 && dst->scalar_type != src->scalar_type)) return MR_BAD_ARGS;
  return ByDestination(*dst, *src, direction);
}
