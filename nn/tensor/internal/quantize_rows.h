#pragma once
// Conversion of float or int32 values to LinQuantU8 and LinQuantS5 codes:
// code = limit(trunc(float(x) * inv + offset)). trunc rounds toward zero; a
// value outside the 32-bit range, or NaN, becomes -2147483648 before the
// limit. The vector forms take 16 values a step (four groups of four floats,
// truncating conversion, saturating packs) and the rest one by one; the scalar
// forms do every value one by one. Both give the same codes.

#include <cstdint>

#include "piximg/warp_support.h"

namespace nnalgebra::internal {

// The one float-to-code conversion of the code base (the perceptron layers
// use it too): the processor's truncating conversion, which gives
// -2147483648 for NaN and for values outside the 32-bit range.
using piximg_warp::TruncToInt32;

template <typename T>
void QuantizeToU8Scalar(std::uint8_t* out, const T* in, std::uint64_t n, float inv, float offset);
template <typename T>
void QuantizeToU8(std::uint8_t* out, const T* in, std::uint64_t n, float inv, float offset);

template <typename T>
void QuantizeToS5Scalar(std::int8_t* out, const T* in, std::uint64_t n, float inv, float offset,
                        std::int32_t qmin, std::int32_t qmax);
template <typename T>
void QuantizeToS5(std::int8_t* out, const T* in, std::uint64_t n, float inv, float offset,
                  std::int32_t qmin, std::int32_t qmax);

// out[i] = float(int32(in[i]) - zeroPoint) * scale; 16 values a step.
void DequantizeU8(float* out, const std::uint8_t* in, std::uint64_t n, std::int32_t zeroPoint,
                  float scale);
void DequantizeS5(float* out, const std::int8_t* in, std::uint64_t n, std::int32_t zeroPoint,
                  float scale);
// out[i] = float(in[i]) * scale.
void DequantizeI32(float* out, const std::int32_t* in, std::uint64_t n, float scale);

}  // namespace nnalgebra::internal
