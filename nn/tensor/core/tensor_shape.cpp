#include "nn/tensor/tensor_shape.h"

#include <new>

#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

std::uint64_t CheckedMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw std::bad_array_new_length();
  return r;
}

}  // namespace

const char* DataTypeName(DataType type) {
  switch (type) {
    case DataType::Real32: return "nnalgebra::DataType::Real32";
    case DataType::LinQuantU8: return "nnalgebra::DataType::LinQuantU8";
    case DataType::LinQuantS5: return "nnalgebra::DataType::LinQuantS5";
    case DataType::LinQuantI32: return "nnalgebra::DataType::LinQuantI32";
  }
  return "nnalgebra::DataType::Unknown";
}

TensorShape::TensorShape(const std::vector<std::size_t>& dims) {
  NNAssert(dims.size() >= 4, "TensorShape");
  C = dims[0];
  H = dims[1];
  W = dims[2];
  N = dims[3];
}

std::uint64_t TensorShape::sampleSize() const { return CheckedMul(CheckedMul(C, H), W); }

std::uint64_t TensorShape::size() const { return CheckedMul(sampleSize(), N); }

}  // namespace nnalgebra
