// Built with -ffp-contract=off: every product and sum below is rounded on its
// own, in the order the parentheses give; a chain a + b + c runs from the left.
#include "piximg/det_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kPio4 = 0.7853981633974483;
constexpr double kPio2 = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kMinusZero = -0.0;
constexpr double k3Pio4 = 2.356194490192345;
constexpr double kMoreBits = 5.721188916458728e-18;  // 0x1.a62634p-58
constexpr double kT3P8 = 2.414213562373095;
constexpr double kDp1 = 0.7853981256484985;
constexpr double kDp2 = 3.774894707930798e-08;
constexpr double kDp3 = 2.6951514290790595e-15;
constexpr double kLoss = 1073741824.0;  // 2^30

constexpr float kPio2F = 1.5707964f;
constexpr float kPio4F = 0.7853982f;
constexpr float kPiF = 3.1415927f;
constexpr float k3Pio4F = 2.3561945f;
constexpr float kT3P8F = 2.4142137f;
constexpr float kTP8F = 0.41421357f;

// Magnitudes unless marked signed; the signs are in the Horner forms below.
constexpr double kAsinR[5] = {0.002967721961301243, 0.5634242780008963, 6.968710824104713, 25.56901049652825,
                              28.536655482610616};
constexpr double kAsinS[4] = {21.947795316429207, 147.0656354026815, 383.8770957603691, 342.43986579130785};
constexpr double kAsinP[6] = {0.004253011369004428, 0.6019598008014124, 5.444622390564711,
                              16.262479672107002, 19.562619833175948, 8.198089802484825};
constexpr double kAsinQ[5] = {14.740913729888538, 70.49610280856842, 147.1791292232726, 139.51056146574857,
                              49.18853881490881};
// P0 signed.
constexpr double kAtanP[5] = {-0.8750608600031904, 16.157537187333652, 75.00855792314705, 122.88666844901361,
                              64.85021904942025};
constexpr double kAtanQ[5] = {24.858464901423062, 165.02700983169885, 432.88106049129027, 485.3903996359137,
                              194.5506571482614};
constexpr double kSin[6] = {1.5896230157654656e-10, 2.5050747762857807e-08, 2.7557313621385722e-06,
                            0.0001984126982958954, 0.008333333333322118, 0.1666666666666663};
// C0 signed.
constexpr double kCos[6] = {-1.1358536521387682e-11, 2.087570084197473e-09, 2.755731417929674e-07,
                            2.4801587288851704e-05, 0.0013888888888873056, 0.041666666666666595};

constexpr float kAsinF[5] = {0.0421632f, 0.024181312f, 0.045470025f, 0.074953005f, 0.16666752f};
constexpr float kAtanF[4] = {0.080537446f, 0.13877685f, 0.19977711f, 0.3333295f};
constexpr float kTanF[6] = {0.009385402f, 0.0031199222f, 0.024430135f, 0.05341128f, 0.133388f, 0.33333156f};
// L0 signed.
constexpr float kLogF[4] = {-0.1663883f, 0.20037703f, 0.25000063f, 0.3333331f};
constexpr float kExpF[4] = {0.009416994f, 0.055493563f, 0.24022628f, 0.6931472f};

// The floats nearest 2^(-i/16) and 2^(i/16), and the low parts of the first.
constexpr float kPowA[17] = {1.0f,         0.957603276f, 0.917004049f, 0.878126085f, 0.840896428f, 0.805245161f,
                             0.771105409f, 0.738413095f, 0.707106769f, 0.677127779f, 0.648419797f, 0.620928884f,
                             0.594603539f, 0.56939429f,  0.545253873f, 0.522136867f, 0.5f};
constexpr float kPowAInv[17] = {1.0f,        1.04427373f, 1.09050775f, 1.13878858f, 1.18920708f, 1.24185777f,
                                1.29683959f, 1.35425556f, 1.41421354f, 1.47682619f, 1.54221082f, 1.61049032f,
                                1.68179286f, 1.75625217f, 1.8340081f,  1.91520655f, 2.0f};
constexpr float kPowB[9] = {0.0f,           -5.619639e-09f, -1.2377663e-08f, 4.0354524e-09f, 1.21016175e-08f,
                            -2.0094998e-08f, 1.8988176e-08f, -6.53877e-09f,   0.0f};
constexpr float kLn2F = 0.6931472f;
constexpr float kLog2Ea = 0.44269505f;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

bool SignBit(double x) { return std::signbit(x); }

// ---- double sine and cosine ----

struct Octant {
  int j;
  double z;
  double zz;
};

Octant ReduceOctant(double a) {
  double y = std::floor(a / kPio4);
  int j = static_cast<int>(y - std::ldexp(std::floor(std::ldexp(y, -4)), 4));
  if (j & 1) {
    j = j + 1;
    y = y + 1.0;
  }
  const double z = ((a - kDp1 * y) - kDp2 * y) - y * kDp3;
  return {j, z, z * z};
}

double SinPoly(double z, double zz) {
  return z + (((((kSin[0] * zz - kSin[1]) * zz + kSin[2]) * zz - kSin[3]) * zz + kSin[4]) * zz - kSin[5]) * (zz * z);
}

double CosPoly(double zz) {
  return (((((kCos[0] * zz + kCos[1]) * zz - kCos[2]) * zz + kCos[3]) * zz - kCos[4]) * zz + kCos[5]) * (zz * zz) +
         (1.0 - std::ldexp(zz, -1));
}

// reduce(u) of the power: u rounded down to a multiple of 1/16.
float Reduce16(float u) { return std::floor(u * 16.0f) * 0.0625f; }

}  // namespace

double det_asin(double x) {
  double a;
  bool negative;
  if (x > 0) {
    a = x;
    negative = false;
  } else {
    a = -x;  // NaN takes this branch too
    negative = true;
  }
  if (a > 1.0) return kNaN;

  double r;
  if (a > 0.625) {
    const double z = 1.0 - a;
    const double p = (((((kAsinR[0] * z - kAsinR[1]) * z + kAsinR[2]) * z - kAsinR[3]) * z + kAsinR[4]) * z) /
                     ((((z - kAsinS[0]) * z + kAsinS[1]) * z - kAsinS[2]) * z + kAsinS[3]);
    const double s = std::sqrt(z + z);
    r = ((kPio4 - s) - (p * s - kMoreBits)) + kPio4;
  } else {
    if (a < 1e-8) return x;
    const double z = a * a;
    const double num =
        ((((((kAsinP[0] * z - kAsinP[1]) * z + kAsinP[2]) * z - kAsinP[3]) * z + kAsinP[4]) * z - kAsinP[5]) * z);
    const double den = ((((z - kAsinQ[0]) * z + kAsinQ[1]) * z - kAsinQ[2]) * z + kAsinQ[3]) * z - kAsinQ[4];
    r = (num / den) * a + a;
  }
  return negative ? -r : r;
}

double det_acos(double x) {
  if (x < -1.0 || x > 1.0) return kNaN;
  if (x > 0.5) {
    const double r = det_asin(std::sqrt(0.5 - x * 0.5));
    return r + r;
  }
  return ((kPio4 - det_asin(x)) + kMoreBits) + kPio4;
}

float det_asinf(float x) {
  float a;
  bool negative;
  if (x > 0) {
    if (x > 1.0f) return kNaNF;
    if (x < 0.0001f) return x;
    a = x;
    negative = false;
  } else {
    if (x < -1.0f) return kNaNF;
    if (x > -0.0001f) return x;  // +-0 too
    a = -x;  // NaN reaches here
    negative = true;
  }
  const auto poly = [](float z) {
    return ((((kAsinF[0] * z + kAsinF[1]) * z + kAsinF[2]) * z + kAsinF[3]) * z + kAsinF[4]) * z;
  };
  float r;
  if (a > 0.5f) {
    const float z = (1.0f - a) * 0.5f;
    const float s = std::sqrt(z);
    r = poly(z) * s + s;
    r = kPio2F - (r + r);
  } else {
    r = poly(a * a) * a + a;
  }
  return negative ? -r : r;
}

float det_acosf(float x) {
  if (x < -1.0f || x > 1.0f) return kNaNF;
  if (x > 0.5f) {
    const float r = det_asinf(std::sqrt(0.5f - x * 0.5f));
    return r + r;
  }
  if (x < -0.5f) {
    const float r = det_asinf(std::sqrt(x * 0.5f + 0.5f));
    return kPiF - (r + r);
  }
  return kPio2F - det_asinf(x);
}

double det_atan(double x) {
  double a = x;
  bool negative = false;
  if (x < 0) {
    a = -x;
    negative = true;
  }
  double base;
  int flag;
  if (a > kT3P8) {
    a = -(1.0 / a);
    base = kPio2;
    flag = 1;
  } else if (a <= 0.66) {
    base = 0.0;
    flag = 0;
  } else {
    a = (a - 1.0) / (1.0 + a);  // NaN reaches here
    base = kPio4;
    flag = 2;
  }
  const double z = a * a;
  const double num = ((((kAtanP[0] * z - kAtanP[1]) * z - kAtanP[2]) * z - kAtanP[3]) * z - kAtanP[4]) * z;
  const double den = ((((z + kAtanQ[0]) * z + kAtanQ[1]) * z + kAtanQ[2]) * z + kAtanQ[3]) * z + kAtanQ[4];
  double r = (num / den) * a + a;
  if (flag == 2) {
    r = r + 2.860594458229364e-18;
  } else if (flag == 1) {
    r = r + kMoreBits;
  }
  r = r + base;
  return negative ? -r : r;
}

float det_atanf(float x) {
  float a = x;
  bool negative = false;
  if (x < 0) {
    a = -x;
    negative = true;
  }
  float base = 0.0f;
  if (a > kT3P8F) {
    a = -(1.0f / a);
    base = kPio2F;
  } else if (a > kTP8F) {
    a = (a - 1.0f) / (1.0f + a);
    base = kPio4F;
  }
  const float z = a * a;
  const float r = (((((kAtanF[0] * z - kAtanF[1]) * z + kAtanF[2]) * z - kAtanF[3]) * (z * a)) + a) + base;
  return negative ? -r : r;
}

double det_atan2(double y, double x) {
  if (std::isnan(x)) return x;
  if (std::isnan(y)) return y;
  if (y == 0.0) {
    if (!SignBit(y)) {
      if (x == 0.0) return SignBit(x) ? kPi : 0.0;
      return x < 0 ? kPi : 0.0;
    }
    if (x > 0) return kMinusZero;
    if (x < 0) return -kPi;
    return SignBit(x) ? -kPi : kMinusZero;
  }
  if (x == 0.0) return y > 0 ? kPio2 : -kPio2;
  if (x == kInf) {
    if (y == kInf) return kPio4;
    if (y == -kInf) return -kPio4;
    return y > 0 ? 0.0 : kMinusZero;
  }
  if (x == -kInf) {
    if (y == kInf) return k3Pio4;
    if (y == -kInf) return -k3Pio4;
    return y > 0 ? kPi : -kPi;
  }
  if (y == kInf) return kPio2;
  if (y == -kInf) return -kPio2;
  double w = 0.0;
  if (x < 0) w = y >= 0 ? kPi : -kPi;
  double z = det_atan(y / x) + w;
  if (z == 0.0 && y < 0) z = -0.0;
  return z;
}

float det_atan2f(float y, float x) {
  if (std::isnan(x)) return x;
  if (std::isnan(y)) return y;
  if (x == 0.0f) return y > 0 ? kPio2F : -kPio2F;
  if (x == kInfF) {
    if (y == kInfF) return kPio4F;
    if (y == -kInfF) return -kPio4F;
    return y >= 0 ? 0.0f : -0.0f;
  }
  if (x == -kInfF) {
    if (y == kInfF) return k3Pio4F;
    if (y == -kInfF) return -k3Pio4F;
    return y >= 0 ? kPiF : -kPiF;
  }
  if (y == kInfF) return kPio2F;
  if (y == -kInfF) return -kPio2F;
  float w;
  if (x < 0) {
    if (y == 0.0f) return kPiF;
    w = y < 0 ? -kPiF : kPiF;
  } else {
    if (y == 0.0f) return 0.0f;
    w = 0.0f;
  }
  return det_atanf(y / x) + w;
}

double det_sin(double x) {
  if (x == 0.0 || std::isnan(x)) return x;
  if (x == kInf) return kNaN;
  double a = x;
  int sign = 1;
  if (x < 0) {
    a = -x;
    sign = -1;
  }
  if (a > kLoss) return 0.0;  // -infinity too
  const Octant o = ReduceOctant(a);
  int k = o.j & 7;
  if (o.j & 4) {
    sign = -sign;
    k = k - 4;
  }
  const double r = (k == 1 || k == 2) ? CosPoly(o.zz) : SinPoly(o.z, o.zz);
  return sign < 0 ? -r : r;
}

double det_cos(double x) {
  if (std::isnan(x)) return x;
  if (x == kInf) return kNaN;
  const double a = std::fabs(x);
  if (a > kLoss) return 0.0;
  const Octant o = ReduceOctant(a);
  int k = o.j & 7;
  int sign = 1;
  if (o.j & 4) {
    k = k - 4;
    sign = -1;
  }
  if (k > 1) sign = -sign;
  const double r = (k == 1 || k == 2) ? SinPoly(o.z, o.zz) : CosPoly(o.zz);
  return sign < 0 ? -r : r;
}

float det_tanf(float x) {
  if (x == 0.0f || std::isnan(x)) return x;
  if (std::isinf(x)) return kNaNF;
  float a = x;
  bool negative = false;
  if (x < 0) {
    a = -x;
    negative = true;
  }
  if (a > 8192.0f) return 0.0f;
  float y = std::floor(det_math_internal::kFopi * a);
  int j = static_cast<int>(y);
  if (j & 1) {
    j = j + 1;
    y = y + 1.0f;
  }
  const float z = ((a - det_math_internal::kDp1F * y) - det_math_internal::kDp2F * y) - y * det_math_internal::kDp3F;
  const float zz = z * z;
  float r = z;
  if (zz > 0.0001f) {
    r = z + (((((kTanF[0] * zz + kTanF[1]) * zz + kTanF[2]) * zz + kTanF[3]) * zz + kTanF[4]) * zz + kTanF[5]) *
                (zz * z);
  }
  if (j & 2) r = -1.0f / r;
  return negative ? -r : r;
}

float det_powif(float x, int n) {
  if (x == 0.0f) {
    if (n == 0) return 1.0f;
    return n > 0 ? 0.0f : kInfF;
  }
  if (n == 0) return 1.0f;
  const bool negative = x < 0;
  float a = std::fabs(x);
  // |n| and the exponent product in 64 bits: a direct call may pass INT_MIN
  // or a power large enough to overflow an int.
  const std::uint32_t m = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  bool invert = n < 0;
  int e = 0;
  const float f = std::frexp(a, &e);
  const std::int64_t q = static_cast<std::int64_t>(e - 1) * static_cast<std::int64_t>(m);
  float l;
  if (q == 0 || q < -64 || q > 64) {
    l = (((((f - 0.70710677f) / (f + 0.70710677f)) * 2.9142137f - 0.5f) + static_cast<float>(e)) *
         static_cast<float>(n)) *
        kLn2F;
  } else {
    l = static_cast<float>(q) * kLn2F;
  }
  const bool odd = (m & 1u) != 0;
  if (l > 88.02969f) return (negative && odd) ? -kInfF : kInfF;
  if (l < -88.72284f) return 0.0f;
  if (l < -86.02969f) {
    a = 1.0f / a;
    invert = n > 0;
  }
  float y = odd ? a : 1.0f;
  float w = a;
  std::uint32_t k = m >> 1;
  while (k != 0) {
    w = w * w;
    if (k & 1u) y = y * w;
    k >>= 1;
  }
  if (odd && negative) y = -y;
  if (invert) y = 1.0f / y;
  return y;
}

float det_powf(float x, float y) {
  const float w = std::floor(y);
  if (y == w && std::fabs(w) < 32768.0f) return det_powif(x, static_cast<int>(w));
  bool negative = false;
  if (x <= 0.0f) {
    if (x == 0.0f) return y == 0.0f ? 1.0f : 0.0f;
    if (!(y == w)) return kNaNF;  // not integral, or NaN
    x = -x;
    negative = true;
  }
  int e = 0;
  const float f = std::frexp(x, &e);
  int i = 1;
  if (f <= kPowA[9]) i = 9;
  if (f <= kPowA[i + 4]) i = i + 4;
  if (f <= kPowA[i + 2]) i = i + 2;
  if (f >= kPowA[1]) i = -1;
  i = i + 1;
  const float v = ((f - kPowA[i]) - kPowB[i / 2]) * kPowAInv[i];
  const float z = v * v;
  float t = (((((kLogF[0] * v + kLogF[1]) * v - kLogF[2]) * v + kLogF[3]) * v) * z) - z * 0.5f;
  t = (t + t * kLog2Ea) + kLog2Ea * v;
  const float lg = v + t;
  const float big_w = static_cast<float>(-i) * 0.0625f + static_cast<float>(e);
  const float ya = Reduce16(y);
  const float yb = y - ya;
  const float big_f = lg * y + yb * big_w;
  const float fa = Reduce16(big_f);
  const float fb = big_f - fa;
  const float g = big_w * ya + fa;
  const float ga = Reduce16(g);
  const float gb = g - ga;
  const float h_all = fb + gb;
  const float ha = Reduce16(h_all);
  const float s = (ga + ha) * 16.0f;
  if (s > 2032.0f) return kInfF;
  if (s < -2032.0f) return 0.0f;
  if (std::isnan(s)) return kNaNF;
  int k = static_cast<int>(s);
  float h = h_all - ha;
  if (h > 0.0f) {
    h = h - 0.0625f;
    k = k + 1;
  }
  const float p_poly = (((kExpF[0] * h + kExpF[1]) * h + kExpF[2]) * h + kExpF[3]) * h;
  const int p = k >= 0 ? (k >> 4) + 1 : -((-k) >> 4);
  const int idx = 16 * p - k;
  float r = std::ldexp(p_poly * kPowA[idx] + kPowA[idx], p);
  if (negative && 2.0f * std::floor(0.5f * y) != y) r = -r;
  return r;
}
