// Box filter, streamed row by row: a running sum per column gives the
// vertical means of one row at a time, and sums along that row (with its
// margins synthesised by the border option) give its horizontal means. Both
// passes use the divisor 2 wing + 1 and round to the sample type, so an
// integer result is the rounded horizontal mean of rounded vertical means.
//
// Integer sums are exact, so their order does not matter: the horizontal
// means come from prefix sums along the row. Floating-point sums are formed
// in one fixed order, the result itself: each window sum starts from 0 with
// the window's samples from its first to its last, and then slides, the
// incoming sample added before the outgoing one is subtracted. The slide along
// a row is a chain of dependent additions, so real rows are taken eight at a
// time and their chains interleaved.

#include "piximg/box_filter.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "piximg/border_index.h"
#include "piximg/copy.h"
#include "piximg/filter/box_rows.h"
#include "piximg/internal/block_bounds.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/internal/scratch.h"
#include "piximg/internal/with_typed_sample.h"
#include "piximg/record.h"
#include "piximg/transpose.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

// Wings below 2^30 keep 2 wing + 1 within 32 bits.
constexpr int kWingLimit = (1 << 30) - 1;

// The sums of one sample type: Small for the windows of wings up to
// kSmallWing (8-bit samples in 16 bits), Wide for any other. Integer sums are
// unsigned (signed samples are sign-extended and the sums read back signed),
// so that they may wrap.
template <typename T>
struct BoxSums {
  using Wide = std::conditional_t<std::is_floating_point_v<T>, T,
                                  std::conditional_t<(sizeof(T) <= 2), std::uint32_t, std::uint64_t>>;
  using Small = std::conditional_t<sizeof(T) == 1, std::uint16_t, Wide>;
  static constexpr int kSmallWing = sizeof(T) == 1 ? 127 : 0;
  // The largest magnitude of a sample of the 8- and 16-bit types.
  static constexpr std::int64_t kMagnitude =
      sizeof(T) > 2 || std::is_floating_point_v<T> ? INT64_MAX
      : std::is_signed_v<T>                        ? std::int64_t{1} << (8 * sizeof(T) - 1)
                                                   : (std::int64_t{1} << (8 * sizeof(T))) - 1;
  // The largest wing whose window sums, plus the rounding term, stay exact in
  // Wide: 255 (2 wing + 1) + wing < 2^32 for uint8, 128 (2 wing + 1) + wing
  // < 2^31 for int8, 65535 (2 wing + 1) < 2^32 for 16-bit samples. 64-bit
  // integer sums are exact while the true sums fit 64 bits.
  static constexpr int kMaxWing = std::is_same_v<T, std::uint8_t>  ? 8405023
                                  : std::is_same_v<T, std::int8_t> ? 8355967
                                  : sizeof(T) == 2 && !std::is_floating_point_v<T> ? 32767
                                                                                   : kWingLimit;
};

// A sample added to an integer sum: sign-extended into the unsigned width.
template <typename A, typename T>
inline A Widen(T v) {
  return static_cast<A>(v);
}

// sums[i] += add[i] - sub[i] (sub null: add only). Real sums add the whole
// incoming row before the outgoing one is subtracted.
template <typename T, typename A>
void Slide(A* sums, const T* add, const T* sub, std::int64_t n, const BoxRowKernels& k) {
  if constexpr (std::is_same_v<T, std::uint8_t> && std::is_same_v<A, std::uint16_t>) {
    k.slide_u8_u16(sums, add, sub, n);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    k.slide_u8_u32(sums, add, sub, n);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    k.slide_u16_u32(sums, add, sub, n);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    k.slide_i16_u32(sums, add, sub, n);
  } else if constexpr (std::is_same_v<T, real32_t>) {
    ForEachPiece(n, [&](std::int64_t at, int count) {
      VectorRows().add_rows_real32(sums + at, sums + at, add + at, count);
    });
    if (sub != nullptr) k.subtract_real32(sums, sub, n);
  } else if constexpr (std::is_floating_point_v<T>) {
    for (std::int64_t i = 0; i < n; ++i) sums[i] = sums[i] + add[i];
    if (sub != nullptr)
      for (std::int64_t i = 0; i < n; ++i) sums[i] = sums[i] - sub[i];
  } else if (sub == nullptr) {
    for (std::int64_t i = 0; i < n; ++i) sums[i] = static_cast<A>(sums[i] + Widen<A>(add[i]));
  } else {
    for (std::int64_t i = 0; i < n; ++i)
      sums[i] = static_cast<A>(sums[i] + Widen<A>(add[i]) - Widen<A>(sub[i]));
  }
}

// The rounded mean of an integer window sum s (read signed for signed
// samples), in unsigned arithmetic of the magnitude: no overflow is possible.
template <typename T, typename A>
inline T IntegerMean(A s, const BoxDivider& d) {
  const std::uint64_t w = static_cast<std::uint64_t>(d.wing), r = d.r;
  if constexpr (std::is_signed_v<T>) {
    const auto v = static_cast<std::make_signed_t<A>>(s);
    if (v < 0) {
      const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(v);
      return static_cast<T>(std::uint64_t{0} - (magnitude + w) / r);
    }
    return static_cast<T>((static_cast<std::uint64_t>(v) + w) / r);
  } else {
    return static_cast<T>((static_cast<std::uint64_t>(s) + w) / r);
  }
}

// out[i] = the mean of the window sum a[i] - b[i] (b null: a[i]).
template <typename T, typename A>
void Means(T* out, const A* a, const A* b, std::int64_t n, const BoxDivider& d,
           const BoxRowKernels& k) {
  if constexpr (std::is_same_v<T, std::uint8_t> && std::is_same_v<A, std::uint16_t>) {
    k.means_u16_u8(out, a, b, n, d);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    k.means_u32_u8(out, a, b, n, d);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    k.means_u32_u16(out, a, b, n, d);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    k.means_u32_i16(out, a, b, n, d);
  } else if constexpr (std::is_same_v<T, real32_t>) {
    ForEachPiece(n, [&](std::int64_t at, int count) {
      VectorRows().divide_row_by_scalar_real32(out + at, a + at, static_cast<real32_t>(d.r), count);
    });
  } else if constexpr (std::is_floating_point_v<T>) {
    for (std::int64_t i = 0; i < n; ++i) out[i] = a[i] / static_cast<T>(d.r);
  } else {
    for (std::int64_t i = 0; i < n; ++i)
      out[i] = IntegerMean<T, A>(static_cast<A>(a[i] - (b != nullptr ? b[i] : A{0})), d);
  }
}

template <typename T, typename A>
void PrefixSums(A* p, const T* v, std::int64_t n, std::int64_t c) {
  if constexpr (std::is_same_v<T, std::uint8_t> && std::is_same_v<A, std::uint16_t>) {
    PrefixSumsU8U16(p, v, n, c);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    PrefixSumsU8U32(p, v, n, c);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    PrefixSumsU16U32(p, v, n, c);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    PrefixSumsI16U32(p, v, n, c);
  } else {
    PrefixSumsByChannel(p, v, n, c);
  }
}

template <typename T>
class BoxFilter {
  using Sums = BoxSums<T>;
  using Wide = typename Sums::Wide;
  using Small = typename Sums::Small;
  static constexpr bool kReal = std::is_floating_point_v<T>;
  // Rows filtered together along x.
  static constexpr int kBlock = kReal ? 8 : 1;

 public:
  BoxFilter(PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption border,
            const T* border_pixel)
      : dst_(dst), src_(src), wx_(wing_x), wy_(wing_y), border_(border), pixel_(border_pixel),
        kernels_(BoxRows()) {}

  int Run() {
    const std::int64_t c = src_.channels;
    n_ = static_cast<std::int64_t>(src_.width) * c;
    // With BO_IGNORE the vertical pass also covers the columns the horizontal
    // window reaches outside the image.
    margin_ = border_ == BO_IGNORE ? wx_ * c : 0;
    padded_ = n_ + 2 * static_cast<std::int64_t>(wx_) * c;
    const std::int64_t vertical = n_ + 2 * margin_;
    const auto bytes = [](std::int64_t count, std::size_t size) {
      return static_cast<std::uint64_t>(count) * size;
    };
    ScratchLayout layout;
    const std::uint64_t rows_at = layout.Add(bytes(kBlock * padded_, sizeof(T)));
    const std::uint64_t sums_at = layout.Add(wy_ > 0 ? bytes(vertical, sizeof(Wide)) : 0);
    // Integer rows take prefix sums; real rows are transposed, eight at a
    // time, and their means come back transposed.
    const std::uint64_t along_at =
        layout.Add(wx_ > 0 ? bytes(kReal ? kBlock * (padded_ + n_) : padded_ + c, sizeof(Wide))
                           : 0);
    const bool fill = wx_ > 0 && border_ != BO_IGNORE;
    const std::uint64_t map_at = layout.Add(fill ? bytes(2 * std::int64_t{wx_}, sizeof(int)) : 0);
    const std::uint64_t border_at =
        layout.Add(border_ == BO_CONSTANT ? bytes(vertical, sizeof(T)) : 0);
    Scratch<16384> scratch;
    if (padded_ * static_cast<std::int64_t>(sizeof(T)) > INT_MAX || !scratch.Reserve(layout))
      return MR_NO_MEMORY;
    rows_ = scratch.At<T>(rows_at);
    sums_ = scratch.At<Wide>(sums_at);
    along_ = scratch.At<Wide>(along_at);
    column_map_ = scratch.At<int>(map_at);
    border_row_ = scratch.At<T>(border_at);
    if (border_ == BO_CONSTANT)
      for (std::int64_t i = 0; i < vertical; ++i) border_row_[i] = pixel_[i % c];
    if (fill) {
      for (int k = 0; k < wx_; ++k) {
        column_map_[k] = MapIndex(k - wx_, src_.width);
        column_map_[wx_ + k] = MapIndex(static_cast<std::int64_t>(src_.width) + k, src_.width);
      }
    }
    if (kReal && wx_ > 0)  // lanes of missing rows in the last block hold zeros
      std::memset(static_cast<void*>(along_), 0, static_cast<std::size_t>(padded_) * kBlock * sizeof(T));
    dy_ = MakeBoxDivider(wy_, Sums::kMagnitude);
    dx_ = MakeBoxDivider(wx_, Sums::kMagnitude);
    if (wy_ > 0) StartSums(vertical);
    for (int y0 = 0; y0 < src_.height; y0 += kBlock) {
      const int block = src_.height - y0 < kBlock ? src_.height - y0 : kBlock;
      for (int k = 0; k < block; ++k) VerticalRow(y0 + k, Row(k) + wx_ * c - margin_, vertical);
      if (wx_ == 0) {
        for (int k = 0; k < block; ++k)
          std::memcpy(RowPtr(dst_, y0 + k), Row(k), static_cast<std::size_t>(n_) * sizeof(T));
        continue;
      }
      if (fill)
        for (int k = 0; k < block; ++k) FillMargins(Row(k));
      Horizontal(y0, block);
    }
    return 0;
  }

 private:
  T* Row(int k) const { return rows_ + k * padded_; }

  // A one-channel header over working memory: rows of `pitch` samples.
  static PixImg Plain(T* data, int width, int height, std::int64_t pitch) {
    PixImg img{};
    img.scalar_type = kPixTypeOf<T>;
    img.width = width;
    img.height = height;
    img.channels = 1;
    img.stride = static_cast<std::int32_t>(pitch * static_cast<std::int64_t>(sizeof(T)));
    img.p_zero_line = reinterpret_cast<std::uint8_t*>(data);
    return img;
  }

  // Index of the row or column read for logical index y of an axis of h
  // entries; -1 for the constant border. BO_IGNORE reads y itself.
  std::int64_t MapIndex(std::int64_t y, int h) const {
    if (y >= 0 && y < h) return y;
    switch (border_) {
      case BO_REPEAT: return ClampBorderIndex(static_cast<int>(y), h);
      case BO_CYCLIC: return WrapBorderIndex(static_cast<int>(y), h);
      case BO_SYMMETRIC: return ReflectBorderIndex(static_cast<int>(y), h);
      case BO_CONSTANT: return -1;
      default: return y;
    }
  }

  // First sample of the (widened) source row of logical index y.
  const T* SourceRow(std::int64_t y) const {
    const std::int64_t r = MapIndex(y, src_.height);
    if (r < 0 && border_ == BO_CONSTANT) return border_row_;
    return reinterpret_cast<const T*>(RowPtr(src_, r)) - margin_;
  }

  bool SmallY() const { return wy_ <= Sums::kSmallWing; }
  bool SmallX() const { return wx_ <= Sums::kSmallWing; }

  void SlideSums(const T* add, const T* sub, std::int64_t n) {
    if (SmallY())
      Slide<T, Small>(reinterpret_cast<Small*>(sums_), add, sub, n, kernels_);
    else
      Slide<T, Wide>(sums_, add, sub, n, kernels_);
  }

  void StartSums(std::int64_t n) {
    std::memset(static_cast<void*>(sums_), 0,
                static_cast<std::size_t>(n) * (SmallY() ? sizeof(Small) : sizeof(Wide)));
    for (std::int64_t y = -wy_; y <= wy_; ++y) SlideSums(SourceRow(y), nullptr, n);
  }

  // The vertical means of row y (with BO_IGNORE's margin columns) into out.
  void VerticalRow(int y, T* out, std::int64_t n) {
    if (wy_ == 0) {
      std::memcpy(out, SourceRow(y), static_cast<std::size_t>(n) * sizeof(T));
      return;
    }
    if (y > 0) SlideSums(SourceRow(y + std::int64_t{wy_}), SourceRow(y - std::int64_t{wy_} - 1), n);
    if (SmallY())
      Means<T, Small>(out, reinterpret_cast<const Small*>(sums_), nullptr, n, dy_, kernels_);
    else
      Means<T, Wide>(out, sums_, nullptr, n, dy_, kernels_);
  }

  // Samples left and right of the image's vertical means, by the border.
  void FillMargins(T* row) const {
    const std::int64_t c = src_.channels;
    const T* image = row + static_cast<std::int64_t>(wx_) * c;
    if (c == 1) {
      T* right = row + n_;
      for (std::int64_t k = 0; k < 2 * static_cast<std::int64_t>(wx_); ++k) {
        const int from = column_map_[k];
        (k < wx_ ? row : right)[k] = from < 0 ? pixel_[0] : image[from];
      }
      return;
    }
    for (std::int64_t k = 0; k < 2 * static_cast<std::int64_t>(wx_); ++k) {
      T* to = k < wx_ ? row + k * c : row + n_ + k * c;
      const std::int64_t from = column_map_[k];
      for (std::int64_t ch = 0; ch < c; ++ch) to[ch] = from < 0 ? pixel_[ch] : image[from * c + ch];
    }
  }

  void Horizontal(int y0, int block) {
    const std::int64_t c = src_.channels;
    const std::int64_t span = 2 * static_cast<std::int64_t>(wx_) + 1;
    if constexpr (kReal) {
      T* lanes = along_;
      T* means = along_ + kBlock * padded_;
      const auto transpose = sizeof(T) == 4 ? TransposeImage32 : TransposeImage64;
      PixImg rows = Plain(rows_, static_cast<int>(padded_), block, padded_);
      PixImg across = Plain(lanes, block, static_cast<int>(padded_), kBlock);
      transpose(across, rows);
      if constexpr (sizeof(T) == 4)
        kernels_.window_means8_real32(means, lanes, src_.width, c, span, static_cast<T>(dx_.r));
      else
        kernels_.window_means8_real64(means, lanes, src_.width, c, span, static_cast<T>(dx_.r));
      PixImg region{}, out{};
      MakeRegionView(region, dst_, 0, y0, src_.width, block, false);
      UnfoldChannelsView(out, region);
      transpose(out, Plain(means, block, static_cast<int>(n_), kBlock));
    } else {
      T* out = reinterpret_cast<T*>(RowPtr(dst_, y0));
      if (SmallX()) {
        auto* p = reinterpret_cast<Small*>(along_);
        PrefixSums<T, Small>(p, Row(0), padded_, c);
        Means<T, Small>(out, p + span * c, p, n_, dx_, kernels_);
      } else {
        PrefixSums<T, Wide>(along_, Row(0), padded_, c);
        Means<T, Wide>(out, along_ + span * c, along_, n_, dx_, kernels_);
      }
    }
  }

  PixImg& dst_;
  const PixImg& src_;
  const int wx_, wy_;
  const BorderOption border_;
  const T* pixel_;
  const BoxRowKernels& kernels_;
  BoxDivider dx_, dy_;
  std::int64_t n_ = 0, margin_ = 0, padded_ = 0;
  T* rows_ = nullptr;
  Wide* sums_ = nullptr;
  Wide* along_ = nullptr;
  int* column_map_ = nullptr;
  T* border_row_ = nullptr;
};

// The rectangle of memory the filter reads: src widened by the margins that
// BO_IGNORE reaches into.
PixImg ReadArea(const PixImg& src, int mx, int my) {
  PixImg area{};
  MakeRegionView(area, src, -mx, -my, src.width + 2 * mx, src.height + 2 * my, false);
  area.allocation = nullptr;
  return area;
}

template <typename T>
int FilterTyped(PixImg& dst, const PixImg& src, int wing_x, int wing_y, BorderOption border,
                const T* border_pixel) {
  const bool ignore = border == BO_IGNORE;
  const int mx = ignore ? wing_x : 0, my = ignore ? wing_y : 0;
  const PixImg area = ReadArea(src, mx, my);
  // Rows are read after dst rows above them were written: a source that
  // shares memory with dst is read from a copy.
  const int overlap = CheckImageOverlap(area, dst);
  if (overlap == 1) return BoxFilter<T>(dst, src, wing_x, wing_y, border, border_pixel).Run();
  if (overlap == 0 && wing_x == 0 && wing_y == 0) return 0;  // a copy onto itself
  piximg::ImageGuard copy;
  if (const int rc = piximg::ClonePrototype(copy.get(), area); rc < 0)
    return rc == piximg::CONTRACT_VIOLATION ? MR_BAD_ARGS : MR_NO_MEMORY;
  CopyImageRowsBySampleSize(copy.get(), area);
  PixImg inner{};
  MakeRegionView(inner, copy.get(), mx, my, src.width, src.height, false);
  return BoxFilter<T>(dst, inner, wing_x, wing_y, border, border_pixel).Run();
}

}  // namespace

int AverFilterImage(PixImg* dst, const PixImg* src, int wing_x, int wing_y, BorderOption border,
                    const void* border_value) {
  if (dst == nullptr || src == nullptr) return MR_BAD_ARGS;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*src); rc < 0) return rc;
  if (wing_x < 0 || wing_y < 0 || wing_x > kWingLimit || wing_y > kWingLimit) return MR_BAD_ARGS;
  if (dst->scalar_type != src->scalar_type) return MR_NOT_IMPLEMENTED;
  return piximg::WithTypedSample(src->scalar_type, MR_NOT_IMPLEMENTED, [&](auto sample) -> int {
    using T = decltype(sample);
    if (border < BO_IGNORE || border > BO_VOID) return MR_NOT_IMPLEMENTED;
    if (dst->width != src->width || dst->height != src->height || dst->channels != src->channels)
      return MR_BAD_ARGS;
    // Beyond these wings the sums of the sample type would not be exact.
    if (wing_x > BoxSums<T>::kMaxWing || wing_y > BoxSums<T>::kMaxWing) return MR_BAD_ARGS;
    // Indices around the image stay within 32 bits.
    if (src->width + 2 * std::int64_t{wing_x} > INT_MAX ||
        src->height + 2 * std::int64_t{wing_y} > INT_MAX)
      return MR_BAD_ARGS;
    if (border == BO_CONSTANT && border_value == nullptr) return MR_BAD_ARGS;
    if (dst->width == 0 || dst->height == 0) return 0;
    if (border == BO_VOID && (wing_x > 0 || wing_y > 0)) return MR_NOT_IMPLEMENTED;
    // The memory BO_IGNORE reads around src must belong to src's block.
    if (border == BO_IGNORE &&
        !piximg_internal::RectangleInsideBlock(*src, -std::int64_t{wing_x}, -std::int64_t{wing_y},
                                               src->width + 2 * std::int64_t{wing_x},
                                               src->height + 2 * std::int64_t{wing_y}))
      return MR_BAD_ARGS;
    return FilterTyped<T>(*dst, *src, wing_x, wing_y, border, static_cast<const T*>(border_value));
  });
}
