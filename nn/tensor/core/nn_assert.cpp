#include "nn/tensor/nn_assert.h"

#include <stdexcept>

namespace nnalgebra {

void NNAssertFailed(const std::string& where, const std::string& message) {
  throw std::runtime_error("Assertion failed in " + where + message + "\n");
}

}  // namespace nnalgebra
