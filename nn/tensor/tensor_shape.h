#pragma once
// Element types and the shape record of the network tensors.

#include <cstdint>
#include <vector>

#include "nn/matmul/data_type.h"

namespace nnalgebra {

// "nnalgebra::DataType::Real32" and so on: the names that messages carry.
const char* DataTypeName(DataType type);

// C channels, H rows, W columns of a plane, N batch items. A tensor is a
// matrix of C*H*W rows by N columns; row (c*H + y)*W + x holds the N batch
// values of one position.
struct TensorShape {
  std::uint64_t C = 0;
  std::uint64_t H = 0;
  std::uint64_t W = 0;
  std::uint64_t N = 0;

  TensorShape() = default;
  TensorShape(std::uint64_t c, std::uint64_t h, std::uint64_t w, std::uint64_t n)
      : C(c), H(h), W(w), N(n) {}
  // The first four entries are C, H, W, N.
  explicit TensorShape(const std::vector<std::size_t>& dims);

  // C*H*W and C*H*W*N; both throw std::bad_array_new_length when the product
  // does not fit 64 bits.
  std::uint64_t sampleSize() const;
  std::uint64_t size() const;

  friend bool operator==(const TensorShape&, const TensorShape&) = default;
};

}  // namespace nnalgebra
