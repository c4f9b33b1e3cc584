// Lab, XYZ and sRGB conversions against the CIE and IEC 61966-2-1 formulas
// evaluated in double, and the fixed points the conversions must hit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "piximgio/icc/color_conversions.h"

namespace {

using piximgio::ClampUnit;
using piximgio::kWhiteD50;
using piximgio::kWhiteD65;

// CIE 1976 in double: epsilon 216/24389, kappa 24389/27.
void RefLabToXyz(const double lab[3], const float white[3], double xyz[3]) {
  const double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
  auto inv = [](double f) { return f > 6.0 / 29 ? f * f * f : (f - 16.0 / 116) * 108.0 / 841; };
  xyz[0] = inv(fx) * white[0];
  xyz[1] = inv(fy) * white[1];
  xyz[2] = inv(fz) * white[2];
}

void RefXyzToLab(const double xyz[3], const float white[3], double lab[3]) {
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : t * 841.0 / 108 + 16.0 / 116; };
  const double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]), fz = f(xyz[2] / white[2]);
  lab[0] = 116 * fy - 16;
  lab[1] = 500 * (fx - fy);
  lab[2] = 200 * (fy - fz);
}

double RefSrgbGamma(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST(LabXyz, FixedPoints) {
  float v[3] = {0, 0, 0};
  piximgio::LabToXyz(v);
  for (float c : v) EXPECT_NEAR(c, 0.0f, 1e-6);
  float white[3] = {100, 0, 0};
  piximgio::LabToXyz(white);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(white[i], kWhiteD50[i]);
  float lab[3] = {kWhiteD65[0], kWhiteD65[1], kWhiteD65[2]};
  piximgio::XyzToLab(lab, nullptr, kWhiteD65);
  EXPECT_NEAR(lab[0], 100.0f, 1e-4);
  EXPECT_NEAR(lab[1], 0.0f, 1e-4);
  EXPECT_NEAR(lab[2], 0.0f, 1e-4);
  // Y/Yn exactly at the threshold takes the linear branch.
  const float threshold = 0.008856f;
  float low[3] = {0.0f, threshold, 0.0f};
  piximgio::XyzToLab(low, nullptr, nullptr);
  EXPECT_NEAR(low[0], 116.0 * (threshold * 7.787037037037037 + 16.0 / 116) - 16, 1e-4);
}

TEST(LabXyz, MatchTheCieFormulas) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> L(0, 100), ab(-128, 127);
  for (int i = 0; i < 2000; ++i) {
    const double lab[3] = {L(rng), ab(rng), ab(rng)};
    double want[3];
    RefLabToXyz(lab, kWhiteD50, want);
    float got[3] = {float(lab[0]), float(lab[1]), float(lab[2])};
    piximgio::LabToXyz(got);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], want[c], 2e-5 + 1e-5 * std::fabs(want[c]));
    double back[3];
    RefXyzToLab(want, kWhiteD50, back);
    float round[3] = {got[0], got[1], got[2]};
    piximgio::XyzToLab(round);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(round[c], back[c], 2e-3);
  }
}

TEST(PcsEncodings, LabToXyzAndBackAndTheirClipping) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < 500; ++i) {
    const float e[3] = {unit(rng), unit(rng), unit(rng)};
    const double lab[3] = {100.0 * e[0], 255.0 * e[1] - 128, 255.0 * e[2] - 128};
    double xyz[3];
    RefLabToXyz(lab, kWhiteD50, xyz);
    float got[3];
    piximgio::LabPcsToXyzPcs(got, e, true);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], xyz[c] * 32768.0 / 65535.0, 1e-5);
    float clipped[3];
    piximgio::LabPcsToXyzPcs(clipped, e, false);
    for (float c : clipped) ASSERT_TRUE(c >= 0.0f && c <= 1.0f);
    float back[3];
    piximgio::XyzPcsToLabPcs(back, got, true);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(back[c], e[c], 2e-4);
  }
  // L* 100 with b* -128 leaves the XYZ encoding (Z near 3.6) unless clipped.
  const float bright[3] = {1.0f, 0.5f, 0.0f};
  float free_xyz[3], held[3];
  piximgio::LabPcsToXyzPcs(free_xyz, bright, true);
  piximgio::LabPcsToXyzPcs(held, bright, false);
  EXPECT_GT(free_xyz[2], 1.0f);
  EXPECT_EQ(held[2], 1.0f);
  // Inputs outside the XYZ encoding are held to it before decoding.
  const float outside[3] = {-0.5f, 2.0f, 0.3f};
  const float inside[3] = {0.0f, 1.0f, 0.3f};
  float a[3], b[3];
  piximgio::XyzPcsToLabPcs(a, outside, false);
  piximgio::XyzPcsToLabPcs(b, inside, false);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(a[c], b[c]);
}

TEST(PcsLabToSrgb, WhiteBlackAndGrey) {
  float white[3] = {65280.0f / 65535.0f, 32768.0f / 65535.0f, 32768.0f / 65535.0f};
  float rgb[3];
  piximgio::PcsLabToSrgb(white, rgb);
  EXPECT_NEAR(white[0], 100.0f, 1e-4);
  EXPECT_NEAR(white[1], 0.0f, 1e-3);
  EXPECT_NEAR(white[2], 0.0f, 1e-3);
  for (float c : rgb) EXPECT_NEAR(c, 1.0f, 1e-3);
  float black[3] = {0.0f, 0.5f, 0.5f};
  piximgio::PcsLabToSrgb(black, rgb);
  for (float c : rgb) EXPECT_NEAR(c, 0.0f, 1e-3);
}

TEST(PcsLabToSrgb, MatchesTheSrgbFormulasAndLeavesOutOfGamutUnclamped) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  static const double kM[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                  {-0.9692660, 1.8760108, 0.0415560},
                                  {0.0556434, -0.2040259, 1.0572252}};
  bool saw_outside = false;
  for (int i = 0; i < 2000; ++i) {
    float src[3] = {unit(rng), unit(rng), unit(rng)};
    double e[3], lab[3];
    for (int c = 0; c < 3; ++c) e[c] = src[c] * 65535.0 / 65280.0;
    lab[0] = e[0] < 0 ? 0 : e[0] > 1 ? 100 : 100 * e[0];
    for (int c = 1; c < 3; ++c) lab[c] = e[c] < 0 ? -128 : e[c] > 1 ? 127 : 255 * e[c] - 128;
    double xyz[3];
    RefLabToXyz(lab, kWhiteD65, xyz);
    float rgb[3];
    piximgio::PcsLabToSrgb(src, rgb);
    for (int c = 0; c < 3; ++c) {
      ASSERT_NEAR(src[c], lab[c], 1e-3);
      const double lin = kM[c][0] * xyz[0] + kM[c][1] * xyz[1] + kM[c][2] * xyz[2];
      const double want = RefSrgbGamma(lin);
      ASSERT_NEAR(rgb[c], want, 2e-4 + 2e-4 * std::fabs(want));
      if (rgb[c] < 0.0f || rgb[c] > 1.0f) saw_outside = true;
    }
  }
  EXPECT_TRUE(saw_outside);
}

TEST(ClampUnit, HoldsToTheUnitIntervalAndNanToZero) {
  EXPECT_EQ(ClampUnit(-0.2f), 0.0f);
  EXPECT_EQ(ClampUnit(1.7f), 1.0f);
  EXPECT_EQ(ClampUnit(0.25f), 0.25f);
  EXPECT_EQ(ClampUnit(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(ClampUnit(std::numeric_limits<float>::infinity()), 1.0f);
}

}  // namespace
