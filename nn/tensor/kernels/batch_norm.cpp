#include <memory>

#include "nn/tensor/float_kernels.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

std::uint64_t RoundUp256(std::uint64_t v) { return (v + 255) & ~std::uint64_t{255}; }

// Gives X back its dims on every way out.
class DimsGuard {
 public:
  DimsGuard(IMatrix2& m) : m_(m), dims_(m.shape()) {}
  ~DimsGuard() {
    try {
      m_.reshape(dims_);
    } catch (...) {
    }
  }

 private:
  IMatrix2& m_;
  TensorShape dims_;
};

std::unique_ptr<IMatrix2> View(float* data, const TensorShape& s) {
  return std::unique_ptr<IMatrix2>(IMatrixFloat::create(false, data, s));
}

}  // namespace

void SBN_passF(IMatrix2& X, IMatrix2& Y, IMatrix2& Z, const IMatrix2& G, const IMatrix2& B,
               bool infer, float eps, float mom, std::int32_t C, bool track, IMatrix2& M,
               IMatrix2& V, ScratchBuffer& scratch) {
  const char* where = "SBN_passF";
  NNAssert(X.isContiguous() && G.isContiguous() && B.isContiguous(), where);
  NNAssert(C > 0 && X.sampleSize() % static_cast<std::uint64_t>(C) == 0, where);
  const TensorShape entry = X.shape();
  const std::uint64_t channels = static_cast<std::uint64_t>(C);
  const std::uint64_t R = X.sampleSize();
  const std::uint64_t q = R / channels;
  const std::uint64_t N = X.batchSize();
  const TensorShape planar(channels, 1, 1, q * N);
  DimsGuard restoreX(X);
  X.reshape(planar);
  Y.reshape(X);

  if (infer) {
    if (track) {
      Y.fromAddVector(X, M, -1.0f);
      auto t = View(scratch.get(false, channels), TensorShape(channels, 1, 1, 1));
      t->fromAddScalar(V, eps);
      t->eltwiseSqrt();
      Y.fromEltwiseDivideByVector(*t);
    }
  } else {
    Z.reshape(X);
    const std::uint64_t cRound = RoundUp256(channels);
    float* base = scratch.get(false, RoundUp256(R * N) + 2 * cRound);
    auto mean = View(base, TensorShape(channels, 1, 1, 1));
    auto var = View(base + cRound, TensorShape(channels, 1, 1, 1));
    auto dev = View(base + 2 * cRound, planar);
    const float k = static_cast<float>(1.0 / static_cast<double>(q * N));
    mean->fromSum(X, 3);
    mean->multByScalar(k);
    Y.fromAddVector(X, *mean, -1.0f);
    dev->fromApply_(Y, new UnaOp_Square);
    var->fromSum(*dev, 3);
    var->multByScalar(k);
    if (track) {
      const float keep = 1.0f - mom;
      M.addScaled(*mean, keep, mom);
      V.addScaled(*var, keep, mom);
    }
    var->addScalar(eps);
    var->eltwiseSqrt();
    Y.fromEltwiseDivideByVector(*var);
    Z.copyFrom(Y);
    Z.reshape(entry);
  }
  Y.fromEltwiseMultByVector(G);
  Y.fromAddVector(B, 1.0f);
  Y.reshape(entry);
}

}  // namespace nnalgebra
