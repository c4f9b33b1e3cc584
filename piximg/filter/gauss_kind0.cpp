// Kind 0 of the Gaussian filter: the separable sampled Gaussian, vertical
// pass first, then the horizontal pass over its results.
//
// Every image is streamed row by row: the vertical pass combines the
// 2 wing_y + 1 source rows around an output row (found through a table of row
// addresses, so that rows beyond the edges cost no copy), and the horizontal
// pass the same row shifted by one pixel per tap (the row's margins
// synthesised by the border option). A window that loses rows or pixels
// beyond the edges (BO_VOID) is renormalised by the taps that took part.
//
// uint8 and uint16 images are filtered with integer taps that sum to S = 256
// or 65536: a complete window rounds its sum as (sum + S / 2) / S, a
// renormalised one divides by its taps' sum, rounded to nearest. real32 and
// real64 images use the normalised weights as they are and sum in their own
// precision, one tap after the other; real32 divides only a renormalised
// window, real64 every window by the double sum of its taps. An axis whose
// weights are not all finite (a sigma so small that 2 sigma^2 vanishes) stays
// unfiltered. Both directions use the row kernels of gauss_rows.h, so the
// result does not depend on the image's height or on the processor.

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "piximg/border_index.h"
#include "piximg/copy.h"
#include "piximg/filter/gauss_kernels.h"
#include "piximg/filter/gauss_rows.h"
#include "piximg/gauss_weights.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/internal/scratch.h"
#include "piximg/record.h"
#include "piximg/vector_rows.h"

namespace {

using piximg_internal::Scratch;
using piximg_internal::ScratchLayout;

int WingOf(double w) {
  if (!(w >= 1.0)) return 1;  // below 1, and NaN
  return w >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(w);
}

template <typename Tap, int kLogScale>
void QuantizeTaps(Tap* taps, const float* t, int wing) {
  constexpr std::int64_t kScale = std::int64_t{1} << kLogScale;
  const float scale = static_cast<float>(kScale);
  const std::int64_t count = 2 * static_cast<std::int64_t>(wing) + 1;
  for (std::int64_t k = 0; k < count; ++k) taps[k] = 0;
  float x = t[wing] * scale;
  // The centre tap: the even integer nearest to x. A weight that is not a
  // number, or far outside the scale, gives up like a centre out of range.
  if (!(x > -1.0f && x < scale)) return;
  std::int64_t a = (static_cast<std::int64_t>(x) + 1) & ~std::int64_t{1};
  if (a < 1 || a > kScale - 2) return;
  taps[wing] = static_cast<Tap>(a);
  for (std::int64_t i = wing - 1; i >= 1; --i) {
    const std::int64_t fits = (kScale - a) >> 1;
    x = x + (t[i] + t[i]) * scale;
    const float half = (x - static_cast<float>(a)) * 0.5f + 0.5f;
    // Compared unsigned: a negative share counts as more than fits.
    std::int64_t c = half > -1.0f && half < scale ? static_cast<std::int64_t>(half) : fits;
    if (c < 0 || c > fits) c = fits;
    taps[i] = taps[2 * wing - i] = static_cast<Tap>(c);
    a += 2 * c;
  }
  taps[0] = taps[2 * wing] = static_cast<Tap>((kScale - a) >> 1);
}

// The integer taps of one axis; empty when the axis stays unfiltered (a
// sigma that is not positive, or taps that gave up).
template <typename T>
std::vector<std::conditional_t<sizeof(T) == 1, std::uint16_t, std::uint32_t>> IntegerTaps(
    int wing, float sigma) {
  if (!(sigma > 0.0f)) return {};
  const std::size_t count = 2 * static_cast<std::size_t>(wing) + 1;
  std::vector<float> weights(count);
  ComputeGaussWeights(weights.data(), wing, sigma);
  // The quantiser's taps have the sample's width; the row kernels take them
  // wider.
  std::vector<T> quantised(count);
  if constexpr (sizeof(T) == 1)
    QuantizeGaussTaps8(quantised.data(), weights.data(), wing);
  else
    QuantizeGaussTaps16(quantised.data(), weights.data(), wing);
  if (quantised[static_cast<std::size_t>(wing)] == 0) return {};
  return {quantised.begin(), quantised.end()};
}

// The floating-point taps of one axis, as the weight routine gives them;
// empty when the sigma is not positive or a weight is not finite.
template <typename Tap>
std::vector<Tap> RealTaps(int wing, float sigma, int (*weigh)(Tap*, int, float)) {
  if (!(sigma > 0.0f)) return {};
  std::vector<Tap> taps(2 * static_cast<std::size_t>(wing) + 1);
  weigh(taps.data(), wing, sigma);
  for (const Tap t : taps)
    if (!std::isfinite(t)) return {};
  return taps;
}

// How kind 0 weighs the samples of each type: the taps of an axis (empty
// when it stays unfiltered), a complete window, and a window that lost some
// taps, renormalised by the sum of those it kept (sums: working room for n
// wide sums).
template <typename T>
struct KindZero;
template <>
struct KindZero<std::uint8_t> {
  using Tap = std::uint16_t;
  using Sum = std::uint16_t;
  static std::vector<Tap> Taps(int wing, float sigma) { return IntegerTaps<std::uint8_t>(wing, sigma); }
  static void Complete(const GaussRowKernels& k, std::uint8_t* out, const std::uint8_t* const* rows,
                       const Tap* taps, int count, bool mirrored, std::int64_t n) {
    k.complete_u8(out, rows, taps, count, mirrored, n);
  }
  // out[i] = (acc[i] + used / 2) / used, rounded to nearest, without a
  // division (exact for every sum of bytes with taps adding up to used).
  static void Partial(const GaussRowKernels& k, std::uint8_t* out, Sum* sums,
                      const std::uint8_t* const* rows, const Tap* taps, int count, std::int64_t n) {
    std::uint32_t used = 0;
    for (int j = 0; j < count; ++j) used += taps[j];
    k.sum_u8(sums, rows, taps, count, n);
    ForEachPiece(n, [&](std::int64_t at, int piece) {
      VectorRows().pack_row_uint16_to_uint8(out + at, sums + at, static_cast<std::uint16_t>(used),
                                            piece);
    });
  }
};
template <>
struct KindZero<std::uint16_t> {
  using Tap = std::uint32_t;
  using Sum = std::uint32_t;
  static std::vector<Tap> Taps(int wing, float sigma) { return IntegerTaps<std::uint16_t>(wing, sigma); }
  static void Complete(const GaussRowKernels& k, std::uint16_t* out,
                       const std::uint16_t* const* rows, const Tap* taps, int count, bool mirrored,
                       std::int64_t n) {
    k.complete_u16(out, rows, taps, count, mirrored, n);
  }
  static void Partial(const GaussRowKernels& k, std::uint16_t* out, Sum* sums,
                      const std::uint16_t* const* rows, const Tap* taps, int count, std::int64_t n) {
    std::uint32_t used = 0;
    for (int j = 0; j < count; ++j) used += taps[j];
    k.sum_u16(sums, rows, taps, count, n);
    for (std::int64_t i = 0; i < n; ++i)
      out[i] = static_cast<std::uint16_t>((std::uint64_t{sums[i]} + used / 2) / used);
  }
};
template <>
struct KindZero<real32_t> {
  using Tap = float;
  using Sum = float;
  static std::vector<Tap> Taps(int wing, float sigma) {
    return RealTaps<float>(wing, sigma, ComputeGaussWeights);
  }
  static void Complete(const GaussRowKernels& k, float* out, const float* const* rows,
                       const Tap* taps, int count, bool, std::int64_t n) {
    k.sum_real32(out, rows, taps, count, n);
  }
  static void Partial(const GaussRowKernels& k, float* out, Sum*, const float* const* rows,
                      const Tap* taps, int count, std::int64_t n) {
    float used = 0.0f;
    for (int j = 0; j < count; ++j) used += taps[j];
    k.sum_real32(out, rows, taps, count, n);
    const auto& vector_rows = VectorRows();
    ForEachPiece(n, [&](std::int64_t at, int piece) {
      vector_rows.divide_row_by_scalar_real32(out + at, out + at, used, piece);
    });
  }
};
template <>
struct KindZero<real64_t> {
  using Tap = double;
  using Sum = double;
  static std::vector<Tap> Taps(int wing, float sigma) {
    return RealTaps<double>(wing, sigma, ComputeGaussianTapsReal64);
  }
  // Every window, complete or not, is divided by the sum of its taps.
  static void Complete(const GaussRowKernels& k, double* out, const double* const* rows,
                       const Tap* taps, int count, bool, std::int64_t n) {
    Partial(k, out, nullptr, rows, taps, count, n);
  }
  static void Partial(const GaussRowKernels&, double* out, Sum*, const double* const* rows,
                      const Tap* taps, int count, std::int64_t n) {
    double used = 0.0;
    for (int j = 0; j < count; ++j) used += taps[j];
    GaussSumRowReal64(out, rows, taps, count, n);
    for (std::int64_t i = 0; i < n; ++i) out[i] = out[i] / used;
  }
};

template <typename T, BorderOption BO>
class KindZeroFilter {
  using Ops = KindZero<T>;
  using Tap = typename Ops::Tap;
  using Sum = typename Ops::Sum;

 public:
  KindZeroFilter(PixImg& dst, const PixImg& src, int wing_x, int wing_y, const T* border)
      : dst_(dst), src_(src), wx_(wing_x), wy_(wing_y), border_(border), kernels_(GaussRows()) {}

  int Run(float sigma_x, float sigma_y) {
    taps_y_ = Ops::Taps(wy_, sigma_y);
    taps_x_ = Ops::Taps(wx_, sigma_x);
    const bool along_y = !taps_y_.empty(), along_x = !taps_x_.empty();
    // Taps of 0 at the ends of a window (the outer taps of a wide window)
    // take no part: the kernels skip them.
    zeros_y_ = ZeroEnds(taps_y_);
    zeros_x_ = ZeroEnds(taps_x_);
    if (!along_y && !along_x) return CopyImageRowsBySampleSize(dst_, src_);
    const std::int64_t c = src_.channels;
    n_ = static_cast<std::int64_t>(src_.width) * c;
    const std::int64_t reach = along_x ? static_cast<std::int64_t>(wx_) * c : 0;
    // With BO_IGNORE the vertical pass also covers the columns the horizontal
    // window reaches outside the image.
    margin_ = BO == BO_IGNORE ? reach : 0;
    const std::int64_t vertical = n_ + 2 * margin_;
    // A row with room for the horizontal window's margins on both sides.
    const std::int64_t padded = n_ + 2 * reach;
    const bool fill = along_x && BO != BO_IGNORE && BO != BO_VOID;
    ScratchLayout layout;
    const std::uint64_t line_at = layout.Add(static_cast<std::uint64_t>(padded) * sizeof(T));
    const std::uint64_t sums_at =
        layout.Add(BO == BO_VOID ? static_cast<std::uint64_t>(vertical) * sizeof(Sum) : 0);
    const std::uint64_t constant_at =
        layout.Add(BO == BO_CONSTANT ? static_cast<std::uint64_t>(vertical) * sizeof(T) : 0);
    const std::uint64_t map_at = layout.Add(fill ? 2 * static_cast<std::uint64_t>(wx_) * sizeof(int) : 0);
    Scratch<16384> scratch;
    if (padded > INT_MAX / static_cast<std::int64_t>(sizeof(T)) || !scratch.Reserve(layout))
      return piximg::MEMORY_ERROR;
    T* line = scratch.At<T>(line_at);
    sums_ = scratch.At<Sum>(sums_at);
    column_map_ = scratch.At<int>(map_at);
    T* constant = scratch.At<T>(constant_at);
    if (BO == BO_CONSTANT)
      for (std::int64_t i = 0; i < vertical; ++i) constant[i] = border_[i % c];
    if (fill)
      for (int k = 0; k < wx_; ++k) {
        column_map_[k] = MapIndex(k - wx_, src_.width);
        column_map_[wx_ + k] = MapIndex(src_.width + k, src_.width);
      }
    if (along_y) BuildRowTable(constant);
    std::vector<const T*> shifted(along_x ? taps_x_.size() - 2 * zeros_x_ : 0);
    for (int y = 0; y < src_.height; ++y) {
      // The row the horizontal pass reads, at the image's first sample.
      const T* row;
      if (along_y) {
        T* out = line + reach - margin_;
        VerticalRow(y, out, vertical);
        row = out + margin_;
      } else if (along_x && BO != BO_IGNORE && BO != BO_VOID) {
        std::memcpy(line + reach, RowAt(y), static_cast<std::size_t>(n_) * sizeof(T));
        row = line + reach;
      } else {
        row = RowAt(y);  // BO_IGNORE reads its margins around src itself
      }
      T* out = reinterpret_cast<T*>(RowPtr(dst_, y));
      if (!along_x) {
        std::memcpy(out, row, static_cast<std::size_t>(n_) * sizeof(T));
        continue;
      }
      if (fill) FillMargins(line);
      HorizontalRow(out, row, shifted);
    }
    return 0;
  }

 private:
  const T* RowAt(std::int64_t y) const { return reinterpret_cast<const T*>(RowPtr(src_, y)); }

  // Index read for logical index y of an axis of h entries: BO_IGNORE reads y
  // itself, BO_CONSTANT and BO_VOID have none outside (-1).
  static std::int64_t MapIndex(std::int64_t y, int h) {
    if (y >= 0 && y < h) return y;
    switch (BO) {
      case BO_IGNORE: return y;
      case BO_REPEAT: return ClampBorderIndex(static_cast<int>(y), h);
      case BO_CYCLIC: return WrapBorderIndex(static_cast<int>(y), h);
      case BO_SYMMETRIC: return ReflectBorderIndex(static_cast<int>(y), h);
      default: return -1;
    }
  }

  // Entry i stands for source row i - wing_y: an image row (at the widened
  // row's start), the constant row, or nothing (BO_VOID).
  void BuildRowTable(const T* constant) {
    const std::int64_t h = src_.height;
    table_.resize(static_cast<std::size_t>(h + 2 * std::int64_t{wy_}));
    for (std::int64_t i = 0; i < h + 2 * std::int64_t{wy_}; ++i) {
      const std::int64_t y = i - wy_;
      const bool outside = y < 0 || y >= h;
      if (outside && BO == BO_CONSTANT)
        table_[i] = constant;
      else if (outside && BO == BO_VOID)
        table_[i] = nullptr;
      else
        table_[i] = RowAt(MapIndex(y, src_.height)) - margin_;
    }
  }

  static int ZeroEnds(const std::vector<Tap>& taps) {
    int zeros = 0;
    while (2 * zeros + 1 < static_cast<int>(taps.size()) && taps[zeros] == 0) ++zeros;
    return zeros;
  }

  void VerticalRow(int y, T* out, std::int64_t n) {
    const T* const* rows = table_.data() + y;
    const int count = static_cast<int>(taps_y_.size());
    const int reach = wy_ - zeros_y_;
    if (BO != BO_VOID || (y >= reach && y + std::int64_t{reach} < src_.height)) {
      Ops::Complete(kernels_, out, rows + zeros_y_, taps_y_.data() + zeros_y_,
                    count - 2 * zeros_y_, true, n);
      return;
    }
    // Rows beyond the edges take no part: the window is renormalised by the
    // taps of the rows that do.
    present_.clear();
    present_taps_.clear();
    bool lost = false;
    for (int j = 0; j < count; ++j) {
      if (taps_y_[j] == 0) continue;
      if (rows[j] == nullptr) {
        lost = true;
        continue;
      }
      present_.push_back(rows[j]);
      present_taps_.push_back(taps_y_[j]);
    }
    const int kept = static_cast<int>(present_.size());
    if (lost)
      Ops::Partial(kernels_, out, sums_, present_.data(), present_taps_.data(), kept, n);
    else
      Ops::Complete(kernels_, out, present_.data(), present_taps_.data(), kept, false, n);
  }

  // The margins around the row in line (at its first sample, reach samples
  // in), from the border option.
  void FillMargins(T* line) const {
    const std::int64_t c = src_.channels;
    T* image = line + static_cast<std::int64_t>(wx_) * c;
    for (std::int64_t k = 0; k < 2 * static_cast<std::int64_t>(wx_); ++k) {
      T* to = k < wx_ ? line + k * c : line + n_ + k * c;
      const std::int64_t from = column_map_[k];
      for (std::int64_t ch = 0; ch < c; ++ch) to[ch] = from < 0 ? border_[ch] : image[from * c + ch];
    }
  }

  void HorizontalRow(T* out, const T* row, std::vector<const T*>& shifted) {
    const std::int64_t c = src_.channels, w = src_.width;
    const int count = static_cast<int>(taps_x_.size()) - 2 * zeros_x_;
    const Tap* taps = taps_x_.data() + zeros_x_;
    const std::int64_t reach = wx_ - zeros_x_;
    if (BO != BO_VOID) {
      for (int j = 0; j < count; ++j) shifted[j] = row + (j - reach) * c;
      Ops::Complete(kernels_, out, shifted.data(), taps, count, true, n_);
      return;
    }
    // Pixels whose window lies inside the row, then the edges one by one.
    const std::int64_t inner_from = reach < w ? reach : w;
    const std::int64_t inner_to = w - reach > inner_from ? w - reach : inner_from;
    if (inner_to > inner_from) {
      for (int j = 0; j < count; ++j) shifted[j] = row + (inner_from + j - reach) * c;
      Ops::Complete(kernels_, out + inner_from * c, shifted.data(), taps, count, true,
                    (inner_to - inner_from) * c);
    }
    VoidEdge(out, row, 0, inner_from);
    VoidEdge(out, row, inner_to, w);
  }

  // BO_VOID pixels [from, to) of a row: the taps of the columns inside the
  // row, renormalised by their sum when some fell outside.
  void VoidEdge(T* out, const T* row, std::int64_t from, std::int64_t to) {
    const std::int64_t c = src_.channels, w = src_.width;
    const std::int64_t reach = wx_ - zeros_x_;
    for (std::int64_t x = from; x < to; ++x) {
      const std::int64_t lo = x - reach < 0 ? 0 : x - reach;
      const std::int64_t hi = x + reach >= w ? w - 1 : x + reach;
      present_.clear();
      present_taps_.clear();
      for (std::int64_t m = lo; m <= hi; ++m) {
        present_.push_back(row + m * c);
        present_taps_.push_back(taps_x_[static_cast<std::size_t>(m - x + wx_)]);
      }
      const int kept = static_cast<int>(present_.size());
      if (lo > x - reach || hi < x + reach)
        Ops::Partial(kernels_, out + x * c, sums_, present_.data(), present_taps_.data(), kept, c);
      else
        Ops::Complete(kernels_, out + x * c, present_.data(), present_taps_.data(), kept, false, c);
    }
  }

  PixImg& dst_;
  const PixImg& src_;
  const int wx_, wy_;
  const T* border_;
  const GaussRowKernels& kernels_;
  std::vector<Tap> taps_x_, taps_y_;
  int zeros_x_ = 0, zeros_y_ = 0;
  std::vector<const T*> table_;
  std::vector<const T*> present_;
  std::vector<Tap> present_taps_;
  std::int64_t n_ = 0, margin_ = 0;
  Sum* sums_ = nullptr;
  int* column_map_ = nullptr;
};

template <typename T>
constexpr bool kSmoothed = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                           std::is_floating_point_v<T>;

}  // namespace

int GaussEntryWing(float sigma) {
  if (!std::isfinite(sigma)) return 1;
  const float triple = 3.0f * sigma;
  return WingOf(std::trunc(static_cast<double>(triple) + 0.5));
}

int GaussDerivedWing(float sigma) {
  if (!std::isfinite(sigma)) return 1;
  return WingOf(std::trunc(static_cast<double>(0.5f + 3.0f * sigma)));
}

void QuantizeGaussTaps8(std::uint8_t* taps, const float* weights, int wing) {
  QuantizeTaps<std::uint8_t, 8>(taps, weights, wing);
}

void QuantizeGaussTaps16(std::uint16_t* taps, const float* weights, int wing) {
  QuantizeTaps<std::uint16_t, 16>(taps, weights, wing);
}

template <typename T, BorderOption BO>
int GaussFilterKernel(PixImg& dst, const PixImg& src, int wing_x, int wing_y, float sigma_x,
                      float sigma_y, const T* border_value) {
  if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
  if (!(sigma_x >= 0.0f) || !(sigma_y >= 0.0f) || !std::isfinite(sigma_x) ||
      !std::isfinite(sigma_y))
    return piximg::CONTRACT_VIOLATION;
  if (wing_y < 0) wing_y = GaussDerivedWing(sigma_y);
  if (wing_x < 0) wing_x = GaussDerivedWing(sigma_x);
  if (wing_x > kGaussWingLimit || wing_y > kGaussWingLimit) return piximg::CONTRACT_VIOLATION;
  // Indices of the window around the image stay within 32 bits.
  if (src.width + 2 * std::int64_t{wing_x} > INT_MAX || src.height + 2 * std::int64_t{wing_y} > INT_MAX)
    return piximg::CONTRACT_VIOLATION;
  if (src.width == 0 || src.height == 0) return 0;
  if (sigma_x == 0.0f && sigma_y == 0.0f) return CopyImageRowsBySampleSize(dst, src);
  if constexpr (kSmoothed<T>) {
    try {
      return KindZeroFilter<T, BO>(dst, src, wing_x, wing_y, border_value)
          .Run(sigma_x, sigma_y);
    } catch (const std::bad_alloc&) {
      return piximg::MEMORY_ERROR;
    } catch (const std::length_error&) {
      return piximg::MEMORY_ERROR;
    }
  } else {
    // The other integer types have no smoothing.
    return piximg::NOT_IMPLEMENTED;
  }
}

#define QZ_GAUSS_KERNEL_FOR_BORDERS(T)                                                      \
  template int GaussFilterKernel<T, BO_IGNORE>(PixImg&, const PixImg&, int, int, float, float,   \
                                               const T*);                                   \
  template int GaussFilterKernel<T, BO_REPEAT>(PixImg&, const PixImg&, int, int, float, float,   \
                                               const T*);                                   \
  template int GaussFilterKernel<T, BO_CYCLIC>(PixImg&, const PixImg&, int, int, float, float,   \
                                               const T*);                                   \
  template int GaussFilterKernel<T, BO_SYMMETRIC>(PixImg&, const PixImg&, int, int, float,       \
                                                  float, const T*);                         \
  template int GaussFilterKernel<T, BO_CONSTANT>(PixImg&, const PixImg&, int, int, float, float, \
                                                 const T*);                                 \
  template int GaussFilterKernel<T, BO_VOID>(PixImg&, const PixImg&, int, int, float, float,     \
                                             const T*);

QZ_GAUSS_KERNEL_FOR_BORDERS(std::uint8_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::uint16_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::uint32_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::uint64_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::int8_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::int16_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::int32_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(std::int64_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(real32_t)
QZ_GAUSS_KERNEL_FOR_BORDERS(real64_t)
#undef QZ_GAUSS_KERNEL_FOR_BORDERS
