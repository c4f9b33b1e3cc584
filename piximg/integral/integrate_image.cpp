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

#include <cstddef>
#include <cstdint>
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

template <typename D, typename S>
void Both(const PixImg& dst, const PixImg& src, std::int64_t n) {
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
      for (std::int64_t j = 0; j < n; ++j) v[j] = v[j] + static_cast<D>(in[j]);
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
