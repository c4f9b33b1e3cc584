// CIE 1976 L*a*b* and XYZ, their PCS encodings, and the fixed road from PCS
// Lab to sRGB. Float arithmetic, with the divisions and the branch tests in
// double, so that every platform gives the same bits.

#include "piximgio/icc/color_conversions.h"

#include <cmath>

namespace piximgio {
namespace {

constexpr double kEpsilon = 0.008856;
constexpr double kSlope = 7.787037037037037;  // 841/108
constexpr double kOffset = 0.13793103448275862;  // 16/116
constexpr double kInverseThreshold = 0.20689303448275861;  // 6/29

float InverseF(float v, float white) {
  if (static_cast<double>(v) > kInverseThreshold) return v * v * v * white;
  return static_cast<float>((v - kOffset) / kSlope) * white;
}

float ForwardF(float t) {
  if (static_cast<double>(t) > kEpsilon) return std::cbrt(t);
  return static_cast<float>(t * kSlope + kOffset);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void LabToXyz(float* dst, const float* src, const float* white) {
  if (src == nullptr) src = dst;
  if (white == nullptr) white = kWhiteD50;
  const float fy = static_cast<float>((src[0] + 16.0) / 116.0);
  const float fx = static_cast<float>(fy + src[1] / 500.0);
  const float fz = static_cast<float>(fy - src[2] / 200.0);
  dst[0] = InverseF(fx, white[0]);
  dst[1] = InverseF(fy, white[1]);
  dst[2] = InverseF(fz, white[2]);
}

void XyzToLab(float* dst, const float* src, const float* white) {
  if (src == nullptr) src = dst;
  if (white == nullptr) white = kWhiteD50;
  const float fx = ForwardF(src[0] / white[0]);
  const float fy = ForwardF(src[1] / white[1]);
  const float fz = ForwardF(src[2] / white[2]);
  dst[0] = static_cast<float>(116.0 * fy - 16.0);
  dst[1] = 500.0f * (fx - fy);
  dst[2] = 200.0f * (fy - fz);
}

void LabPcsToXyzPcs(float* dst, const float* src, bool no_clip) {
  float v[3] = {100.0f * src[0], static_cast<float>(255.0 * src[1] - 128.0),
                static_cast<float>(255.0 * src[2] - 128.0)};
  LabToXyz(v, v, kWhiteD50);
  for (int i = 0; i < 3; ++i) {
    const float e = static_cast<float>(v[i] * 32768.0 / 65535.0);
    dst[i] = no_clip ? e : Clamp01(e);
  }
}

void XyzPcsToLabPcs(float* dst, const float* src, bool no_clip) {
  float v[3];
  for (int i = 0; i < 3; ++i) {
    const float e = no_clip ? src[i] : Clamp01(src[i]);
    v[i] = static_cast<float>(e * 65535.0 / 32768.0);
  }
  XyzToLab(v, v, kWhiteD50);
  const float e[3] = {v[0] / 100.0f, static_cast<float>((v[1] + 128.0) / 255.0),
                      static_cast<float>((v[2] + 128.0) / 255.0)};
  for (int i = 0; i < 3; ++i) dst[i] = no_clip ? e[i] : Clamp01(e[i]);
}

void PcsLabToSrgb(float* src, float* dst) {
  constexpr float kLegacyToV4 = 65535.0f / 65280.0f;
  const float e0 = src[0] * kLegacyToV4;
  const float e1 = src[1] * kLegacyToV4;
  const float e2 = src[2] * kLegacyToV4;
  // a* and b* of the 8-bit encoding span -128 .. 127.
  constexpr float kChromaMin = -128.0f, kChromaMax = 127.0f;
  auto chroma = [](float e) {
    if (e < 0.0f) return kChromaMin;
    if (e > 1.0f) return kChromaMax;
    return static_cast<float>(255.0 * e - 128.0);
  };
  src[0] = e0 < 0.0f ? 0.0f : (e0 > 1.0f ? 100.0f : 100.0f * e0);
  src[1] = chroma(e1);
  src[2] = chroma(e2);

  float xyz[3];
  LabToXyz(xyz, src, kWhiteD65);
  // XYZ to linear RGB for the sRGB primaries and D65 white (IEC 61966-2-1).
  static constexpr float kM[3][3] = {{3.2404542f, -1.5371385f, -0.4985314f},
                                     {-0.9692660f, 1.8760108f, 0.0415560f},
                                     {0.0556434f, -0.2040259f, 1.0572252f}};
  for (int c = 0; c < 3; ++c) {
    const float v = kM[c][0] * xyz[0] + kM[c][1] * xyz[1] + kM[c][2] * xyz[2];
    dst[c] = static_cast<double>(v) <= 0.0031308 ? 12.92f * v
                                                 : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
  }
}

float ClampUnit(float x) {
  if (!(x >= 0.0f)) return 0.0f;  // negative or NaN
  return x < 1.0f ? x : 1.0f;
}

}  // namespace piximgio
