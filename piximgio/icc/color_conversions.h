#pragma once
// Conversions between CIE L*a*b*, CIE XYZ, the 0..1 encodings in which the
// ICC transform passes profile-connection-space values between its stages,
// and sRGB. All work on three floats; dst and src may be the same array.
//
// PCS encodings: Lab (version 4) e0 = L*/100, e1 = (a* + 128)/255,
// e2 = (b* + 128)/255; legacy Lab (16-bit lut tables) = version 4 x
// 65280/65535; XYZ e = X x 32768/65535.

namespace piximgio {

// Reference whites (X, Y, Z).
inline constexpr float kWhiteD50[3] = {0.9642f, 1.0f, 0.8249f};
inline constexpr float kWhiteD65[3] = {0.9504f, 1.0f, 1.0888f};

// src null means dst; white null means D50.
void LabToXyz(float* dst, const float* src = nullptr, const float* white = nullptr);
void XyzToLab(float* dst, const float* src = nullptr, const float* white = nullptr);

// Lab encoding to XYZ encoding and back, white D50; unless no_clip the
// results (and, for XyzPcsToLabPcs, the inputs) are held to [0, 1].
void LabPcsToXyzPcs(float* dst, const float* src, bool no_clip);
void XyzPcsToLabPcs(float* dst, const float* src, bool no_clip);

// src (in-out) holds a legacy-encoded PCS Lab value and receives the decoded
// L*, a*, b*; dst receives sRGB R, G, B (not clamped).
void PcsLabToSrgb(float* src, float* dst);

// x held to [0, 1]; NaN gives 0, so that the caller's conversion to an
// integer is always defined.
float ClampUnit(float x);

}  // namespace piximgio
