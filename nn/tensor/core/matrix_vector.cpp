// Tensors as entries of a weights message and back.

#include <cstring>
#include <limits>
#include <string>

#include "nn/proto/matrix_vector.pb.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

[[noreturn]] void RefuseEntry(const std::string& name, const std::string& why) {
  NNAssertFailed("loadFromMatrixVector", "Matrix \"" + name + "\": " + why);
}

}  // namespace

void IMatrix2::saveToMatrixVector(pb::MatrixVector& weights, const std::string& name) const {
  NNAssert(dataType_ == DataType::Real32 && isContiguous(), "saveToMatrixVector");
  const std::uint64_t rows = sampleSize();
  const std::uint64_t cols = dims_.N;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  NNAssert(rows <= kMax && cols <= kMax, "saveToMatrixVector");
  pb::MatrixVector_Matrix* entry = weights.add_matrices();
  const std::uint64_t n = size();
  // The packed list is bounded by int (the message's own limit).
  NNAssert(n <= kMax, "saveToMatrixVector");
  auto* values = entry->mutable_data();
  values->Resize(static_cast<int>(n), 0.0f);
  if (n != 0) std::memcpy(values->mutable_data(), data_, n * 4);
  entry->set_rows(static_cast<std::int32_t>(rows));
  entry->set_cols(static_cast<std::int32_t>(cols));
  entry->set_name(name);
}

IMatrix2* IMatrix2::loadFromMatrixVector(const pb::MatrixVector& weights, const std::string& name) {
  const pb::MatrixVector_Matrix* entry = nullptr;
  for (const auto& m : weights.matrices()) {
    if (m.name() == name) {
      entry = &m;
      break;
    }
  }
  if (entry == nullptr) return nullptr;
  if (entry->rows() < 0 || entry->cols() < 0)
    RefuseEntry(name, "negative rows (" + std::to_string(entry->rows()) + ") or cols (" +
                          std::to_string(entry->cols()) + ")");
  const std::uint64_t rows = static_cast<std::uint64_t>(entry->rows());
  const std::uint64_t cols = static_cast<std::uint64_t>(entry->cols());
  const std::uint64_t count = rows * cols;  // below 2^62: two non-negative int32
  const TensorShape shape(rows, 1, 1, cols);
  const auto type = entry->type();
  if (type == pb::MatrixVector_Matrix::LINQUANT_U8 || type == pb::MatrixVector_Matrix::LINQUANT_S5) {
    const std::string& bytes = entry->quantized_data();
    if (bytes.size() < count)
      RefuseEntry(name, std::to_string(bytes.size()) + " quantized bytes for " +
                            std::to_string(rows) + " x " + std::to_string(cols) + " elements");
    IMatrix2* result = nullptr;
    if (type == pb::MatrixVector_Matrix::LINQUANT_U8) {
      auto* m = new CPUMatrixLinquant8();
      m->resize(shape);
      m->setRecordCount(cols);
      result = m;
    } else {
      auto* m = new CPUMatrixLinquantS5();
      m->resize(shape);
      result = m;
    }
    if (count != 0) std::memcpy(result->data<std::uint8_t>(), bytes.data(), count);
    return result;
  }
  const auto& values = entry->data();
  if (static_cast<std::uint64_t>(values.size()) != count)
    RefuseEntry(name, std::to_string(values.size()) + " values for " + std::to_string(rows) +
                          " x " + std::to_string(cols) + " elements");
  auto* result = new CPUMatrixFloat(shape);
  if (count != 0) std::memcpy(result->floats(), values.data(), count * 4);
  return result;
}

}  // namespace nnalgebra
