// GetImageGradient: every difference is one MergeImage pass over shifted
// views of the source, every normalisation one pass over the output with
// LinTransformImage's rounding, every edge without a value a zero fill. The operators are written once for the
// horizontal derivative in (along, across) coordinates; the vertical one runs
// the same code with the axes exchanged.

#include "piximg/gradient.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "piximg/copy.h"
#include "piximg/filter/gradient_kernels.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"

namespace {

// The rectangles of one derivative: `along` is the axis it differences.
class Axis {
 public:
  Axis(const PixImg& src, bool vertical)
      : vertical_(vertical),
        n_(vertical ? src.height : src.width),
        m_(vertical ? src.width : src.height) {}
  int n() const { return n_; }  // samples along the axis
  int m() const { return m_; }  // lines across it
  // The view of img at (a, c) of size (length along, count across).
  PixImg View(const PixImg& img, int a, int c, int length, int count) const {
    PixImg v{};
    if (vertical_)
      MakeRegionView(v, img, c, a, count, length, false);
    else
      MakeRegionView(v, img, a, c, length, count, false);
    return v;
  }

 private:
  bool vertical_;
  int n_, m_;
};

int ZeroFill(PixImg& img) {
  switch (ByteSizeOfPixType(img.scalar_type)) {
    case 1: return ZeroFillImage8(img);
    case 2: return ZeroFillImage16(img);
    case 4: return ZeroFillImage32(img);
    default: return ZeroFillImage64(img);
  }
}

// out at (oa, oc) = src at (pa, pc) - src at (qa, qc), all of one size; an
// empty rectangle is nothing to do.
int Difference(const Axis& axis, const PixImg& out, int oa, int oc, const PixImg& src, int pa,
               int pc, int qa, int qc, int length, int count) {
  if (length <= 0 || count <= 0) return 0;
  PixImg o = axis.View(out, oa, oc, length, count);
  const PixImg p = axis.View(src, pa, pc, length, count);
  const PixImg q = axis.View(src, qa, qc, length, count);
  return MergeImage(&o, &p, &q, BIOP_DIF);
}

int Zero(const Axis& axis, const PixImg& out, int a, int c, int length, int count) {
  if (length <= 0 || count <= 0) return 0;
  PixImg o = axis.View(out, a, c, length, count);
  return ZeroFill(o);
}

bool EdgeRepeated(BorderOption border) { return border == BO_REPEAT || border == BO_SYMMETRIC; }

// v * factor rounded as LinTransformImage rounds it: single precision for 8-
// and 16-bit samples, double for 32- and 64-bit ones, halves away from zero,
// saturated; real samples as v * factor + 0 in their own precision.
template <typename T>
T Scaled(T v, double factor) {
  if constexpr (std::is_floating_point_v<T>) {
    return v * static_cast<T>(factor) + T(0);
  } else {
    using Wide = std::conditional_t<(sizeof(T) <= 2), float, double>;
    const Wide s = static_cast<Wide>(v) * static_cast<Wide>(factor) + Wide(0);
    const Wide r = std::trunc(s < 0 ? s - Wide(0.5) : s + Wide(0.5));
    const Wide limit = std::ldexp(Wide(1), static_cast<int>(sizeof(T) * 8 - 1));
    if (r >= limit) return std::numeric_limits<T>::max();
    if (r < -limit) return std::numeric_limits<T>::min();
    return static_cast<T>(r);
  }
}

// Halving of 8- to 32-bit integers, exact in the precision above: the
// quotient rounded half away from zero.
template <typename T>
T Halved(T v) {
  const std::int64_t d = v;
  return static_cast<T>(d >= 0 ? (d + 1) >> 1 : -((-d + 1) >> 1));
}

// The first samples of a row, whole vectors at a time, with the scalar
// formulas' results; returns how many it did.
template <typename T>
std::int64_t ScaleVectors(T* row, std::int64_t n, double factor, bool halve) {
  std::int64_t i = 0;
  if constexpr (std::is_same_v<T, real32_t>) {
    const __m128 f = _mm_set1_ps(static_cast<float>(factor)), zero = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
      _mm_storeu_ps(row + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(row + i), f), zero));
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    if (!halve) return 0;
    // floor(d / 2), plus 1 for odd d >= 0.
    const __m128i one = _mm_set1_epi16(1), minus = _mm_set1_epi16(-1);
    for (; i + 8 <= n; i += 8) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i up = _mm_and_si128(_mm_and_si128(d, one), _mm_cmpgt_epi16(d, minus));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi16(_mm_srai_epi16(d, 1), up));
    }
  }
  return i;
}

template <typename T>
void ScaleRows(PixImg& out, double factor) {
  const std::int64_t n = static_cast<std::int64_t>(out.width) * out.channels;
  const bool halve = factor == 0.5 && std::is_integral_v<T> && sizeof(T) <= 4;
  for (int y = 0; y < out.height; ++y) {
    T* row = piximg::GetLine<T>(out, y);
    std::int64_t i = ScaleVectors(row, n, factor, halve);
    if (halve)
      for (; i < n; ++i) row[i] = Halved(row[i]);
    else
      for (; i < n; ++i) row[i] = Scaled(row[i], factor);
  }
}

// The normalisation of codes 0 and 2 over the whole output.
int Normalise(PixImg& out, double factor) {
  switch (out.scalar_type) {
    case TYP_INT8: ScaleRows<std::int8_t>(out, factor); break;
    case TYP_INT16: ScaleRows<std::int16_t>(out, factor); break;
    case TYP_INT32: ScaleRows<std::int32_t>(out, factor); break;
    case TYP_INT64: ScaleRows<std::int64_t>(out, factor); break;
    case TYP_REAL32: ScaleRows<real32_t>(out, factor); break;
    default: ScaleRows<real64_t>(out, factor); break;
  }
  return 0;
}

// Codes 0 and 1: central differences, single ones at the ends (or 0 there
// under BO_VOID).
int StraightCross(PixImg& out, const PixImg& src, bool vertical, bool halve, BorderOption border) {
  const Axis axis(src, vertical);
  const int n = axis.n(), m = axis.m();
  if (n > 2)
    if (const int rc = Difference(axis, out, 1, 0, src, 2, 0, 0, 0, n - 2, m); rc < 0) return rc;
  if (EdgeRepeated(border)) {
    if (const int rc = Difference(axis, out, 0, 0, src, n > 1 ? 1 : 0, 0, 0, 0, 1, m); rc < 0)
      return rc;
    if (const int rc = Difference(axis, out, n - 1, 0, src, n - 1, 0, n > 1 ? n - 2 : 0, 0, 1, m);
        rc < 0)
      return rc;
  } else {
    if (const int rc = Zero(axis, out, 0, 0, 1, m); rc < 0) return rc;
    if (const int rc = Zero(axis, out, n - 1, 0, 1, m); rc < 0) return rc;
  }
  return halve ? Normalise(out, 0.5) : 0;
}

// Codes 2 and 3, written in image coordinates (the two outputs are not
// mirror images of each other). The outside neighbours of row 0 and column
// 0 are the edge samples; on a one-row or one-column image the rule applies
// to what exists.
int DiagonalCross(PixImg& out, const PixImg& src, bool vertical, bool scale, BorderOption border) {
  const Axis axis(src, false);
  const int w = src.width, h = src.height;
  int rc = 0;
  if (!vertical)  // dx(x, y) = s(x, y) - s(x-1, y-1)
    rc = Difference(axis, out, 1, 1, src, 1, 1, 0, 0, w - 1, h - 1);
  else  // dy(x, y) = s(x-1, y) - s(x, y-1)
    rc = Difference(axis, out, 1, 1, src, 0, 1, 1, 0, w - 1, h - 1);
  if (rc < 0) return rc;
  if (EdgeRepeated(border)) {
    if ((rc = Zero(axis, out, 0, 0, 1, 1)) < 0) return rc;
    // Row 0 from column 1: dx = s(x, 0) - s(x-1, 0), dy = s(x-1, 0) - s(x, 0).
    if (!vertical)
      rc = Difference(axis, out, 1, 0, src, 1, 0, 0, 0, w - 1, 1);
    else
      rc = Difference(axis, out, 1, 0, src, 0, 0, 1, 0, w - 1, 1);
    if (rc < 0) return rc;
    // Column 0 from row 1, both outputs: s(0, y) - s(0, y-1).
    if ((rc = Difference(axis, out, 0, 1, src, 0, 1, 0, 0, 1, h - 1)) < 0) return rc;
  } else {
    if ((rc = Zero(axis, out, 0, 0, w, 1)) < 0) return rc;
    if ((rc = Zero(axis, out, 0, 1, 1, h - 1)) < 0) return rc;
  }
  return scale ? Normalise(out, static_cast<double>(0.70710678f)) : 0;
}

// Codes 4 to 7: one-sided differences, towards the start of the axis
// (`backward`) or its end; the open edge is 0.
int Triangle(PixImg& out, const PixImg& src, bool vertical, bool backward) {
  const Axis axis(src, vertical);
  const int n = axis.n(), m = axis.m();
  if (const int rc = Difference(axis, out, backward ? 1 : 0, 0, src, 1, 0, 0, 0, n - 1, m); rc < 0)
    return rc;
  return Zero(axis, out, backward ? 0 : n - 1, 0, 1, m);
}

// A one-sample image of the source's type holding v, the operand MergeImage
// applies to every sample.
struct Constant {
  alignas(8) std::uint8_t bytes[8] = {};
  PixImg img{};
  Constant(int type, int v) {
    switch (type) {
      case TYP_INT8: *reinterpret_cast<std::int8_t*>(bytes) = static_cast<std::int8_t>(v); break;
      case TYP_INT16: *reinterpret_cast<std::int16_t*>(bytes) = static_cast<std::int16_t>(v); break;
      case TYP_INT32: *reinterpret_cast<std::int32_t*>(bytes) = v; break;
      case TYP_INT64: *reinterpret_cast<std::int64_t*>(bytes) = v; break;
      case TYP_REAL32: *reinterpret_cast<float*>(bytes) = static_cast<float>(v); break;
      default: *reinterpret_cast<double*>(bytes) = v; break;
    }
    img = PixImg{type, 1, 1, 1, 8, 0, bytes, nullptr};
  }
};

// Whether the operator of a method takes the border option, on an image of
// this size.
bool TakesBorder(int method, BorderOption border, const PixImg& src) {
  if (method >= GMO_SCHARR_32)
    return border == BO_VOID || src.width < 3 || src.height < 3;
  return border == BO_REPEAT || border == BO_SYMMETRIC || border == BO_VOID;
}

int OneOutput(PixImg& out, const PixImg& src, bool vertical, int method, BorderOption border) {
  switch (method) {
    case GMO_STRAIGHT_CROSS:
    case GMO_STRAIGHT_CROSS_DRAFT:
      return StraightCross(out, src, vertical, method == GMO_STRAIGHT_CROSS, border);
    case GMO_DIAGONAL_CROSS:
    case GMO_DIAGONAL_CROSS_DRAFT:
      return DiagonalCross(out, src, vertical, method == GMO_DIAGONAL_CROSS, border);
    case GMO_TRIANGLE_TOP_LEFT:
    case GMO_TRIANGLE_TOP_RIGHT:
    case GMO_TRIANGLE_BOTTOM_LEFT:
    case GMO_TRIANGLE_BOTTOM_RIGHT: {
      // Left for 4 and 6, top for 4 and 5.
      const bool backward = vertical ? method <= GMO_TRIANGLE_TOP_RIGHT : method % 2 == 0;
      return Triangle(out, src, vertical, backward);
    }
    default:
      return ScharrGradient(out, src, vertical, method == GMO_SCHARR_32, border);
  }
}

bool IsOutputOf(const PixImg* out, const PixImg& src) {
  return out->width == src.width && out->height == src.height && out->channels == src.channels &&
         out->scalar_type == src.scalar_type;
}

}  // namespace

int ScharrGradient(PixImg& out, const PixImg& src, bool vertical, bool divide, BorderOption border) {
  const Axis axis(src, vertical);
  const int n = axis.n(), m = axis.m();
  if (n < 3 || m < 3) return ZeroFill(out);
  // T: the central differences of every line, T(a, c) = Dx(a + 1, c).
  piximg::ImageGuard holder;
  const PixImg proto{src.scalar_type, vertical ? n - 2 : m, vertical ? m : n - 2, src.channels,
                     0, 0, nullptr, nullptr};
  if (piximg::ClonePrototype(holder.get(), proto) < 0) return MR_NO_MEMORY;
  PixImg& t = holder.get();
  const Axis along_t(t, vertical);
  {
    PixImg p = axis.View(src, 2, 0, n - 2, m), q = axis.View(src, 0, 0, n - 2, m);
    if (const int rc = MergeImage(&t, &p, &q, BIOP_DIF); rc < 0) return rc;
  }
  PixImg o = axis.View(out, 1, 1, n - 2, m - 2);
  const PixImg before = along_t.View(t, 0, 0, n - 2, m - 2), after = along_t.View(t, 0, 2, n - 2, m - 2);
  PixImg centre = along_t.View(t, 0, 1, n - 2, m - 2);
  const Constant three(src.scalar_type, 3), ten(src.scalar_type, 10), divisor(src.scalar_type, 32);
  if (const int rc = MergeImage(&o, &before, &after, BIOP_ADD); rc < 0) return rc;
  if (const int rc = MergeImage(&o, &o, &three.img, BIOP_MUL); rc < 0) return rc;
  if (const int rc = MergeImage(&centre, &centre, &ten.img, BIOP_MUL); rc < 0) return rc;
  if (const int rc = MergeImage(&o, &o, &centre, BIOP_ADD); rc < 0) return rc;
  if (divide)
    if (const int rc = MergeImage(&o, &o, &divisor.img, BIOP_DIV); rc < 0) return rc;
  if (border != BO_VOID) return MR_NOT_IMPLEMENTED;
  const Axis image(src, false);
  const int w = src.width, h = src.height;
  if (const int rc = Zero(image, out, 0, 0, w, 1); rc < 0) return rc;
  if (const int rc = Zero(image, out, 0, 1, 1, h - 2); rc < 0) return rc;
  if (const int rc = Zero(image, out, w - 1, 1, 1, h - 2); rc < 0) return rc;
  return Zero(image, out, 0, h - 1, w, 1);
}

namespace {

// MergeImage's arithmetic, one sample at a time: 8- and 16-bit integers
// saturate, 32- and 64-bit ones wrap, integer quotients round half away from
// zero, reals are single IEEE operations.
template <typename T>
struct Sample {
  static T Narrow(std::int64_t v) {
    using L = std::numeric_limits<T>;
    if constexpr (sizeof(T) <= 2)
      return static_cast<T>(v < L::min() ? L::min() : v > L::max() ? L::max() : v);
    else
      return static_cast<T>(static_cast<std::uint64_t>(v));
  }
  static T Dif(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
      return a - b;
    else
      return Narrow(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)));
  }
  static T Add(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
      return a + b;
    else
      return Narrow(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)));
  }
  static T Mul(T a, int k) {
    if constexpr (std::is_floating_point_v<T>)
      return a * static_cast<T>(k);
    else
      return Narrow(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(k)));
  }
  static T Div32(T a) {
    if constexpr (std::is_floating_point_v<T>) {
      return a / static_cast<T>(32);
    } else {
      const std::int64_t v = a, q = v / 32, r = v % 32;
      return static_cast<T>((r < 0 ? -r : r) >= 16 ? q + (v < 0 ? -1 : 1) : q);
    }
  }
};

// Samples [from, to) of one Scharr output row from the three source rows
// around it; c is the distance to the same channel of the next pixel.
template <typename T>
void ScharrRowSamples(T* o, const T* up, const T* mid, const T* down, std::int64_t from,
                      std::int64_t to, std::int64_t c, bool vertical, bool divide) {
  using S = Sample<T>;
  for (std::int64_t i = from; i < to; ++i) {
    T v;
    if (!vertical)
      v = S::Add(S::Mul(S::Add(S::Dif(up[i + c], up[i - c]), S::Dif(down[i + c], down[i - c])), 3),
                 S::Mul(S::Dif(mid[i + c], mid[i - c]), 10));
    else
      v = S::Add(S::Mul(S::Add(S::Dif(down[i - c], up[i - c]), S::Dif(down[i + c], up[i + c])), 3),
                 S::Mul(S::Dif(down[i], up[i]), 10));
    o[i] = divide ? S::Div32(v) : v;
  }
}

// The same, whole vectors at a time where the type has them; returns the
// first sample not done.
template <typename T>
std::int64_t ScharrRowVectors(T* o, const T* up, const T* mid, const T* down, std::int64_t from,
                              std::int64_t to, std::int64_t c, bool vertical, bool divide) {
  std::int64_t i = from;
  if constexpr (std::is_same_v<T, real32_t>) {
    const __m128 three = _mm_set1_ps(3.0f), ten = _mm_set1_ps(10.0f), scale = _mm_set1_ps(0.03125f);
    const auto at = [](const float* row, std::int64_t j) { return _mm_loadu_ps(row + j); };
    for (; i + 4 <= to; i += 4) {
      __m128 v;
      if (!vertical)
        v = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(at(up, i + c), at(up, i - c)),
                                             _mm_sub_ps(at(down, i + c), at(down, i - c))),
                                  three),
                       _mm_mul_ps(_mm_sub_ps(at(mid, i + c), at(mid, i - c)), ten));
      else
        v = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(at(down, i - c), at(up, i - c)),
                                             _mm_sub_ps(at(down, i + c), at(up, i + c))),
                                  three),
                       _mm_mul_ps(_mm_sub_ps(at(down, i), at(up, i)), ten));
      // Division by 32 is exact as a product with 1/32.
      _mm_storeu_ps(o + i, divide ? _mm_mul_ps(v, scale) : v);
    }
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    const auto at = [](const std::int16_t* row, std::int64_t j) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    };
    // Saturating products by small constants as saturating sums: the partial
    // sums have the product's sign, so they saturate exactly when it does.
    const auto times3 = [](__m128i x) { return _mm_adds_epi16(_mm_adds_epi16(x, x), x); };
    const auto times10 = [](__m128i x) {
      const __m128i x2 = _mm_adds_epi16(x, x), x4 = _mm_adds_epi16(x2, x2);
      return _mm_adds_epi16(_mm_adds_epi16(x4, x4), x2);
    };
    const __m128i low5 = _mm_set1_epi16(31), fifteen = _mm_set1_epi16(15);
    for (; i + 8 <= to; i += 8) {
      __m128i v;
      if (!vertical)
        v = _mm_adds_epi16(times3(_mm_adds_epi16(_mm_subs_epi16(at(up, i + c), at(up, i - c)),
                                                 _mm_subs_epi16(at(down, i + c), at(down, i - c)))),
                           times10(_mm_subs_epi16(at(mid, i + c), at(mid, i - c))));
      else
        v = _mm_adds_epi16(times3(_mm_adds_epi16(_mm_subs_epi16(at(down, i - c), at(up, i - c)),
                                                 _mm_subs_epi16(at(down, i + c), at(up, i + c)))),
                           times10(_mm_subs_epi16(at(down, i), at(up, i))));
      if (divide) {
        // floor(v / 32), plus one when the remainder (less one for v < 0)
        // reaches 16: halves away from zero.
        const __m128i rest = _mm_add_epi16(_mm_and_si128(v, low5), _mm_srai_epi16(v, 15));
        v = _mm_sub_epi16(_mm_srai_epi16(v, 5), _mm_cmpgt_epi16(rest, fifteen));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), v);
    }
  }
  return i;
}

template <typename T>
int ScharrVoidPass(PixImg* dx, PixImg* dy, const PixImg& src, bool divide) {
  const int w = src.width, h = src.height;
  const std::int64_t c = src.channels;
  const std::int64_t n = static_cast<std::int64_t>(w) * c;
  const Axis image(src, false);
  for (PixImg* out : {dx, dy})
    if (out != nullptr) Zero(image, *out, 0, 0, w, 1);
  for (int y = 1; y + 1 < h; ++y) {
    const T* up = piximg::GetLine<T>(src, y - 1);
    const T* mid = piximg::GetLine<T>(src, y);
    const T* down = piximg::GetLine<T>(src, y + 1);
    for (int k = 0; k < 2; ++k) {
      PixImg* out = k == 0 ? dx : dy;
      if (out == nullptr) continue;
      T* o = piximg::GetLine<T>(*out, y);
      for (std::int64_t i = 0; i < c; ++i) o[i] = o[n - c + i] = T(0);
      if (w < 3) continue;
      const std::int64_t i = ScharrRowVectors(o, up, mid, down, c, n - c, c, k == 1, divide);
      ScharrRowSamples(o, up, mid, down, i, n - c, c, k == 1, divide);
    }
  }
  if (h > 1)
    for (PixImg* out : {dx, dy})
      if (out != nullptr) Zero(image, *out, 0, h - 1, w, 1);
  return 0;
}

}  // namespace

int ScharrGradientVoid(PixImg* dx, PixImg* dy, const PixImg& src, bool divide) {
  switch (src.scalar_type) {
    case TYP_INT8: return ScharrVoidPass<std::int8_t>(dx, dy, src, divide);
    case TYP_INT16: return ScharrVoidPass<std::int16_t>(dx, dy, src, divide);
    case TYP_INT32: return ScharrVoidPass<std::int32_t>(dx, dy, src, divide);
    case TYP_INT64: return ScharrVoidPass<std::int64_t>(dx, dy, src, divide);
    case TYP_REAL32: return ScharrVoidPass<real32_t>(dx, dy, src, divide);
    case TYP_REAL64: return ScharrVoidPass<real64_t>(dx, dy, src, divide);
    default: return MR_NOT_IMPLEMENTED;
  }
}

int GetImageGradient(PixImg* dx, PixImg* dy, const PixImg* src, GradientMethod method,
                     BorderOption border) {
  if (src == nullptr || src->p_zero_line == nullptr) return MR_BAD_ARGS;
  if (src->scalar_type < 0 || src->scalar_type <= TYP_UINT64) return MR_BAD_ARGS;
  if (src->width < 0 || src->height < 0) return MR_BAD_ARGS;
  for (PixImg* out : {dx, dy})
    if (out != nullptr && (!IsOutputOf(out, *src) ||
                           piximg::AssureImageIsAllocated<CT_CONTRACT>(*out) < 0))
      return MR_BAD_ARGS;
  // The operators read the source after writing parts of an output.
  if ((dx != nullptr && CheckImageOverlap(*dx, *src) != 1) ||
      (dy != nullptr && CheckImageOverlap(*dy, *src) != 1) ||
      (dx != nullptr && dy != nullptr && CheckImageOverlap(*dx, *dy) != 1))
    return MR_BAD_ARGS;
  if (src->width == 0 || src->height == 0 || (dx == nullptr && dy == nullptr)) return 0;
  if (src->scalar_type == TYP_REAL16 || src->scalar_type > TYP_REAL64) return MR_NOT_IMPLEMENTED;
  if (static_cast<unsigned>(method) > GMO_SCHARR_DRAFT) return MR_NOT_IMPLEMENTED;
  // Checked before anything is written.
  if (!TakesBorder(method, border, *src)) return MR_NOT_IMPLEMENTED;
  // Under BO_VOID both Scharr outputs come from one pass over the rows.
  if (method >= GMO_SCHARR_32 && border == BO_VOID)
    return ScharrGradientVoid(dx, dy, *src, method == GMO_SCHARR_32);
  if (dx != nullptr)
    if (const int rc = OneOutput(*dx, *src, false, method, border); rc < 0) return rc;
  if (dy != nullptr) return OneOutput(*dy, *src, true, method, border);
  return 0;
}

int CentralDifferenceGradientReal32(PixImg* dx, PixImg* dy, const PixImg* src) {
  // Views of the outputs at src's size: they may be larger.
  for (int k = 0; k < 2; ++k) {
    PixImg* out = k == 0 ? dx : dy;
    if (out == nullptr) continue;
    PixImg view{};
    MakeRegionView(view, *out, 0, 0, src->width, src->height, false);
    if (const int rc = StraightCross(view, *src, k == 1, false, BO_REPEAT); rc < 0) return rc;
  }
  return 0;
}
