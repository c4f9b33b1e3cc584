#include "nn/matmul/create_multiplier.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "nn/matmul/internal/multiplier_impl.h"
#include "piximg/cpu_features.h"

namespace nnalgebra {

SIMDType ChooseSIMDType() { return piximg::CpuHasAvx2() ? SIMD_256 : SIMD_128; }

namespace internal {
namespace {

// The flavour that serves a request: 0 and 1 always run; 2 only where AVX2 is
// usable (an unusable one counts as missing, so that no AVX2 instruction ever
// runs there); others have no implementation of their own.
template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> Create(int simd, bool fallback) {
  for (;;) {
    if (simd == 0) return std::make_unique<MultiplierImpl<In, Out, 0>>();
    if (simd == 1) return std::make_unique<MultiplierImpl<In, Out, 1>>();
    if (simd == 2 && piximg::CpuHasAvx2()) return std::make_unique<MultiplierImpl<In, Out, 2>>();
    if (!fallback) return nullptr;
    simd = (simd >= 1 && simd <= 3) ? simd - 1 : 0;
  }
}

// Truncation of a zero-point quotient toward zero, limited to the int32 range
// first (NaN counts as its lowest value), so that no conversion overflows.
std::int64_t TruncatedQuotient(float q) {
  if (std::isnan(q) || q <= -2147483648.0f) return INT32_MIN;
  if (q >= 2147483647.0f) return INT32_MAX;
  return static_cast<std::int64_t>(q);
}

template <typename T>
T Saturate(std::int64_t v) {
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

}  // namespace

template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> CreateMultiplier(SIMDType simd, bool fallback) {
  return Create<In, Out>(simd, fallback);
}

template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> CreateMultiplier(SIMDType simd, int levels, bool fallback, float lo,
                                                               float hi) {
  auto multiplier = Create<In, Out>(simd, fallback);
  if (!multiplier) return nullptr;
  const bool accepted = Out == LinQuantU8 ? (levels == 255 || levels == 256) : (levels >= 3 && levels <= 127);
  if (!accepted) return nullptr;
  // The range is widened to contain 0; each step is one float operation.
  const float low = lo <= 0.0f ? lo : 0.0f;
  const float high = hi >= 0.0f ? hi : 0.0f;
  const float scale = (high - low) / static_cast<float>(levels - 1);
  const std::int64_t z = TruncatedQuotient(-low / scale);
  typename MultiplierInterface<In, Out>::OutQuant record{};
  if constexpr (Out == LinQuantU8) {
    record.zero_point = Saturate<std::uint8_t>(z);
    record.scale = scale;
    record.levels255 = levels == 255;
  } else {
    record.zero_point = Saturate<std::int8_t>(z - (levels >> 1));
    record.levels = static_cast<std::uint8_t>(levels);
    record.scale = scale;
  }
  if (multiplier->SetOutputQuantization(record) < 0) return nullptr;
  return multiplier;
}

template std::unique_ptr<MultiplierInterface<Real32, Real32>> CreateMultiplier<Real32, Real32>(SIMDType, bool);
template std::unique_ptr<MultiplierInterface<LinQuantU8, LinQuantI32>> CreateMultiplier<LinQuantU8, LinQuantI32>(
    SIMDType, bool);
template std::unique_ptr<MultiplierInterface<LinQuantS5, LinQuantI32>> CreateMultiplier<LinQuantS5, LinQuantI32>(
    SIMDType, bool);
template std::unique_ptr<MultiplierInterface<LinQuantU8, LinQuantU8>> CreateMultiplier<LinQuantU8, LinQuantU8>(
    SIMDType, int, bool, float, float);
template std::unique_ptr<MultiplierInterface<LinQuantU8, LinQuantS5>> CreateMultiplier<LinQuantU8, LinQuantS5>(
    SIMDType, int, bool, float, float);
template std::unique_ptr<MultiplierInterface<LinQuantS5, LinQuantS5>> CreateMultiplier<LinQuantS5, LinQuantS5>(
    SIMDType, int, bool, float, float);
template std::unique_ptr<MultiplierInterface<LinQuantS5, LinQuantU8>> CreateMultiplier<LinQuantS5, LinQuantU8>(
    SIMDType, int, bool, float, float);

}  // namespace internal
}  // namespace nnalgebra
