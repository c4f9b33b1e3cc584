// Area downscaling of every averaged sample type. The 8-bit and
// single-precision images go to the scaler's vector shrink, whose results are
// these by definition; the other types take one generic pass per destination
// row: its source rows summed and rounded into a working row, whose column
// groups are then summed and rounded straight into the destination.

#include "piximg/downscale_area.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "piximg/copy.h"
#include "piximg/internal/scratch.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximg/scale/area_groups.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

constexpr std::size_t kInlineBytes = 8192;

// Sum type and rounding of each sample type.
template <typename T>
struct Mean;

template <typename T>
  requires(std::is_integral_v<T> && sizeof(T) <= 4)
struct Mean<T> {
  using Sum = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
  static Sum Of(T v) { return static_cast<Sum>(v); }
  static T Divide(Sum s, std::int64_t b) {
    const Sum count = static_cast<Sum>(b), half = static_cast<Sum>(b / 2);
    if constexpr (std::is_signed_v<T>) {
      return static_cast<T>(s >= 0 ? (s + half) / count : (s - half) / count);
    } else {
      return static_cast<T>((s + half) / count);
    }
  }
};

// The 64-bit integers keep single-precision sums; a quotient beyond the type
// saturates instead of converting out of range.
template <typename T>
  requires(std::is_integral_v<T> && sizeof(T) == 8)
struct Mean<T> {
  using Sum = float;
  static Sum Of(T v) { return static_cast<float>(v); }
  static T Divide(Sum s, std::int64_t b) {
    const float q = s / static_cast<float>(b);
    constexpr float kTop = std::is_signed_v<T> ? 9223372036854775808.0f : 18446744073709551616.0f;
    if (q >= kTop) return std::numeric_limits<T>::max();
    if constexpr (std::is_signed_v<T>) {
      if (q <= -9223372036854775808.0f) return std::numeric_limits<T>::min();
    } else {
      if (q <= 0.0f) return 0;
    }
    return static_cast<T>(q);
  }
};

template <typename T>
  requires std::is_floating_point_v<T>
struct Mean<T> {
  using Sum = T;
  static Sum Of(T v) { return v; }
  static T Divide(Sum s, std::int64_t b) { return s / static_cast<T>(b); }
};

// The mean of b samples starting at s, `step` samples apart: the first sample
// of an odd group, else zero, then pairs.
template <typename T, typename B>
inline T GroupMean(const T* s, B b, std::int64_t step) {
  using M = Mean<T>;
  typename M::Sum sum{};
  std::int64_t k = 0;
  if (b % 2 == 1) {
    sum = M::Of(s[0]);
    k = 1;
  }
  for (; k < b; k += 2) sum = (sum + M::Of(s[k * step])) + M::Of(s[(k + 1) * step]);
  return M::Divide(sum, static_cast<std::int64_t>(b));
}

// (a + b + c) / 3 rounded to nearest, exact for every value of the type.
template <typename T>
T MeanOfThree(T a, T b, T c) {
  if constexpr (std::is_floating_point_v<T>) {
    return ((a + b) + c) / T(3);
  } else if constexpr (sizeof(T) < 8) {
    using S = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
    const S s = static_cast<S>(a) + static_cast<S>(b) + static_cast<S>(c);
    if constexpr (std::is_signed_v<T>) return static_cast<T>(s >= 0 ? (s + 1) / 3 : (s - 1) / 3);
    else return static_cast<T>((s + 1) / 3);
  } else {
    // Quotients and remainders apart (a remainder takes its sample's sign),
    // so that no sum leaves the type.
    const T q = a / 3 + b / 3 + c / 3;
    const int r = static_cast<int>(a % 3) + static_cast<int>(b % 3) + static_cast<int>(c % 3);
    return static_cast<T>(q + static_cast<T>(r >= 0 ? (r + 1) / 3 : (r - 1) / 3));
  }
}

template <typename T>
T* Row(const PixImg& img, std::int64_t y) {
  return reinterpret_cast<T*>(RowPtr(img, y));
}

// dst no larger than src in either axis, neither empty.
template <typename T>
int Downscale(PixImg& dst, const PixImg& src) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return ShrinkImageArea8(dst, src);
  } else if constexpr (std::is_same_v<T, real32_t>) {
    return ShrinkImageAreaReal32(dst, src);
  } else {
    using M = Mean<T>;
    const bool same_width = dst.width == src.width;
    const bool same_height = dst.height == src.height;
    if (same_width && same_height) return CopyImageRowsBySampleSize(dst, src);
    const int channels = src.channels;
    const std::int64_t n = static_cast<std::int64_t>(src.width) * channels;
    const std::int64_t hs = src.height, hd = dst.height;
    const bool whole_factor = src.width % dst.width == 0;

    ScratchLayout layout;
    const std::uint64_t at_sum = layout.Add(hs > hd ? sizeof(typename M::Sum) * n : 0);
    const std::uint64_t at_row = layout.Add(!same_width && hs > hd ? sizeof(T) * n : 0);
    const std::uint64_t groups = !same_width && !whole_factor ? 4ull * dst.width : 0;
    const std::uint64_t at_first = layout.Add(groups);
    const std::uint64_t at_count = layout.Add(groups);
    Scratch<kInlineBytes> scratch;
    if (!scratch.Reserve(layout)) return MR_NO_MEMORY;
    auto* sum = scratch.At<typename M::Sum>(at_sum);
    std::int32_t* first = scratch.At<std::int32_t>(at_first);
    std::int32_t* count = scratch.At<std::int32_t>(at_count);
    const std::int64_t factor = whole_factor ? src.width / dst.width : 0;
    if (!same_width && !whole_factor) AreaGroups(first, count, src.width, dst.width);
    const bool by_three = channels == 1 && factor == 3;

    std::int64_t y = 0;
    for (int j = 0; j < dst.height; ++j) {
      const std::int64_t m = same_height ? 1 : AreaGroupSize(y, hs, hd);
      T* out = Row<T>(dst, j);
      const T* mean = Row<T>(src, y);
      if (m > 1) {
        T* target = same_width ? out : scratch.At<T>(at_row);
        std::int64_t r = y;
        if (m % 2 == 1) {
          const T* in = Row<T>(src, r++);
          for (std::int64_t i = 0; i < n; ++i) sum[i] = M::Of(in[i]);
        } else {
          for (std::int64_t i = 0; i < n; ++i) sum[i] = typename M::Sum{};
        }
        for (; r < y + m; r += 2) {
          const T* a = Row<T>(src, r);
          const T* b = Row<T>(src, r + 1);
          for (std::int64_t i = 0; i < n; ++i) sum[i] = (sum[i] + M::Of(a[i])) + M::Of(b[i]);
        }
        // Pairs of rows, the commonest group, divide by a constant.
        const auto divide = [&](auto rows) {
          for (std::int64_t i = 0; i < n; ++i) target[i] = M::Divide(sum[i], rows);
        };
        if (m == 2) divide(std::integral_constant<std::int64_t, 2>{});
        else divide(m);
        mean = target;
      }
      if (same_width) {
        if (mean != out) std::memmove(out, mean, sizeof(T) * static_cast<std::size_t>(n));
      } else if (by_three) {
        for (std::int64_t x = 0; x < dst.width; ++x)
          out[x] = MeanOfThree(mean[3 * x], mean[3 * x + 1], mean[3 * x + 2]);
      } else {
        // Forwards: a row laid over its own source only overwrites samples read.
        const auto by_factor = [&](auto b) {
          for (std::int64_t x = 0; x < dst.width; ++x)
            for (int c = 0; c < channels; ++c)
              out[x * channels + c] = GroupMean(mean + (x * b) * channels + c, b, channels);
        };
        if (factor == 2) {
          by_factor(std::integral_constant<std::int64_t, 2>{});
        } else if (factor > 0) {
          by_factor(factor);
        } else {
          for (std::int64_t x = 0; x < dst.width; ++x)
            for (int c = 0; c < channels; ++c)
              out[x * channels + c] = GroupMean(mean + first[x] * channels + c, count[x], channels);
        }
      }
      y += m;
    }
    return 0;
  }
}

template <typename T>
bool SameFormat(const PixImg& dst, const PixImg& src) {
  return dst.scalar_type == kPixTypeOf<T> && src.scalar_type == kPixTypeOf<T> &&
         dst.channels == src.channels;
}

}  // namespace

template <typename T>
int DownscaleImageByArea(PixImg* dst, const PixImg* src) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (dst->width > src->width || dst->height > src->height) return MR_BAD_ARGS;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst) < 0 ||
      piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) < 0 || !SameFormat<T>(*dst, *src))
    return MR_BAD_ARGS;
  if (dst->width == 0 || dst->height == 0) return 0;
  return Downscale<T>(*dst, *src);
}

template <typename T>
int DownscaleRowsByArea(PixImg* dst, const PixImg* src) {
  if (dst == nullptr || src == nullptr || !SameFormat<T>(*dst, *src)) return MR_BAD_ARGS;
  if (dst->width == 0 || dst->height == 0) return 0;
  if (src->width == 0 || src->height == 0 || dst->width != src->width ||
      dst->height > src->height)
    return MR_BAD_ARGS;
  if (src->p_zero_line == nullptr) return MR_BAD_ARGS;
  if (dst->p_zero_line == nullptr) return MR_INTERNAL_ERROR;
  return Downscale<T>(*dst, *src);
}

template <typename T>
int AverageTileRows(PixImg* dst, const PixImg* src) {
  static_assert(std::is_integral_v<T> && sizeof(T) >= 2, "the wide integer members only");
  return DownscaleRowsByArea<T>(dst, src);
}

template <typename T>
int DownscaleColumnsByArea(PixImg* dst, const PixImg* src) {
  if (dst == nullptr || src == nullptr || !SameFormat<T>(*dst, *src)) return MR_BAD_ARGS;
  if (dst->height != src->height || dst->width > src->width) return MR_BAD_ARGS;
  if (dst->width == 0 || dst->height == 0) return 0;
  return Downscale<T>(*dst, *src);
}

#define DOWNSCALE_INSTANCES(T)                                  \
  template int DownscaleImageByArea<T>(PixImg*, const PixImg*); \
  template int DownscaleRowsByArea<T>(PixImg*, const PixImg*);  \
  template int DownscaleColumnsByArea<T>(PixImg*, const PixImg*);
DOWNSCALE_INSTANCES(std::uint8_t)
DOWNSCALE_INSTANCES(std::uint16_t)
DOWNSCALE_INSTANCES(std::uint32_t)
DOWNSCALE_INSTANCES(std::uint64_t)
DOWNSCALE_INSTANCES(std::int8_t)
DOWNSCALE_INSTANCES(std::int16_t)
DOWNSCALE_INSTANCES(std::int32_t)
DOWNSCALE_INSTANCES(std::int64_t)
DOWNSCALE_INSTANCES(real32_t)
DOWNSCALE_INSTANCES(real64_t)
#undef DOWNSCALE_INSTANCES

template int AverageTileRows<std::uint16_t>(PixImg*, const PixImg*);
template int AverageTileRows<std::uint32_t>(PixImg*, const PixImg*);
template int AverageTileRows<std::uint64_t>(PixImg*, const PixImg*);
template int AverageTileRows<std::int16_t>(PixImg*, const PixImg*);
template int AverageTileRows<std::int32_t>(PixImg*, const PixImg*);
template int AverageTileRows<std::int64_t>(PixImg*, const PixImg*);
