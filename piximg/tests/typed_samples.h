#pragma once
// Typed access to the samples of test images, and random samples that favour
// the values where arithmetic goes wrong: the type's extremes, zero, one and
// minus one, and for real types signed zeros, infinities and NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/pix_img.h"
#include "piximg/testing/test_images.h"

namespace piximg_test {

template <typename T>
T Get(const PixImg& img, int y, int x, int c) {
  const std::uint64_t bits = GetSample(img, y, x, c);
  T v;
  std::memcpy(&v, &bits, sizeof(T));
  return v;
}

template <typename T>
void Set(PixImg& img, int y, int x, int c, T v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof(T));
  SetSample(img, y, x, c, bits);
}

// Equal bit patterns (so that NaN equals the same NaN and 0 differs from -0).
template <typename T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
T SpecialSample(std::mt19937& rng) {
  using L = std::numeric_limits<T>;
  const int pick = std::uniform_int_distribution<int>(0, 15)(rng);
  if constexpr (std::is_floating_point_v<T>) {
    switch (pick) {
      case 0: return T(0);
      case 1: return -T(0);
      case 2: return L::infinity();
      case 3: return -L::infinity();
      case 4: return L::quiet_NaN();
      case 5: return T(1);
      case 6: return T(-1);
      case 7: return L::max();
      case 8: return L::denorm_min();
      case 9: return T(0.5);
      case 10: return T(std::uniform_int_distribution<int>(-300, 300)(rng));
      default: return static_cast<T>(std::uniform_real_distribution<double>(-1000, 1000)(rng));
    }
  } else {
    switch (pick) {
      case 0: return L::min();
      case 1: return L::max();
      case 2: return T(0);
      case 3: return T(1);
      case 4: return static_cast<T>(-1);
      case 5: return static_cast<T>(L::max() - 1);
      case 6: return static_cast<T>(L::min() + 1);
      case 7: return T(2);
      case 8: return static_cast<T>(std::uniform_int_distribution<int>(-20, 20)(rng));
      default: {
        std::uint64_t bits = (std::uint64_t{rng()} << 32) | rng();
        T v;
        std::memcpy(&v, &bits, sizeof(T));
        return v;
      }
    }
  }
}

// A random sample for tests of means: the special values of the integer
// types, but finite values in [-1000, 1000) for the real types, whose
// infinities and NaN would swamp every mean they enter.
template <typename T>
T FiniteSpecialSample(std::mt19937& rng) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(std::uniform_real_distribution<double>(-1000, 1000)(rng));
  } else {
    return SpecialSample<T>(rng);
  }
}

// The mean of samples as the averaging operations compute it: real types sum
// in their own precision, in order, and divide; integer types take the exact
// mean rounded to nearest, halves away from zero. 64-bit integers averaged in
// single precision (single_precision64) instead sum and divide as floats,
// truncate, and saturate at the type's range.
template <typename T>
T MeanRef(const std::vector<T>& xs, bool single_precision64) {
  const std::int64_t n = static_cast<std::int64_t>(xs.size());
  if constexpr (std::is_floating_point_v<T>) {
    T s = xs[0];
    for (std::size_t i = 1; i < xs.size(); ++i) s = s + xs[i];
    return s / static_cast<T>(n);
  } else {
    if (sizeof(T) == 8 && single_precision64) {
      float s = static_cast<float>(xs[0]);
      for (std::size_t i = 1; i < xs.size(); ++i) s = s + static_cast<float>(xs[i]);
      const float q = s / static_cast<float>(n);
      if (q >= std::ldexp(1.0f, std::is_signed_v<T> ? 63 : 64)) return std::numeric_limits<T>::max();
      if (q <= -std::ldexp(1.0f, 63)) return std::numeric_limits<T>::min();
      return static_cast<T>(q);
    }
    __int128 s = 0;
    for (T x : xs) s += x;
    const __int128 half = n / 2;
    return static_cast<T>(s >= 0 ? (s + half) / n : (s - half) / n);
  }
}

template <typename T>
void FillSpecial(PixImg& img, std::mt19937& rng) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) Set<T>(img, y, x, c, SpecialSample<T>(rng));
}

// Calls body(T{}) for each of the ten typed sample types.
template <typename Body>
void ForEachTypedType(Body&& body) {
  body(std::uint8_t{});
  body(std::uint16_t{});
  body(std::uint32_t{});
  body(std::uint64_t{});
  body(std::int8_t{});
  body(std::int16_t{});
  body(std::int32_t{});
  body(std::int64_t{});
  body(real32_t{});
  body(real64_t{});
}

inline const char* TypeName(int type) {
  static const char* const kNames[] = {"uint1", "uint8", "uint16", "uint32", "uint64", "int8",
                                       "int16", "int32", "int64",  "real16", "real32", "real64"};
  return type >= 0 && type < 12 ? kNames[type] : "?";
}

}  // namespace piximg_test
