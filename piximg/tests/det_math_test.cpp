// The deterministic elementary functions: the values other code depends on
// bit for bit (edge cases, domain limits, reduction limits), accuracy against
// the C library, and a fingerprint of many results that must not change with
// the compiler's optimisation level.

#include "piximg/det_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Same value and the same sign of zero.
#define EXPECT_SAME_BITS(a, b) EXPECT_EQ(Bits(a), Bits(b)) << #a " = " << (a)

TEST(DetMath, HalfPiIsExact) {
  EXPECT_EQ(det_acos(0.0), 1.5707963267948966);
  EXPECT_SAME_BITS(2.0f * det_acosf(0.0f), 3.1415927f);
}

TEST(DetMath, DomainEdges) {
  EXPECT_EQ(det_asin(1e-9), 1e-9);
  EXPECT_EQ(det_asin(-1e-9), -1e-9);
  EXPECT_TRUE(std::isnan(det_asin(1.0000001)));
  EXPECT_TRUE(std::isnan(det_asin(-1.0000001)));
  EXPECT_TRUE(std::isnan(det_acos(1.0000001)));
  EXPECT_TRUE(std::isnan(det_asin(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(det_acos(1.0), 0.0);
  EXPECT_EQ(det_asin(1.0), 1.5707963267948966);
  EXPECT_SAME_BITS(det_asinf(-0.00005f), -0.00005f);
  EXPECT_SAME_BITS(det_asinf(-0.0f), -0.0f);
  EXPECT_TRUE(std::isnan(det_asinf(1.0000001f)));
  EXPECT_TRUE(std::isnan(det_acosf(-1.0000001f)));
}

TEST(DetMath, SineAndCosineLimits) {
  EXPECT_TRUE(std::isnan(det_sin(kInf)));
  EXPECT_TRUE(std::isnan(det_cos(kInf)));
  EXPECT_SAME_BITS(det_sin(-kInf), 0.0);
  EXPECT_SAME_BITS(det_cos(-kInf), 0.0);
  EXPECT_SAME_BITS(det_sin(2147483648.0), 0.0);
  EXPECT_SAME_BITS(det_sin(-0.0), -0.0);
  EXPECT_SAME_BITS(det_cos(0.0), 1.0);
  EXPECT_SAME_BITS(det_cos(1.5707963267948966), 6.123233995736757e-17);
  EXPECT_SAME_BITS(det_sin(3.141592653589793), 1.2246467991473515e-16);
  EXPECT_TRUE(std::isnan(det_sinf(kInfF)));
  EXPECT_SAME_BITS(det_sinf(-kInfF), 0.0f);
  EXPECT_SAME_BITS(det_cosf(2147483648.0f), 0.0f);
  EXPECT_SAME_BITS(det_sinf(-0.0f), -0.0f);
  EXPECT_SAME_BITS(det_cosf(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(det_tanf(kInfF)));
  EXPECT_TRUE(std::isnan(det_tanf(-kInfF)));
  EXPECT_SAME_BITS(det_tanf(10000.0f), 0.0f);
}

TEST(DetMath, TwoArgumentArctangentCases) {
  const double pi = 3.141592653589793;
  EXPECT_SAME_BITS(det_atan2(0.0, -0.0), pi);
  EXPECT_SAME_BITS(det_atan2(-0.0, -1.0), -pi);
  EXPECT_SAME_BITS(det_atan2(-0.0, 0.0), -0.0);
  EXPECT_SAME_BITS(det_atan2(1.0, -kInf), pi);
  EXPECT_SAME_BITS(det_atan2(-kInf, kInf), -0.7853981633974483);
  EXPECT_SAME_BITS(det_atan2(-1.0, 0.0), -1.5707963267948966);
  EXPECT_SAME_BITS(det_atan2f(0.0f, 0.0f), -1.5707964f);
  EXPECT_SAME_BITS(det_atan2f(-0.0f, -1.0f), 3.1415927f);
  EXPECT_SAME_BITS(det_atan2f(-1.0f, kInfF), -0.0f);
  EXPECT_SAME_BITS(det_atan2f(kInfF, -kInfF), 2.3561945f);
}

TEST(DetMath, Powers) {
  EXPECT_SAME_BITS(det_powif(0.0f, -3), kInfF);
  EXPECT_SAME_BITS(det_powif(-2.0f, 3), -8.0f);
  EXPECT_SAME_BITS(det_powif(-2.0f, 1000), kInfF);
  EXPECT_SAME_BITS(det_powif(2.0f, -1000), 0.0f);
  EXPECT_SAME_BITS(det_powif(std::numeric_limits<float>::quiet_NaN(), 0), 1.0f);
  EXPECT_TRUE(std::isnan(det_powf(-1.0f, 2.5f)));
  EXPECT_SAME_BITS(det_powf(0.0f, 0.0f), 1.0f);
  EXPECT_SAME_BITS(det_powf(0.0f, 0.5f), 0.0f);
  EXPECT_SAME_BITS(det_powf(2.0f, 0.5f), 1.4142135f);
  EXPECT_SAME_BITS(det_powf(10.0f, 2.5f), 316.22775f);
  EXPECT_SAME_BITS(det_powf(-1.0f, 32769.0f), -1.0f);
  EXPECT_SAME_BITS(det_powf(-1.0f, 32770.0f), 1.0f);
  EXPECT_SAME_BITS(det_powf(2.0f, 200.5f), kInfF);
  EXPECT_SAME_BITS(det_powf(2.0f, -200.5f), 0.0f);
  for (float x : {0.3f, -1.7f, 5.0f, 123.25f}) EXPECT_SAME_BITS(det_powf(x, 3.0f), det_powif(x, 3));
  // The extreme integer powers do not overflow the exponent arithmetic.
  EXPECT_SAME_BITS(det_powif(1.0f, std::numeric_limits<int>::min()), 1.0f);
  EXPECT_SAME_BITS(det_powif(-1.0f, std::numeric_limits<int>::max()), -1.0f);
}

TEST(DetMath, CloseToTheCLibrary) {
  for (int i = -1000; i <= 1000; ++i) {
    const double x = i / 1000.0;
    EXPECT_NEAR(det_asin(x), std::asin(x), 4.5e-16) << x;
    EXPECT_NEAR(det_acos(x), std::acos(x), 6.7e-16) << x;
    const float xf = static_cast<float>(x);
    EXPECT_NEAR(det_asinf(xf), std::asin(xf), 3e-7f) << x;
    EXPECT_NEAR(det_acosf(xf), std::acos(xf), 5e-7f) << x;
  }
  for (int i = -2000; i <= 2000; ++i) {
    const double x = i * 0.0137;
    EXPECT_NEAR(det_sin(x), std::sin(x), 1e-15) << x;
    EXPECT_NEAR(det_cos(x), std::cos(x), 1e-15) << x;
    EXPECT_NEAR(det_atan(x), std::atan(x), 5e-16) << x;
    EXPECT_NEAR(det_atan2(x, 3.0 - 0.001 * i), std::atan2(x, 3.0 - 0.001 * i), 1e-15) << x;
    const float xf = static_cast<float>(x);
    EXPECT_NEAR(det_sinf(xf), std::sin(xf), 2e-7f) << x;
    EXPECT_NEAR(det_cosf(xf), std::cos(xf), 2e-7f) << x;
    EXPECT_NEAR(det_atanf(xf), std::atan(xf), 3e-7f) << x;
    const float t = det_tanf(xf * 0.05f);
    EXPECT_NEAR(t, std::tan(xf * 0.05f), 3e-7f * std::max(1.0f, t * t)) << x;
  }
  for (int i = 1; i <= 400; ++i) {
    const float base = i * 0.173f;
    const float exponent = (i % 37) * 0.61f - 9.3f;
    const float expected = std::pow(base, exponent);
    EXPECT_NEAR(det_powf(base, exponent), expected, 3e-6f * expected) << base << "^" << exponent;
  }
}

// A fingerprint of the bit patterns of many results, the same whatever the
// optimisation level or inlining: a compiler that reorders, fuses or widens
// any step changes it.
TEST(DetMath, FingerprintOfManyResults) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (int i = -3000; i <= 3000; ++i) {
    const double x = i * 0.00331;
    const float xf = static_cast<float>(x) * 7.3f;
    mix(Bits(det_asin(x * 0.3)));
    mix(Bits(det_acos(x * 0.3)));
    mix(Bits(det_atan(x * 11)));
    mix(Bits(det_atan2(x, 0.7 - x)));
    mix(Bits(det_sin(x * 100)));
    mix(Bits(det_cos(x * 100)));
    mix(Bits(det_asinf(static_cast<float>(x) * 0.3f)));
    mix(Bits(det_acosf(static_cast<float>(x) * 0.3f)));
    mix(Bits(det_atanf(xf)));
    mix(Bits(det_atan2f(xf, 1.5f - xf)));
    mix(Bits(det_sinf(xf * 10)));
    mix(Bits(det_cosf(xf * 10)));
    mix(Bits(det_tanf(xf)));
    mix(Bits(det_powf(std::fabs(xf) + 0.01f, xf * 0.5f)));
    mix(Bits(det_powif(xf, i % 61 - 30)));
  }
  EXPECT_EQ(h, 0xa17551c7e93f6761ull) << std::hex << h;
}

}  // namespace
