#pragma once
// The element types of the network tensors, which are also the operand and
// result types of the multipliers: one type for both, so that a layer names a
// tensor's type and its multiplier's with the same value.

#include <cstdint>

namespace nnalgebra {

// Stored as int32 in network descriptions and weights messages.
enum class DataType : std::int32_t {
  Real32 = 1,
  LinQuantU8 = 2,
  LinQuantS5 = 3,
  LinQuantI32 = 4,
};

}  // namespace nnalgebra
