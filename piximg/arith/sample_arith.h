#pragma once
// The per-sample arithmetic of MergeImage, one definition for the two-image
// and the image-with-constant kernels and for the last samples of every vector
// loop.
//
// 8- and 16-bit integer results saturate, 32- and 64-bit ones wrap; means of
// integers round halves upward; quotients of integers round halves away from
// zero; roots of integers are taken in single precision for the 8- and 16-bit
// types and in double precision for the wider ones, then rounded half up and
// limited to the type's maximum; integer powers are taken in double precision,
// truncated toward zero and saturated (for every width).
//
// Integer division never traps: a zero divisor gives 0 for a zero dividend,
// the type's maximum for a positive and its minimum for a negative one; the
// minimum of a signed type divided by -1 gives the minimum (the quotient's
// low bits).
//
// Internal linkage throughout: files built for different instruction sets
// include this header.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "piximg/pix_img.h"

namespace {

template <typename T>
inline constexpr bool kIsNarrowInt = std::is_integral_v<T> && sizeof(T) <= 2;
template <typename T>
inline constexpr bool kIsWideInt = std::is_integral_v<T> && sizeof(T) >= 4;

template <typename T>
constexpr T SaturateFrom64(std::int64_t v) {
  constexpr std::int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// x truncated toward zero and saturated to T; NaN gives 0.
template <typename T>
T SaturateTruncate(double x) {
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  // One above the maximum; for 64-bit types the maximum itself rounds to 2^64 or 2^63.
  constexpr double above = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  if (x != x) return 0;
  if (x <= lo) return std::numeric_limits<T>::min();
  if (x >= above) return std::numeric_limits<T>::max();
  return static_cast<T>(x);
}

template <typename T>
T RoundedQuotient(T a, T b) {
  constexpr T kMin = std::numeric_limits<T>::min(), kMax = std::numeric_limits<T>::max();
  if (b == 0) return a > 0 ? kMax : (a == 0 ? T{0} : kMin);
  if constexpr (std::is_unsigned_v<T>) {
    using W = std::conditional_t<sizeof(T) <= 4, std::uint64_t, unsigned __int128>;
    return static_cast<T>((static_cast<W>(a) + b / 2) / b);
  } else {
    if (a == kMin && b == -1) return kMin;
    using W = std::conditional_t<sizeof(T) <= 4, std::int64_t, __int128>;
    const W wb = b;
    const W h = (wb < 0 ? -wb : wb) / 2;
    const W wa = a;
    return static_cast<T>(wa >= 0 ? (wa + h) / wb : (wa - h) / wb);
  }
}

// The result of operation Op (a BiOp code) on the samples a and b.
template <typename T, int Op>
T ApplyOp(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    if constexpr (Op == BIOP_MIN)
      return a < b ? a : b;
    else if constexpr (Op == BIOP_MAX)
      return a > b ? a : b;
    else if constexpr (Op == BIOP_ADD)
      return a + b;
    else if constexpr (Op == BIOP_DIF)
      return a - b;
    else if constexpr (Op == BIOP_ADF)
      return std::fabs(a - b);
    else if constexpr (Op == BIOP_MUL)
      return a * b;
    else if constexpr (Op == BIOP_AVE)
      return (a + b) * T(0.5);
    else if constexpr (Op == BIOP_EUC)
      return std::sqrt(a * a + b * b);
    else if constexpr (Op == BIOP_DIV)
      return a / b;
    else if constexpr (Op == BIOP_SSQ)
      return a * a + b * b;
    else if constexpr (Op == BIOP_POW)
      return std::pow(a, b);
    else
      static_assert(Op == BIOP_MIN, "no such operation on real samples");
  } else {
    using U = std::make_unsigned_t<T>;
    constexpr T kMax = std::numeric_limits<T>::max();
    if constexpr (Op == BIOP_MIN) {
      return a < b ? a : b;
    } else if constexpr (Op == BIOP_MAX) {
      return a > b ? a : b;
    } else if constexpr (Op == BIOP_ADD) {
      if constexpr (kIsNarrowInt<T>)
        return SaturateFrom64<T>(std::int64_t{a} + b);
      else
        return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
    } else if constexpr (Op == BIOP_DIF) {
      if constexpr (kIsNarrowInt<T>)
        return SaturateFrom64<T>(std::int64_t{a} - b);
      else
        return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
    } else if constexpr (Op == BIOP_ADF) {
      if constexpr (kIsNarrowInt<T>) {
        const std::int64_t d = std::int64_t{a} - b;
        return SaturateFrom64<T>(d < 0 ? -d : d);
      } else {
        return a > b ? static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)))
                     : static_cast<T>(static_cast<U>(static_cast<U>(b) - static_cast<U>(a)));
      }
    } else if constexpr (Op == BIOP_MUL) {
      if constexpr (kIsNarrowInt<T>)
        return SaturateFrom64<T>(std::int64_t{a} * b);
      else
        return static_cast<T>(static_cast<U>(static_cast<U>(a) * static_cast<U>(b)));
    } else if constexpr (Op == BIOP_AVE) {
      // Arithmetic shifts: floor(a / 2) + floor(b / 2) + the carry of the low bits.
      return static_cast<T>((a >> 1) + (b >> 1) + ((a | b) & 1));
    } else if constexpr (Op == BIOP_EUC) {
      if constexpr (kIsNarrowInt<T>) {
        const float fa = static_cast<float>(a), fb = static_cast<float>(b);
        const float s = std::sqrt(fa * fa + fb * fb) + 0.5f;
        return s >= static_cast<float>(kMax) ? kMax : static_cast<T>(s);
      } else {
        const double da = static_cast<double>(a), db = static_cast<double>(b);
        const double s = std::sqrt(da * da + db * db) + 0.5;
        return s >= static_cast<double>(kMax) ? kMax : static_cast<T>(s);
      }
    } else if constexpr (Op == BIOP_DIV) {
      return RoundedQuotient(a, b);
    } else if constexpr (Op == BIOP_SSQ) {
      if constexpr (kIsNarrowInt<T>) {
        return SaturateFrom64<T>(std::int64_t{a} * a + std::int64_t{b} * b);
      } else {
        return static_cast<T>(
            static_cast<U>(static_cast<U>(static_cast<U>(a) * static_cast<U>(a)) +
                           static_cast<U>(static_cast<U>(b) * static_cast<U>(b))));
      }
    } else if constexpr (Op == BIOP_POW) {
      return SaturateTruncate<T>(std::pow(static_cast<double>(a), static_cast<double>(b)));
    } else if constexpr (Op == BIOP_AND) {
      return static_cast<T>(a & b);
    } else if constexpr (Op == BIOP_OR) {
      return static_cast<T>(a | b);
    } else if constexpr (Op == BIOP_XOR) {
      return static_cast<T>(a ^ b);
    } else {
      static_assert(Op == BIOP_MIN, "no such operation on integer samples");
    }
  }
}

}  // namespace
