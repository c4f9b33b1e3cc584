// Kind 2 of the Gaussian filter: a separable tent (triangle) of radius
// r = trunc(2 sigma) per axis, weights r + 1 - |d| over (r + 1)^2, evaluated
// with running sums so that a sample costs the same whatever the radius.
//
// Both passes run along lines of lanes: the vertical pass over the rows of
// the channel-unfolded image (one lane per sample of a row), the horizontal
// pass over the rows of a transposed copy (one lane per image row, one
// channel at a time through row-step views). Every lane is computed on its
// own, so the layout changes no result; the pass order does, and is the
// type's: uint8 and real32 filter along x first, uint16 and real64 along y.
//
// Per lane a pass keeps the plain sums of the r lines before (left) and after
// (right) the current one and the tent sum around it; moving one line on adds
// right - left to the tent sum. Integer types keep exact sums (uint8 and
// uint16 up to radius 180 in 32 bits, uint16 beyond in 64 bits); uint8
// divides in single precision and rounds half to even in the lanes of whole
// 16-lane blocks, truncating in the last lanes mod 16 (the kind-1 triple box
// of the same types rounds alike); uint16 divides as integers, truncating.
// real32 carries the quotient from line to line, real64 the tent sum: their
// drift over a long line is the defined result, not rounding noise to remove.
//
// Beyond the ends of a line the border option decides: BO_REPEAT, BO_CYCLIC
// and BO_SYMMETRIC fold the index, BO_CONSTANT reads a line of the border
// pixel's samples (each lane its own channel's), BO_IGNORE reads the memory
// around the source (the vertical pass of uint8 and real32 reads the source's
// rows there, unfiltered along x), and BO_VOID computes only the lines whose
// window lies inside, the others taking the pass's input unchanged.

#include <smmintrin.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "piximg/border_index.h"
#include "piximg/det_math.h"
#include "piximg/copy.h"
#include "piximg/filter/gauss_kernels.h"
#include "piximg/internal/by_sample_size.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

namespace {

// The input lines of one pass: line k of [0, count) at first + k stride;
// beyond, what the border option gives.
template <typename T>
struct TentLines {
  const std::uint8_t* first = nullptr;
  std::int64_t stride = 0;
  int count = 0;
  int border = BO_REPEAT;
  // BO_IGNORE: line 0 of the memory the lines beyond the ends are read from.
  const std::uint8_t* outer = nullptr;
  std::int64_t outer_stride = 0;
  // BO_CONSTANT: one line of border samples.
  const T* constant = nullptr;

  const T* Line(int k) const {
    if (k >= 0 && k < count) return reinterpret_cast<const T*>(first + k * stride);
    switch (border) {
      case BO_IGNORE: return reinterpret_cast<const T*>(outer + k * outer_stride);
      case BO_CONSTANT: return constant;
      case BO_CYCLIC: k = WrapBorderIndex(k, count); break;
      case BO_SYMMETRIC: k = ReflectBorderIndex(k, count); break;
      default: k = ClampBorderIndex(k, count); break;
    }
    return reinterpret_cast<const T*>(first + k * stride);
  }
};

// Exact integer sums of uint8 and uint16 lanes.
template <typename T, typename Acc>
class IntegerTentLanes {
 public:
  // uint8 rounds the first `rounded` lanes (a multiple of 4) and truncates
  // the others.
  IntegerTentLanes(int lanes, int r, int rounded)
      : lanes_(lanes), r_(r), rounded_(rounded), tent_(lanes), left_(lanes), right_(lanes),
        divisor_(static_cast<Acc>(r + 1) * static_cast<Acc>(r + 1)) {}

  void First(T* out, const TentLines<T>& in, int s) {
    std::fill(tent_.begin(), tent_.end(), Acc{0});
    std::fill(left_.begin(), left_.end(), Acc{0});
    std::fill(right_.begin(), right_.end(), Acc{0});
    for (int j = 1; j <= r_; ++j) {
      const T* v = in.Line(s - r_ - 1 + j);
      for (int i = 0; i < lanes_; ++i) {
        tent_[i] += static_cast<Acc>(j) * v[i];
        left_[i] += v[i];
      }
    }
    const T* centre = in.Line(s);
    for (int i = 0; i < lanes_; ++i) tent_[i] += static_cast<Acc>(r_ + 1) * centre[i];
    for (int j = 1; j <= r_; ++j) {
      const T* v = in.Line(s + j);
      for (int i = 0; i < lanes_; ++i) {
        tent_[i] += static_cast<Acc>(r_ + 1 - j) * v[i];
        right_[i] += v[i];
      }
    }
    for (int i = 0; i < lanes_; ++i) out[i] = Store(tent_[i], i);
  }

  // One line on: enters_left = x(k - 1), enters_right = x(k + r), leaves_left
  // = x(k - 1 - r), leaves_right = x(k).
  void Step(T* out, const T*, const T* enters_left, const T* enters_right, const T* leaves_left,
            const T* leaves_right) {
    int i = 0;
    if constexpr (std::is_same_v<T, std::uint8_t>) i = StepBlocks(out, enters_left, enters_right, leaves_left, leaves_right);
    for (; i < lanes_; ++i) {
      left_[i] += enters_left[i];
      right_[i] += enters_right[i];
      tent_[i] += right_[i] - left_[i];
      out[i] = Store(tent_[i], i);
      left_[i] -= leaves_left[i];
      right_[i] -= leaves_right[i];
    }
  }

 private:
  T Store(Acc sum, int lane) const {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      const float q = static_cast<float>(sum) / static_cast<float>(divisor_);
      const long v = lane < rounded_ ? std::lrintf(q) : static_cast<long>(q);
      return static_cast<T>(v < 0 ? 0 : v > 255 ? 255 : v);
    } else {
      return static_cast<T>(sum / divisor_);
    }
  }

  // The rounded lanes four at a time: the same sums, the quotient in four
  // single-precision lanes converted back with the processor's rounding (to
  // nearest, ties to even).
  int StepBlocks(T* out, const T* el, const T* er, const T* ll, const T* lr) {
    if constexpr (std::is_same_v<Acc, std::int32_t>) {
      const __m128 divisor = _mm_set1_ps(static_cast<float>(divisor_));
      const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(255);
      const int end = rounded_;
      auto load4 = [](const T* p) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
      };
      for (int i = 0; i < end; i += 4) {
        __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&left_[i]));
        __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&right_[i]));
        __m128i tent = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tent_[i]));
        left = _mm_add_epi32(left, load4(el + i));
        right = _mm_add_epi32(right, load4(er + i));
        tent = _mm_add_epi32(tent, _mm_sub_epi32(right, left));
        __m128i q = _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(tent), divisor));
        q = _mm_min_epi32(_mm_max_epi32(q, zero), top);
        q = _mm_packus_epi16(_mm_packus_epi32(q, q), q);
        const std::int32_t bytes = _mm_cvtsi128_si32(q);
        std::memcpy(out + i, &bytes, 4);
        left = _mm_sub_epi32(left, load4(ll + i));
        right = _mm_sub_epi32(right, load4(lr + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&left_[i]), left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&right_[i]), right);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&tent_[i]), tent);
      }
      return end;
    } else {
      return 0;
    }
  }

  int lanes_, r_, rounded_;
  std::vector<Acc> tent_, left_, right_;
  Acc divisor_;
};

// real32: the quotient itself is carried from line to line,
// out(k) = (right - left) / D + out(k - 1).
class Real32TentLanes {
 public:
  Real32TentLanes(int lanes, int r, int)
      : lanes_(lanes), r_(r), left_(lanes), right_(lanes),
        divisor_(static_cast<float>(static_cast<std::int64_t>(r + 1) * (r + 1))) {}

  void First(float* out, const TentLines<float>& in, int s) {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    for (int i = 0; i < lanes_; ++i) out[i] = 0.0f;
    for (int j = 1; j <= r_; ++j) {
      const float* v = in.Line(s - r_ - 1 + j);
      const float w = static_cast<float>(j);
      for (int i = 0; i < lanes_; ++i) {
        out[i] = out[i] + w * v[i];
        left_[i] = left_[i] + v[i];
      }
    }
    const float* centre = in.Line(s);
    const float big = static_cast<float>(r_ + 1);
    for (int i = 0; i < lanes_; ++i) out[i] = out[i] + big * centre[i];
    for (int j = 1; j <= r_; ++j) {
      const float* v = in.Line(s + j);
      const float w = static_cast<float>(r_ + 1 - j);
      for (int i = 0; i < lanes_; ++i) {
        out[i] = out[i] + w * v[i];
        right_[i] = right_[i] + v[i];
      }
    }
    for (int i = 0; i < lanes_; ++i) out[i] = out[i] / divisor_;
  }

  void Step(float* out, const float* prev, const float* el, const float* er, const float* ll,
            const float* lr) {
    const __m128 d = _mm_set1_ps(divisor_);
    int i = 0;
    for (; i + 4 <= lanes_; i += 4) {
      __m128 right = _mm_add_ps(_mm_loadu_ps(&right_[i]), _mm_loadu_ps(er + i));
      __m128 left = _mm_add_ps(_mm_loadu_ps(&left_[i]), _mm_loadu_ps(el + i));
      _mm_storeu_ps(out + i, _mm_add_ps(_mm_div_ps(_mm_sub_ps(right, left), d), _mm_loadu_ps(prev + i)));
      _mm_storeu_ps(&left_[i], _mm_sub_ps(left, _mm_loadu_ps(ll + i)));
      _mm_storeu_ps(&right_[i], _mm_sub_ps(right, _mm_loadu_ps(lr + i)));
    }
    for (; i < lanes_; ++i) {
      right_[i] = right_[i] + er[i];
      left_[i] = left_[i] + el[i];
      out[i] = (right_[i] - left_[i]) / divisor_ + prev[i];
      left_[i] = left_[i] - ll[i];
      right_[i] = right_[i] - lr[i];
    }
  }

 private:
  int lanes_, r_;
  std::vector<float> left_, right_;
  float divisor_;
};

// real64: the tent sum is carried, each line divided on its own.
class Real64TentLanes {
 public:
  Real64TentLanes(int lanes, int r, int)
      : lanes_(lanes), r_(r), left_(lanes), right_(lanes), sum_(lanes),
        divisor_(static_cast<double>(static_cast<std::int64_t>(r + 1) * (r + 1))) {}

  void First(double* out, const TentLines<double>& in, int s) {
    std::fill(left_.begin(), left_.end(), 0.0);
    std::fill(right_.begin(), right_.end(), 0.0);
    std::fill(sum_.begin(), sum_.end(), 0.0);
    for (int j = 1; j <= r_; ++j) {
      const double* v = in.Line(s - r_ - 1 + j);
      const double w = j;
      for (int i = 0; i < lanes_; ++i) {
        sum_[i] = w * v[i] + sum_[i];
        left_[i] = left_[i] + v[i];
      }
    }
    const double* centre = in.Line(s);
    const double big = r_ + 1;
    for (int i = 0; i < lanes_; ++i) sum_[i] = big * centre[i] + sum_[i];
    for (int j = 1; j <= r_; ++j) {
      const double* v = in.Line(s + j);
      const double w = r_ + 1 - j;
      for (int i = 0; i < lanes_; ++i) {
        sum_[i] = w * v[i] + sum_[i];
        right_[i] = right_[i] + v[i];
      }
    }
    for (int i = 0; i < lanes_; ++i) out[i] = sum_[i] / divisor_;
  }

  void Step(double* out, const double*, const double* el, const double* er, const double* ll,
            const double* lr) {
    for (int i = 0; i < lanes_; ++i) {
      left_[i] = left_[i] + el[i];
      right_[i] = right_[i] + er[i];
      sum_[i] = (right_[i] - left_[i]) + sum_[i];
      out[i] = sum_[i] / divisor_;
      left_[i] = left_[i] - ll[i];
      right_[i] = right_[i] - lr[i];
    }
  }

 private:
  int lanes_, r_;
  std::vector<double> left_, right_, sum_;
  double divisor_;
};

// One pass of radius r >= 1 over in.count lines of `lanes` samples into the
// lines out_first + k out_stride.
template <typename T, typename Lanes>
void RunTentPass(const TentLines<T>& in, std::uint8_t* out_first, std::int64_t out_stride,
                 int lanes, int r, Lanes& state) {
  const int n = in.count;
  const auto out = [&](int k) { return reinterpret_cast<T*>(out_first + k * out_stride); };
  const auto copy_line = [&](int k) {
    std::memcpy(out(k), in.Line(k), static_cast<std::size_t>(lanes) * sizeof(T));
  };
  int s = 0;
  if (in.border == BO_VOID) {
    // Only lines whose whole window lies inside are computed; the others
    // keep the pass's input.
    if (n <= 2 * static_cast<std::int64_t>(r)) {
      for (int k = 0; k < n; ++k) copy_line(k);
      return;
    }
    s = r;
    for (int k = 0; k < r; ++k) {
      copy_line(k);
      copy_line(n - 1 - k);
    }
  }
  state.First(out(s), in, s);
  for (int k = s + 1; k <= n - 1 - s; ++k)
    state.Step(out(k), out(k - 1), in.Line(k - 1), in.Line(k + r), in.Line(k - 1 - r), in.Line(k));
}

// The passes of the four types. `rounded` is the number of leading lanes
// whose uint8 quotients are rounded (the others are truncated).
template <typename Lanes, typename T>
void TentPass(const TentLines<T>& in, std::uint8_t* out_first, std::int64_t out_stride, int lanes,
              int r, int rounded) {
  Lanes state(lanes, r, rounded);
  RunTentPass(in, out_first, out_stride, lanes, r, state);
}

void TentVerticalPassUint8(const TentLines<std::uint8_t>& in, std::uint8_t* out, std::int64_t stride,
                           int lanes, int r, int rounded) {
  TentPass<IntegerTentLanes<std::uint8_t, std::int32_t>>(in, out, stride, lanes, r, rounded);
}

void TentRowPassUint16(const TentLines<std::uint16_t>& in, std::uint8_t* out, std::int64_t stride,
                       int lanes, int r, int) {
  // 65535 (r + 1)^2 leaves 32 bits from radius 181 on.
  if (r <= 180)
    TentPass<IntegerTentLanes<std::uint16_t, std::int32_t>>(in, out, stride, lanes, r, 0);
  else
    TentPass<IntegerTentLanes<std::uint16_t, std::int64_t>>(in, out, stride, lanes, r, 0);
}

void TentLinePassReal32(const TentLines<float>& in, std::uint8_t* out, std::int64_t stride,
                        int lanes, int r, int) {
  TentPass<Real32TentLanes>(in, out, stride, lanes, r, 0);
}

void TentRowPassReal64(const TentLines<double>& in, std::uint8_t* out, std::int64_t stride,
                       int lanes, int r, int) {
  TentPass<Real64TentLanes>(in, out, stride, lanes, r, 0);
}

template <typename T>
void RunPass(const TentLines<T>& in, std::uint8_t* out, std::int64_t stride, int lanes, int r,
             int rounded) {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    TentVerticalPassUint8(in, out, stride, lanes, r, rounded);
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    TentRowPassUint16(in, out, stride, lanes, r, rounded);
  else if constexpr (std::is_same_v<T, float>)
    TentLinePassReal32(in, out, stride, lanes, r, rounded);
  else
    TentRowPassReal64(in, out, stride, lanes, r, rounded);
}

// ---- kind 1: the triangle box of uint8 and uint16 -------------------------
//
// The triangle of radius r convolved with a box of 2r + 1: weights
// K(d) = sum of t(m) over m = d - r .. d + r, t(m) = r + 1 - |m| for |m| <= r,
// over 4r + 1 samples, summing to N = (r + 1)^2 (2r + 1). The window sum moves
// by the difference of two triangle sums, each of which moves by the
// difference of two half-window sums, so a position costs the same few
// additions whatever r is. Under BO_VOID only the positions whose window lies
// inside are computed (none for lines of 4r + 1 samples or fewer) and the
// others are not written.
// Four lanes of samples widened to 32 bits.
template <typename T>
inline __m128i LoadFour(const T* p) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
  } else {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
}

inline __m128i LoadSums(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreSums(std::int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One step of the triangle box for the lanes in whole groups of four (32-bit
// sums): the same sums as the scalar loop; uint8 quotients in single
// precision (rounded below `rounded`, a multiple of 4, truncated above),
// uint16 quotients in double precision, truncated, which is the integer
// quotient for sums below 2^31. Answers the lanes done.
template <typename T>
int TriangleBoxStep4(T* out, int lanes, int rounded, float divisor, std::int32_t* window,
                     std::int32_t* ttri, std::int32_t* tabove, std::int32_t* tbelow,
                     std::int32_t* ltri, std::int32_t* labove, std::int32_t* lbelow, bool more,
                     const T* ta, const T* tb, const T* tc, const T* la, const T* lb, const T* lc,
                     const T* ld) {
  const int end = lanes - lanes % 4;
  const __m128 d = _mm_set1_ps(divisor);
  const __m128d dd = _mm_set1_pd(static_cast<double>(divisor));
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(255);
  for (int i = 0; i < end; i += 4) {
    const __m128i w = _mm_add_epi32(LoadSums(window + i), _mm_sub_epi32(LoadSums(ltri + i), LoadSums(ttri + i)));
    StoreSums(window + i, w);
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      const __m128 q = _mm_div_ps(_mm_cvtepi32_ps(w), d);
      __m128i v = i < rounded ? _mm_cvtps_epi32(q) : _mm_cvttps_epi32(q);
      v = _mm_min_epi32(_mm_max_epi32(v, zero), top);
      v = _mm_packus_epi16(_mm_packus_epi32(v, v), v);
      const std::int32_t bytes = _mm_cvtsi128_si32(v);
      std::memcpy(out + i, &bytes, 4);
    } else {
      const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(w), dd));
      const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(w, 8)), dd));
      const __m128i v = _mm_packus_epi32(_mm_unpacklo_epi64(low, high), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), v);
    }
    if (!more) continue;
    const __m128i a = LoadFour(ta + i), b = LoadFour(tb + i), c = LoadFour(tc + i);
    const __m128i above = LoadSums(tabove + i), below = LoadSums(tbelow + i);
    StoreSums(ttri + i, _mm_add_epi32(LoadSums(ttri + i), _mm_sub_epi32(above, below)));
    StoreSums(tabove + i, _mm_add_epi32(above, _mm_sub_epi32(b, a)));
    StoreSums(tbelow + i, _mm_add_epi32(below, _mm_sub_epi32(a, c)));
    const __m128i la4 = LoadFour(la + i), lb4 = LoadFour(lb + i), lc4 = LoadFour(lc + i),
                  ld4 = LoadFour(ld + i);
    const __m128i lab = _mm_add_epi32(LoadSums(labove + i), _mm_sub_epi32(lb4, la4));
    const __m128i lbe = LoadSums(lbelow + i);
    StoreSums(labove + i, lab);
    StoreSums(ltri + i, _mm_add_epi32(LoadSums(ltri + i), _mm_sub_epi32(lab, lbe)));
    StoreSums(lbelow + i, _mm_add_epi32(lbe, _mm_sub_epi32(ld4, lc4)));
  }
  return end;
}

template <typename T, typename Acc>
void RunTriangleBoxPass(const TentLines<T>& in, std::uint8_t* out_first, std::int64_t out_stride,
                        int lanes, int r, int rounded) {
  const int n = in.count;
  int y0 = 0, y1 = n - 1;
  if (in.border == BO_VOID) {
    if (n <= 4 * static_cast<std::int64_t>(r) + 1) return;
    y0 = 2 * r;
    y1 = n - 1 - 2 * r;
  }
  const auto out = [&](int k) { return reinterpret_cast<T*>(out_first + k * out_stride); };
  const Acc big = static_cast<Acc>(r + 1) * (r + 1) * (2 * static_cast<Acc>(r) + 1);
  const auto store = [&](T* o, const std::vector<Acc>& s) {
    for (int i = 0; i < lanes; ++i) {
      if constexpr (std::is_same_v<T, std::uint8_t>) {
        const float q = static_cast<float>(s[i]) / static_cast<float>(big);
        const long v = i < rounded ? std::lrintf(q) : static_cast<long>(q);
        o[i] = static_cast<T>(v < 0 ? 0 : v > 255 ? 255 : v);
      } else {
        o[i] = static_cast<T>(s[i] / big);
      }
    }
  };
  const auto add = [&](std::vector<Acc>& sum, Acc weight, int k) {
    const T* v = in.Line(k);
    for (int i = 0; i < lanes; ++i) sum[i] += weight * v[i];
  };
  std::vector<Acc> window(lanes, 0);
  // K(d) from K(d - 1): + t(d + r) - t(d - r - 1).
  const auto t = [r](std::int64_t m) -> Acc { return m < -r || m > r ? 0 : r + 1 - (m < 0 ? -m : m); };
  Acc weight = 0;
  for (int d = -2 * r; d <= 2 * r; ++d) {
    weight += t(d + r) - t(d - r - 1);
    add(window, weight, y0 + d);
  }
  store(out(y0), window);
  if (y1 == y0) return;
  // A triangle sum at centre c with its half-window sums: below = c - r .. c,
  // above = c + 1 .. c + r + 1 (the leading stream keeps `above` one centre
  // behind, so that neither stream reads past the lines the window needs).
  struct Stream {
    std::vector<Acc> tri, below, above;
  };
  const auto start = [&](Stream& st, int c, bool lag_above) {
    st.tri.assign(lanes, 0);
    st.below.assign(lanes, 0);
    st.above.assign(lanes, 0);
    for (int j = -r; j <= r; ++j) add(st.tri, t(j), c + j);
    for (int j = c - r; j <= c; ++j) add(st.below, 1, j);
    const int from = lag_above ? c : c + 1;
    for (int j = from; j <= from + r; ++j) add(st.above, 1, j);
  };
  Stream trailing, leading;
  start(trailing, y0 - r, false);
  start(leading, y0 + 1 + r, true);
  int ct = y0 - r, cl = y0 + 1 + r;
  for (int k = y0 + 1; k <= y1; ++k) {
    // After the last output the triangle sums need not move (and must not
    // read past the window).
    const bool more = k < y1;
    const T *ta = nullptr, *tb = nullptr, *tc = nullptr, *la = nullptr, *lb = nullptr,
            *lc = nullptr, *ld = nullptr;
    if (more) {
      ta = in.Line(ct + 1);  // trailing: T(c + 1) = T(c) + above(c) - below(c), then both move
      tb = in.Line(ct + r + 2);
      tc = in.Line(ct - r);
      la = in.Line(cl);  // leading: above moves to c first, then T and below
      lb = in.Line(cl + r + 1);
      lc = in.Line(cl - r);
      ld = in.Line(cl + 1);
    }
    T* o = out(k);
    int i = 0;
    if constexpr (std::is_same_v<Acc, std::int32_t>)
      i = TriangleBoxStep4<T>(o, lanes, rounded, static_cast<float>(big), window.data(), trailing.tri.data(),
                              trailing.above.data(), trailing.below.data(), leading.tri.data(),
                              leading.above.data(), leading.below.data(), more, ta, tb, tc, la, lb,
                              lc, ld);
    for (; i < lanes; ++i) {
      window[i] += leading.tri[i] - trailing.tri[i];
      if constexpr (std::is_same_v<T, std::uint8_t>) {
        const float q = static_cast<float>(window[i]) / static_cast<float>(big);
        const long v = i < rounded ? std::lrintf(q) : static_cast<long>(q);
        o[i] = static_cast<T>(v < 0 ? 0 : v > 255 ? 255 : v);
      } else {
        o[i] = static_cast<T>(window[i] / big);
      }
      if (!more) continue;
      trailing.tri[i] += trailing.above[i] - trailing.below[i];
      trailing.above[i] += static_cast<Acc>(tb[i]) - ta[i];
      trailing.below[i] += static_cast<Acc>(ta[i]) - tc[i];
      leading.above[i] += static_cast<Acc>(lb[i]) - la[i];
      leading.tri[i] += leading.above[i] - leading.below[i];
      leading.below[i] += static_cast<Acc>(ld[i]) - lc[i];
    }
    if (more) {
      ++ct;
      ++cl;
    }
  }
}

// ---- kind 1: the recursive Gaussian of real32 and real64 --------------------

template <typename T>
struct RecursiveCoefficients {
  bool filters = false;  // false: the axis stays as it is
  T gain = 1, b1 = 0, b2 = 0;
};

// The second-order recursion of a sigma: the base pole 1.69593 + 0.5996 i
// raised to the power 1 / |q|, q the larger root of s^2 = a q^2 + b q + c.
// q is negative below sigma 2.1306, and the smoothing is not monotonic in
// sigma (it vanishes near 2.1306, where the pole's power is no longer
// finite and the axis is left as it is).
template <typename T>
RecursiveCoefficients<T> RecursiveCoefficientsOf(float sigma) {
  RecursiveCoefficients<T> k;
  if (!(sigma > 0.0f) || !std::isfinite(sigma)) return k;
  constexpr bool kSingle = std::is_same_v<T, float>;
  const T c0 = kSingle ? T(4.539542f) : T(4.53954235);
  const T a4 = kSingle ? T(4.0863357f) : T(4.0863358);
  const T b_sq = kSingle ? T(4.449442f * 4.449442f) : T(19.797534645297045);
  const T b = kSingle ? T(4.449442f) : T(4.44944206);
  const T a2 = kSingle ? T(2.0431678f) : T(2.0431679);
  const T magnitude = kSingle ? T(1.7988048f) : T(1.7988048045577374);
  const T s2 = static_cast<T>(sigma * sigma);
  const T v = b_sq - (c0 - s2) * a4;
  T q = (std::sqrt(v) - b) / a2;
  q = q < 0 ? -q : q;
  T theta, re, im;
  const T e = T(1) / q;
  const T power = std::pow(magnitude, e);
  if constexpr (kSingle) {
    theta = det_atan2f(0.5996f, 1.69593f);
    const float phi = theta / q;
    re = power * det_cosf(phi);
    im = std::pow(magnitude, e) * det_sinf(phi);
  } else {
    theta = det_atan2(0.5996, 1.69593);
    const double phi = theta / q;
    re = power * det_cos(phi);
    im = std::pow(magnitude, e) * det_sin(phi);
  }
  const T square = im * im + re * re;
  if (!std::isfinite(power) || !std::isfinite(square) || !(square > 0)) return k;
  k.b2 = T(1) / square;
  k.b1 = -k.b2 * (re + re);
  k.gain = (T(1) + k.b1) + k.b2;
  k.filters = true;
  return k;
}

// A causal then an anticausal recursion along every lane; outside values
// from the border rule (never from the causal output). Under BO_VOID lines
// of 3 samples or fewer are not written.
template <typename T>
void RunRecursivePass(const TentLines<T>& in, std::uint8_t* out_first, std::int64_t out_stride,
                      int lanes, const RecursiveCoefficients<T>& k) {
  const int n = in.count;
  const auto out = [&](int j) { return reinterpret_cast<T*>(out_first + j * out_stride); };
  const T g = k.gain, b1 = k.b1, b2 = k.b2;
  // o may be x itself (the anticausal pass runs in place): every lane is
  // read before it is written.
  const auto step = [&](T* o, const T* x, const T* p1, const T* p2) {
    int i = 0;
    if constexpr (std::is_same_v<T, float>) {
      const __m128 vg = _mm_set1_ps(g), v1 = _mm_set1_ps(b1), v2 = _mm_set1_ps(b2);
      for (; i + 4 <= lanes; i += 4)
        _mm_storeu_ps(o + i, _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(vg, _mm_loadu_ps(x + i)),
                                                   _mm_mul_ps(v1, _mm_loadu_ps(p1 + i))),
                                        _mm_mul_ps(v2, _mm_loadu_ps(p2 + i))));
    } else {
      const __m128d vg = _mm_set1_pd(g), v1 = _mm_set1_pd(b1), v2 = _mm_set1_pd(b2);
      for (; i + 2 <= lanes; i += 2)
        _mm_storeu_pd(o + i, _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(vg, _mm_loadu_pd(x + i)),
                                                   _mm_mul_pd(v1, _mm_loadu_pd(p1 + i))),
                                        _mm_mul_pd(v2, _mm_loadu_pd(p2 + i))));
    }
    for (; i < lanes; ++i) o[i] = (g * x[i] - b1 * p1[i]) - b2 * p2[i];
  };
  if (in.border == BO_VOID) {
    if (n <= 3) return;
    std::memcpy(out(0), in.Line(0), static_cast<std::size_t>(lanes) * sizeof(T));
    std::memcpy(out(1), in.Line(1), static_cast<std::size_t>(lanes) * sizeof(T));
    for (int j = 2; j < n; ++j) step(out(j), in.Line(j), out(j - 1), out(j - 2));
    step(out(n - 3), out(n - 3), in.Line(n - 2), in.Line(n - 1));
    step(out(n - 4), out(n - 4), out(n - 3), in.Line(n - 2));
    for (int j = n - 5; j >= 0; --j) step(out(j), out(j), out(j + 1), out(j + 2));
    return;
  }
  // One-sample lines take their outside values from the border rule too.
  step(out(0), in.Line(0), in.Line(-1), in.Line(-2));
  if (n > 1) step(out(1), in.Line(1), out(0), in.Line(-1));
  for (int j = 2; j < n; ++j) step(out(j), in.Line(j), out(j - 1), out(j - 2));
  step(out(n - 1), out(n - 1), in.Line(n), in.Line(n + 1));
  if (n > 1) step(out(n - 2), out(n - 2), out(n - 1), in.Line(n));
  for (int j = n - 3; j >= 0; --j) step(out(j), out(j), out(j + 1), out(j + 2));
}

// ---- the frame shared by the kinds ------------------------------------------

// What a kind runs along each axis. `margin` is what it reads beyond the
// image under BO_IGNORE; `runs` whether the axis is filtered at all.
template <typename T>
struct TentKind {
  static constexpr bool kKindOne = false;
  static constexpr bool kHorizontalFirst = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, float>;
  int radius[2];  // x, y
  bool Runs(int axis) const { return radius[axis] >= 1; }
  int Margin(int axis) const { return radius[axis]; }
  void Pass(int axis, const TentLines<T>& in, std::uint8_t* out, std::int64_t stride, int lanes,
            int rounded) const {
    RunPass<T>(in, out, stride, lanes, radius[axis], rounded);
  }
};

template <typename T>
struct TriangleBoxKind {
  static constexpr bool kKindOne = true;
  static constexpr bool kHorizontalFirst = true;
  int radius[2];
  bool Runs(int axis) const { return radius[axis] >= 1; }
  int Margin(int axis) const { return 2 * radius[axis]; }
  void Pass(int axis, const TentLines<T>& in, std::uint8_t* out, std::int64_t stride, int lanes,
            int rounded) const {
    // 32-bit sums while exact: 255 N below 2^31 up to radius 160, 65535 N up
    // to radius 24.
    const int exact = std::is_same_v<T, std::uint8_t> ? 160 : 24;
    if (radius[axis] <= exact)
      RunTriangleBoxPass<T, std::int32_t>(in, out, stride, lanes, radius[axis], rounded);
    else
      RunTriangleBoxPass<T, std::int64_t>(in, out, stride, lanes, radius[axis], rounded);
  }
};

template <typename T>
struct RecursiveKind {
  static constexpr bool kKindOne = true;
  static constexpr bool kHorizontalFirst = true;
  RecursiveCoefficients<T> axis_coefficients[2];
  bool Runs(int axis) const { return axis_coefficients[axis].filters; }
  int Margin(int axis) const { return Runs(axis) ? 2 : 0; }
  void Pass(int axis, const TentLines<T>& in, std::uint8_t* out, std::int64_t stride, int lanes,
            int) const {
    RunRecursivePass<T>(in, out, stride, lanes, axis_coefficients[axis]);
  }
};

// Both passes of a kind over the channel-unfolded images: along x on
// transposed strips of rows, one channel at a time; along y over the rows.
// Kind 2 lets its type choose the order and gives the positions a pass does
// not compute the pass's input; kind 1 filters along x first, into dst, and
// leaves such positions as dst held them.
template <typename T, typename Kind>
class LineFilter {
 public:
  LineFilter(PixImg& dst, const PixImg& src, const Kind& kind, int border, const T* border_value)
      : kind_(kind), border_(border), border_value_(border_value), channels_(src.channels),
        width_(src.width), height_(src.height) {
    UnfoldChannelsView(dst_, dst);
    UnfoldChannelsView(src_, src);
  }

  int Run() {
    const bool x = kind_.Runs(0), y = kind_.Runs(1);
    if (!x && !y) return CopyImageRowsBySampleSize(dst_, src_);
    if constexpr (Kind::kKindOne) {
      if (!y) return Horizontal(src_, dst_);
      if (!x) return Vertical(src_, src_, dst_);
      if (const int rc = Horizontal(src_, dst_); rc < 0) return rc;
      piximg::ImageGuard middle;
      if (const int rc = Allocate(middle.get(), dst_.width, height_); rc < 0) return rc;
      if (const int rc = CopyImageRowsBySampleSize(middle.get(), dst_); rc < 0) return rc;
      return Vertical(middle.get(), src_, dst_);
    } else if constexpr (Kind::kHorizontalFirst) {
      if (!y) return Horizontal(src_, dst_);
      if (!x) return Vertical(src_, src_, dst_);
      piximg::ImageGuard middle;
      if (const int rc = Allocate(middle.get(), dst_.width, height_); rc < 0) return rc;
      if (const int rc = Horizontal(src_, middle.get()); rc < 0) return rc;
      return Vertical(middle.get(), src_, dst_);
    } else {
      if (!y) return Horizontal(src_, dst_);
      if (!x) return Vertical(src_, src_, dst_);
      // Under BO_IGNORE the columns beside the image are filtered along y
      // too, so that the horizontal pass reads them as its margins.
      const int margin = border_ == BO_IGNORE ? kind_.Margin(0) * channels_ : 0;
      PixImg wide{};
      MakeRegionView(wide, src_, -margin, 0, src_.width + 2 * margin, height_, false);
      piximg::ImageGuard middle;
      if (const int rc = Allocate(middle.get(), wide.width, height_); rc < 0) return rc;
      if (const int rc = Vertical(wide, wide, middle.get()); rc < 0) return rc;
      PixImg inner{};
      MakeRegionView(inner, middle.get(), margin, 0, src_.width, height_, false);
      return Horizontal(inner, dst_);
    }
  }

 private:
  static int Allocate(PixImg& img, std::int64_t width, std::int64_t height) {
    if (width > INT_MAX || height > INT_MAX) return piximg::MEMORY_ERROR;
    img.scalar_type = kPixTypeOf<T>;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.channels = 1;
    const int rc = piximg::AllocImage(img, 16);
    return rc == piximg::CONTRACT_VIOLATION ? piximg::MEMORY_ERROR : rc;
  }

  static int Transpose(PixImg& dst, const PixImg& src) {
    const auto transpose = piximg::BySampleSize<T>(TransposeImage8, TransposeImage8, TransposeImage16,
                                                   TransposeImage32, TransposeImage64);
    return transpose(dst, src);
  }

  // Along x, one channel at a time, on transposed copies of strips of `in`
  // (an unfolded view; under BO_IGNORE the margin beside each row is read):
  // a strip of rows becomes a few lines of lanes that stay in cache. Strips
  // are whole 16-row blocks, so a row is rounded (uint8) exactly when it lies
  // in a whole 16-row block of the image.
  int Horizontal(const PixImg& in, PixImg& out) {
    const int c_count = channels_;
    const int margin = border_ == BO_IGNORE ? kind_.Margin(0) : 0;
    const std::int64_t lines = static_cast<std::int64_t>(width_) + 2 * std::int64_t{margin};
    const std::int64_t line_bytes = lines * c_count * static_cast<std::int64_t>(sizeof(T));
    const std::int64_t fit = (std::int64_t{1} << 19) / line_bytes / 16 * 16;
    const int strip = static_cast<int>(fit < 16 ? 16 : fit > 256 ? 256 : fit);
    const int rounded_rows = height_ - height_ % 16;
    // Kind 1 leaves the positions it does not compute as dst held them.
    const bool keep = Kind::kKindOne && border_ == BO_VOID;
    piximg::ImageGuard t_in, t_out;
    const int first_strip = height_ < strip ? height_ : strip;
    if (const int rc = Allocate(t_in.get(), first_strip, lines * c_count); rc < 0) return rc;
    if (const int rc = Allocate(t_out.get(), first_strip, std::int64_t{width_} * c_count); rc < 0)
      return rc;
    std::vector<T> constant;
    for (int y0 = 0; y0 < height_; y0 += strip) {
      const int rows = height_ - y0 < strip ? height_ - y0 : strip;
      PixImg wide{}, target{}, tin{}, tout{};
      MakeRegionView(wide, in, -margin * c_count, y0, static_cast<int>(lines * c_count), rows,
                     false);
      MakeRegionView(target, out, 0, y0, out.width, rows, false);
      MakeRegionView(tin, t_in.get(), 0, 0, rows, t_in->height, false);
      MakeRegionView(tout, t_out.get(), 0, 0, rows, t_out->height, false);
      if (const int rc = Transpose(tin, wide); rc < 0) return rc;
      if (keep)
        if (const int rc = Transpose(tout, target); rc < 0) return rc;
      for (int c = 0; c < c_count; ++c) {
        TentLines<T> l;
        l.stride = std::int64_t{tin.stride} * c_count;
        l.first = tin.p_zero_line + (std::int64_t{margin} * c_count + c) * tin.stride;
        l.count = width_;
        l.border = border_;
        l.outer = l.first;
        l.outer_stride = l.stride;
        if (border_ == BO_CONSTANT) {
          constant.assign(static_cast<std::size_t>(rows), border_value_[c]);
          l.constant = constant.data();
        }
        const int rounded = rounded_rows - y0 < 0 ? 0 : rounded_rows - y0 > rows ? rows : rounded_rows - y0;
        kind_.Pass(0, l, tout.p_zero_line + std::int64_t{c} * tout.stride,
                   std::int64_t{tout.stride} * c_count, rows, rounded);
      }
      if (const int rc = Transpose(target, tout); rc < 0) return rc;
    }
    return 0;
  }

  // Along y over the rows of `in`; under BO_IGNORE the rows beyond the ends
  // are those of `outer` at the same places. Under BO_CONSTANT each sample
  // column meets its own channel's value.
  int Vertical(const PixImg& in, const PixImg& outer, PixImg& out) {
    TentLines<T> l;
    l.first = in.p_zero_line;
    l.stride = in.stride;
    l.count = height_;
    l.border = border_;
    l.outer = outer.p_zero_line;
    l.outer_stride = outer.stride;
    std::vector<T> constant;
    if (border_ == BO_CONSTANT) {
      constant.resize(static_cast<std::size_t>(in.width));
      for (int j = 0; j < in.width; ++j) constant[j] = border_value_[j % channels_];
      l.constant = constant.data();
    }
    kind_.Pass(1, l, out.p_zero_line, out.stride, in.width, in.width - in.width % 16);
    return 0;
  }

  PixImg dst_{}, src_{};
  Kind kind_;
  int border_;
  const T* border_value_;
  int channels_, width_, height_;
};

template <typename T>
constexpr int kTentRadiusLimit = std::is_same_v<T, std::uint8_t> ? kGaussTentRadiusLimit8
                                                                 : kGaussTentRadiusLimit;

// The checks every kind's kernel makes before anything is written.
int CheckKindCall(const PixImg& dst, const PixImg& src, int border, const void* border_value) {
  if (dst.channels != src.channels || dst.width != src.width || dst.height != src.height)
    return piximg::CONTRACT_VIOLATION;
  if (border < BO_IGNORE || border > BO_VOID) return piximg::NOT_IMPLEMENTED;
  if (border == BO_CONSTANT && border_value == nullptr) return piximg::CONTRACT_VIOLATION;
  return 0;
}

template <typename T, typename Kind>
int RunKind(PixImg& dst, const PixImg& src, const Kind& kind, int border, const T* border_value) {
  if (src.width == 0 || src.height == 0) return 0;
  try {
    return LineFilter<T, Kind>(dst, src, kind, border, border_value).Run();
  } catch (const std::bad_alloc&) {
    return piximg::MEMORY_ERROR;
  }
}

}  // namespace

int GaussTentRadius(float sigma) {
  const float twice = sigma + sigma;
  if (!(twice > -2147483648.0f && twice < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(twice);
}

template <typename T>
int GaussFilterTentKernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                          const T* border_value) {
  if (const int rc = CheckKindCall(dst, src, border, border_value); rc < 0) return rc;
  if (rx > kTentRadiusLimit<T> || ry > kTentRadiusLimit<T>) return piximg::CONTRACT_VIOLATION;
  // Line indices around the image stay within 32 bits.
  if (src.width + 2 * std::int64_t{rx > 0 ? rx : 0} > INT_MAX ||
      src.height + 2 * std::int64_t{ry > 0 ? ry : 0} > INT_MAX)
    return piximg::CONTRACT_VIOLATION;
  return RunKind<T>(dst, src, TentKind<T>{{rx, ry}}, border, border_value);
}

template <typename T>
int GaussFilterKind2Vector(PixImg& dst, const PixImg& src, int border, const T* border_value,
                           float sigma_x, float sigma_y) {
  if (sigma_x == 0.0f && sigma_y == 0.0f) {
    if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
    return CopyImageRowsBySampleSize(dst, src);
  }
  return GaussFilterTentKernel<T>(dst, src, GaussTentRadius(sigma_x), GaussTentRadius(sigma_y),
                                  border, border_value);
}

int GaussTriangleBoxRadius(float sigma) {
  if (!(sigma > -2147483648.0f && sigma < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(sigma);
}

namespace {

template <typename T>
int TriangleBoxKernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                      const T* border_value) {
  if (const int rc = CheckKindCall(dst, src, border, border_value); rc < 0) return rc;
  if (rx > kGaussTriangleBoxRadiusLimit || ry > kGaussTriangleBoxRadiusLimit)
    return piximg::CONTRACT_VIOLATION;
  // Line indices reach 2r + 2 beyond either end.
  if (src.width + 4 * std::int64_t{rx > 0 ? rx : 0} + 4 > INT_MAX ||
      src.height + 4 * std::int64_t{ry > 0 ? ry : 0} + 4 > INT_MAX)
    return piximg::CONTRACT_VIOLATION;
  return RunKind<T>(dst, src, TriangleBoxKind<T>{{rx, ry}}, border, border_value);
}

template <typename T>
int TriangleBoxEntry(PixImg& dst, const PixImg& src, int border, const T* border_value,
                     float sigma_x, float sigma_y) {
  if (sigma_x == 0.0f && sigma_y == 0.0f) {
    if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
    return CopyImageRowsBySampleSize(dst, src);
  }
  return TriangleBoxKernel<T>(dst, src, GaussTriangleBoxRadius(sigma_x),
                              GaussTriangleBoxRadius(sigma_y), border, border_value);
}

template <typename T>
int RecursiveKernel(PixImg& dst, const PixImg& src, int border, const T* border_value,
                    float sigma_x, float sigma_y) {
  if (const int rc = CheckKindCall(dst, src, border, border_value); rc < 0) return rc;
  if (src.width > INT_MAX - 4 || src.height > INT_MAX - 4) return piximg::CONTRACT_VIOLATION;
  const RecursiveKind<T> kind{{RecursiveCoefficientsOf<T>(sigma_x), RecursiveCoefficientsOf<T>(sigma_y)}};
  return RunKind<T>(dst, src, kind, border, border_value);
}

template <typename T>
int RecursiveEntry(PixImg& dst, const PixImg& src, int border, const T* border_value,
                   float sigma_x, float sigma_y) {
  if (sigma_x == 0.0f && sigma_y == 0.0f) {
    if (dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
    return CopyImageRowsBySampleSize(dst, src);
  }
  return RecursiveKernel<T>(dst, src, border, border_value, sigma_x, sigma_y);
}

}  // namespace

int GaussTriangleBox8(PixImg& dst, const PixImg& src, int border, const std::uint8_t* border_value,
                      float sigma_x, float sigma_y) {
  return TriangleBoxEntry(dst, src, border, border_value, sigma_x, sigma_y);
}
int GaussTriangleBox8Kernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                            const std::uint8_t* border_value) {
  return TriangleBoxKernel(dst, src, rx, ry, border, border_value);
}
int GaussTriangleBox16(PixImg& dst, const PixImg& src, int border,
                       const std::uint16_t* border_value, float sigma_x, float sigma_y) {
  return TriangleBoxEntry(dst, src, border, border_value, sigma_x, sigma_y);
}
int GaussTriangleBox16Kernel(PixImg& dst, const PixImg& src, int rx, int ry, int border,
                             const std::uint16_t* border_value) {
  return TriangleBoxKernel(dst, src, rx, ry, border, border_value);
}
int GaussRecursiveReal32(PixImg& dst, const PixImg& src, int border, const real32_t* border_value,
                         float sigma_x, float sigma_y) {
  return RecursiveEntry(dst, src, border, border_value, sigma_x, sigma_y);
}
int GaussRecursiveReal32Kernel(PixImg& dst, const PixImg& src, int border,
                               const real32_t* border_value, float sigma_x, float sigma_y) {
  return RecursiveKernel(dst, src, border, border_value, sigma_x, sigma_y);
}
int GaussRecursiveReal64(PixImg& dst, const PixImg& src, int border, const real64_t* border_value,
                         float sigma_x, float sigma_y) {
  return RecursiveEntry(dst, src, border, border_value, sigma_x, sigma_y);
}
int GaussRecursiveReal64Kernel(PixImg& dst, const PixImg& src, int border,
                               const real64_t* border_value, float sigma_x, float sigma_y) {
  return RecursiveKernel(dst, src, border, border_value, sigma_x, sigma_y);
}

template <>
int GaussFilterKind1Vector<std::uint8_t>(PixImg& dst, const PixImg& src, int border,
                                         const std::uint8_t* border_value, float sigma_x,
                                         float sigma_y) {
  return GaussTriangleBox8(dst, src, border, border_value, sigma_x, sigma_y);
}
template <>
int GaussFilterKind1Vector<std::uint16_t>(PixImg& dst, const PixImg& src, int border,
                                          const std::uint16_t* border_value, float sigma_x,
                                          float sigma_y) {
  return GaussTriangleBox16(dst, src, border, border_value, sigma_x, sigma_y);
}
template <>
int GaussFilterKind1Vector<real32_t>(PixImg& dst, const PixImg& src, int border,
                                     const real32_t* border_value, float sigma_x, float sigma_y) {
  return GaussRecursiveReal32(dst, src, border, border_value, sigma_x, sigma_y);
}
template <>
int GaussFilterKind1Vector<real64_t>(PixImg& dst, const PixImg& src, int border,
                                     const real64_t* border_value, float sigma_x, float sigma_y) {
  return GaussRecursiveReal64(dst, src, border, border_value, sigma_x, sigma_y);
}

#define QZ_GAUSS_TENT_FOR_TYPE(T)                                                              \
  template int GaussFilterTentKernel<T>(PixImg&, const PixImg&, int, int, int, const T*);     \
  template int GaussFilterKind2Vector<T>(PixImg&, const PixImg&, int, const T*, float, float);
QZ_GAUSS_TENT_FOR_TYPE(std::uint8_t)
QZ_GAUSS_TENT_FOR_TYPE(std::uint16_t)
QZ_GAUSS_TENT_FOR_TYPE(real32_t)
QZ_GAUSS_TENT_FOR_TYPE(real64_t)
#undef QZ_GAUSS_TENT_FOR_TYPE
