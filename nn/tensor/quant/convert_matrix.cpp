// Quantisation parameters and conversions between element types. Both are
// available for inference only; they read and write record 0.

#include <algorithm>
#include <string>
#include <typeinfo>

#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"
#include "nn/tensor/internal/quantize_rows.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

using internal::TruncToInt32;

std::string WhereText(const char* function, DataType s, DataType d) {
  return std::string(function) + "<" + DataTypeName(s) + ", " + DataTypeName(d) + ">";
}

std::uint8_t Sat8(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The code range of a level count, (1 - L)/2 .. (L - 1)/2 truncating, kept
// within the int8 codes.
struct S5Range {
  std::int32_t qmin;
  std::int32_t qmax;
};
S5Range RangeOf(std::int64_t levels) {
  const std::int64_t qmin = (1 - levels) / 2;
  const std::int64_t qmax = (levels - 1) / 2;
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(qmin, -128, 127)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(qmax, -128, 127))};
}

template <typename T>
const T& As(const IMatrix2& m) {
  return dynamic_cast<const T&>(m);
}

// Record 0 of a quantised destination or source; the tensor has none before
// its first resize.
template <typename R>
R& Record0(R* records, const std::string& where) {
  NNAssertMsg(records != nullptr, where.c_str(), ": no quantisation record");
  return records[0];
}

// The element counts of a conversion: both tensors one contiguous block of the
// same size, so that neither is read or written past its end.
void CheckBlocks(const IMatrix2& dst, const IMatrix2& src, const std::string& where) {
  NNAssertMsg(dst.size() == src.size(), where.c_str(), ": sizes differ");
  NNAssertMsg(dst.isContiguous() && src.isContiguous(), where.c_str(), ": not contiguous");
}

void ParamsFromReal32(const CPUMatrixFloat& src, LinQuantU8Params& record) {
  const std::uint64_t n = src.size();
  if (n == 0) {
    record.zero_point = 0;
    record.scale = 1.0f;
    return;
  }
  const float* p = src.floats();
  float mn = p[0];
  float mx = p[0];
  for (std::uint64_t i = 1; i < n; ++i) {
    if (p[i] > mx) mx = p[i];
    if (p[i] < mn) mn = p[i];
  }
  const float lo = mn < 0.0f ? mn : 0.0f;
  const float hi = mx > 0.0f ? mx : 0.0f;
  if (hi == 0.0f && lo == 0.0f) {
    record.zero_point = 0;
    record.scale = 1.0f;
    return;
  }
  const float range = hi - lo;
  if (range > 1e-10f) {
    record.scale = range / 255.0f;
    record.zero_point = Sat8(TruncToInt32(-lo / record.scale));
  } else {
    record.scale = 1.0f;
    record.zero_point = Sat8(TruncToInt32(-lo));
  }
}

void ParamsFromInt32(const CPUMatrixLinquant32& src, LinQuantU8Params& record) {
  const std::uint64_t n = src.size();
  const std::int32_t* p = src.data<std::int32_t>();
  std::int64_t mn = n == 0 ? 0 : p[0];
  std::int64_t mx = mn;
  for (std::uint64_t i = 1; i < n; ++i) {
    mn = std::min<std::int64_t>(mn, p[i]);
    mx = std::max<std::int64_t>(mx, p[i]);
  }
  const std::int64_t lo = std::min<std::int64_t>(mn, 0);
  const std::int64_t hi = std::max<std::int64_t>(mx, 0);
  const float range = static_cast<float>(hi - lo);
  record.scale = range > 1e-10f ? range / 255.0f : 1.0f;
  record.zero_point = Sat8(TruncToInt32(static_cast<float>(-lo) / record.scale));
}

void ParamsFromRange(const float range[2], std::int32_t levels, LinQuantS5Params& record) {
  const float lo = range[0];
  const float hi = range[1];
  const S5Range q = RangeOf(levels);
  const float d = hi - lo;
  float scale = 1.0f;
  float t = lo;
  if (d > 1e-10f) {
    scale = d / static_cast<float>(q.qmax - q.qmin);
    t = lo / scale;
  }
  record.scale = scale;
  record.levels = static_cast<std::uint8_t>(levels);
  record.zero_point = static_cast<std::int8_t>(
      std::clamp(TruncToInt32(static_cast<float>(q.qmin) - t), q.qmin, q.qmax));
}

}  // namespace

template <DataType S, DataType D>
void IMatrix2::calculateQuantParams(const IMatrix2& src, bool inference, const float range[2],
                                    std::int32_t levels) {
  if (src.device() != 0) return;
  const std::string where = WhereText("calculateQuantParams_cpu", S, D);
  NNAssert(inference, where.c_str());
  if constexpr (D == DataType::LinQuantU8) {
    LinQuantU8Params& record = Record0(As<CPUMatrixLinquant8>(*this).records(), where);
    if constexpr (S == DataType::Real32)
      ParamsFromReal32(As<CPUMatrixFloat>(src), record);
    else
      ParamsFromInt32(As<CPUMatrixLinquant32>(src), record);
  } else {
    // The range, not the source's values, sets the parameters.
    ParamsFromRange(range, levels, Record0(As<CPUMatrixLinquantS5>(*this).records(), where));
  }
}

template <DataType S, DataType D>
void IMatrix2::convertMatrix(const IMatrix2& src, bool inference) {
  if (src.device() != device()) {
    NNAssertMsg(false, "convertMatrix", "convertMatrix: Tensors are located on different devices");
  }
  if (device() != 0) return;
  const std::string where = WhereText("convertMatrix_cpu", S, D);
  NNAssert(inference, where.c_str());
  const std::uint64_t n = src.size();
  if constexpr (D == DataType::LinQuantU8) {
    auto& dst = const_cast<CPUMatrixLinquant8&>(As<CPUMatrixLinquant8>(*this));
    LinQuantU8Params& record = Record0(dst.records(), where);
    const float z = static_cast<float>(record.zero_point);
    const float inv = 1.0f / record.scale;
    if constexpr (S == DataType::Real32) {
      const auto& in = As<CPUMatrixFloat>(src);
      CheckBlocks(dst, in, where);
      internal::QuantizeToU8(dst.data<std::uint8_t>(), in.floats(), n, inv, z);
    } else {
      const auto& in = As<CPUMatrixLinquant32>(src);
      CheckBlocks(dst, in, where);
      const float s32 = Record0(in.scales(), where).scale;
      // The record now holds real units.
      record.scale = record.scale * s32;
      internal::QuantizeToU8(dst.data<std::uint8_t>(), in.data<std::int32_t>(), n, inv, z);
    }
  } else if constexpr (D == DataType::LinQuantS5) {
    auto& dst = const_cast<CPUMatrixLinquantS5&>(As<CPUMatrixLinquantS5>(*this));
    const LinQuantS5Params& record = Record0(dst.records(), where);
    const S5Range q = RangeOf(record.levels);
    if constexpr (S == DataType::Real32) {
      const auto& in = As<CPUMatrixFloat>(src);
      CheckBlocks(dst, in, where);
      internal::QuantizeToS5(dst.data<std::int8_t>(), in.floats(), n, 1.0f / record.scale,
                             static_cast<float>(record.zero_point), q.qmin, q.qmax);
    } else {
      const auto& in = As<CPUMatrixLinquant32>(src);
      CheckBlocks(dst, in, where);
      const float s32 = Record0(in.scales(), where).scale;
      const float ratio = record.scale / s32;
      const float inv = 1.0f / ratio;
      // z whenever s32 is finite; the product with 0 keeps the NaN of an
      // infinite scale.
      const float zeroTerm = (s32 * 0.0f) / record.scale;
      const float offset =
          static_cast<float>(TruncToInt32(static_cast<float>(record.zero_point) - zeroTerm));
      internal::QuantizeToS5(dst.data<std::int8_t>(), in.data<std::int32_t>(), n, inv, offset,
                             q.qmin, q.qmax);
    }
  } else {
    auto& dst = const_cast<CPUMatrixFloat&>(As<CPUMatrixFloat>(*this));
    float* out = dst.floats();
    if constexpr (S == DataType::LinQuantU8) {
      const auto& in = As<CPUMatrixLinquant8>(src);
      CheckBlocks(dst, in, where);
      const LinQuantU8Params& record = Record0(in.records(), where);
      internal::DequantizeU8(out, in.data<std::uint8_t>(), n, record.zero_point, record.scale);
    } else if constexpr (S == DataType::LinQuantS5) {
      const auto& in = As<CPUMatrixLinquantS5>(src);
      CheckBlocks(dst, in, where);
      const LinQuantS5Params& record = Record0(in.records(), where);
      internal::DequantizeS5(out, in.data<std::int8_t>(), n, record.zero_point, record.scale);
    } else {
      const auto& in = As<CPUMatrixLinquant32>(src);
      CheckBlocks(dst, in, where);
      const float s32 = Record0(in.scales(), where).scale;
      internal::DequantizeI32(out, in.data<std::int32_t>(), n, s32);
    }
  }
}

template void IMatrix2::calculateQuantParams<DataType::Real32, DataType::LinQuantU8>(
    const IMatrix2&, bool, const float[2], std::int32_t);
template void IMatrix2::calculateQuantParams<DataType::LinQuantI32, DataType::LinQuantU8>(
    const IMatrix2&, bool, const float[2], std::int32_t);
template void IMatrix2::calculateQuantParams<DataType::Real32, DataType::LinQuantS5>(
    const IMatrix2&, bool, const float[2], std::int32_t);
template void IMatrix2::calculateQuantParams<DataType::LinQuantI32, DataType::LinQuantS5>(
    const IMatrix2&, bool, const float[2], std::int32_t);

template void IMatrix2::convertMatrix<DataType::Real32, DataType::LinQuantU8>(const IMatrix2&,
                                                                             bool);
template void IMatrix2::convertMatrix<DataType::LinQuantI32, DataType::LinQuantU8>(
    const IMatrix2&, bool);
template void IMatrix2::convertMatrix<DataType::Real32, DataType::LinQuantS5>(const IMatrix2&,
                                                                             bool);
template void IMatrix2::convertMatrix<DataType::LinQuantI32, DataType::LinQuantS5>(
    const IMatrix2&, bool);
template void IMatrix2::convertMatrix<DataType::LinQuantU8, DataType::Real32>(const IMatrix2&,
                                                                             bool);
template void IMatrix2::convertMatrix<DataType::LinQuantS5, DataType::Real32>(const IMatrix2&,
                                                                             bool);
template void IMatrix2::convertMatrix<DataType::LinQuantI32, DataType::Real32>(const IMatrix2&,
                                                                              bool);

}  // namespace nnalgebra
