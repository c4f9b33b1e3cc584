#pragma once
// The engine's own elementary functions: fixed sequences of IEEE-754
// operations (no fused multiply-add, no extended precision), so that angles
// come out bit for bit the same on every platform and compiler. Only sqrt,
// floor, ldexp and frexp are taken from the platform library, as they are
// exact or correctly rounded. Out-of-domain arguments give NaN, overflowing
// powers +-infinity, underflowing ones +0, and arguments beyond the reduction
// limits +0 (sine and cosine above 2^30 in magnitude, tangent above 8192);
// nothing throws or sets errno. Like the C library functions they stand in
// for, they live in the global namespace.
//
// The single-precision sine and cosine are defined in this header, so that
// the warps inline them into their rotation matrices. x86-64 code is built
// without FMA, so every translation unit evaluates them with the same
// roundings.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Arcsine and arccosine; NaN outside [-1, 1].
double det_asin(double x);
double det_acos(double x);
float det_asinf(float x);
float det_acosf(float x);

// Arctangent, and the angle of (x, y) in [-pi, pi].
double det_atan(double x);
float det_atanf(float x);
double det_atan2(double y, double x);
float det_atan2f(float y, float x);

// Sine and cosine of an angle in radians. +infinity gives NaN; -infinity and
// magnitudes above 2^30 give +0.
double det_sin(double x);
double det_cos(double x);
inline float det_sinf(float x);
inline float det_cosf(float x);

// Tangent; +-infinity gives NaN, magnitudes above 8192 give +0.
float det_tanf(float x);

// x to an integer power, and x to a real power.
float det_powif(float x, int n);
float det_powf(float x, float y);

// ---- single-precision sine and cosine ----

namespace det_math_internal {

inline constexpr float kFopi = 1.2732395f;  // 4 / pi
inline constexpr float kDp1F = 0.78515625f;
inline constexpr float kDp2F = 0.00024187565f;
inline constexpr float kDp3F = 3.774895e-08f;
inline constexpr float kLossF = 1073741824.0f;  // 2^30
// Signed as the polynomials use them.
inline constexpr float kSinF[3] = {-0.00019515296f, 0.008332161f, 0.16666655f};
inline constexpr float kCosF[3] = {2.4433157e-05f, 0.0013887316f, 0.041666646f};

// The octant of a >= 0 and the reduced argument z (|z| <= pi/4).
struct OctantF {
  int j;
  float z;
  float zz;
};

inline OctantF ReduceOctantF(float a) {
  float y = std::floor(kFopi * a);
  int j = static_cast<int>(y);  // y <= 4/pi * 2^30 fits
  if (j & 1) {
    j = j + 1;
    y = y + 1.0f;
  }
  const float z = ((a - kDp1F * y) - kDp2F * y) - y * kDp3F;
  return {j, z, z * z};
}

inline float SinPolyF(float z, float zz) {
  return ((kSinF[0] * zz + kSinF[1]) * zz - kSinF[2]) * (zz * z) + z;
}

inline float CosPolyF(float zz) {
  return (zz * zz) * ((kCosF[0] * zz - kCosF[1]) * zz + kCosF[2]) + (1.0f - std::ldexp(zz, -1));
}

inline bool IsZeroF(float x) { return x == 0.0f; }

}  // namespace det_math_internal

inline float det_sinf(float x) {
  using namespace det_math_internal;
  if (IsZeroF(x) || std::isnan(x)) return x;
  if (x == std::numeric_limits<float>::infinity()) return std::numeric_limits<float>::quiet_NaN();
  int sign = 1;
  float a = x;
  if (x < 0) {
    a = -x;
    sign = -1;
  }
  if (a > kLossF) return 0.0f;
  const OctantF o = ReduceOctantF(a);
  int k = o.j & 7;
  if (o.j & 4) {
    sign = -sign;
    k = k - 4;
  }
  const float r = (k == 1 || k == 2) ? CosPolyF(o.zz) : SinPolyF(o.z, o.zz);
  return sign < 0 ? -r : r;
}

inline float det_cosf(float x) {
  using namespace det_math_internal;
  if (std::isnan(x)) return x;
  if (x == std::numeric_limits<float>::infinity()) return std::numeric_limits<float>::quiet_NaN();
  const float a = std::fabs(x);
  if (a > kLossF) return 0.0f;
  const OctantF o = ReduceOctantF(a);
  int k = o.j & 7;
  int sign = 1;
  if (o.j & 4) {
    k = k - 4;
    sign = -1;
  }
  if (k > 1) sign = -sign;
  const float r = (k == 1 || k == 2) ? SinPolyF(o.z, o.zz) : CosPolyF(o.zz);
  return sign < 0 ? -r : r;
}
