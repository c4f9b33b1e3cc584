#include "nn/tensor/operators.h"

#include <cmath>
#include <cstdlib>

namespace nnalgebra {

DevptrKeeper::~DevptrKeeper() {
  if (devicePointer != nullptr) std::abort();
}

void UnaOp::applyArray(float* out, const float* in, std::int32_t count) const {
  for (std::int32_t i = 0; i < count; ++i) out[i] = (*this)(in[i]);
}

float UnaOp_Sqrt::operator()(float x) const { return std::sqrt(x); }

float UnaOp_Exp::operator()(float x) const { return std::exp(x); }

float UnaOp_Ln::operator()(float x) const { return std::log(x); }

float BinOp_WeightedAdd::operator()(float a, float b) const {
  const float pa = a * wa_;
  const float pb = b * wb_;
  return pa + pb;
}

}  // namespace nnalgebra
