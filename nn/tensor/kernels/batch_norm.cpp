#include <immintrin.h>

#include <cmath>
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
      // One pass per channel in the order of the tensor operations: (x - m),
      // divided by sqrt(v + eps), times gamma, plus beta.
      const bool plain = Y.isContiguous() && M.isContiguous() && V.isContiguous() && M.size() == channels &&
                         V.size() == channels && G.size() == channels && B.size() == channels &&
                         Y.dataType() == DataType::Real32 && M.dataType() == DataType::Real32 &&
                         V.dataType() == DataType::Real32 && G.dataType() == DataType::Real32 &&
                         B.dataType() == DataType::Real32 && Y.sameShape(X);
      if (plain) {
        const std::uint64_t run = q * N;
        const float* x = X.data<float>();
        float* y = Y.data<float>();
        for (std::uint64_t c = 0; c < channels; ++c) {
          const float m = M.data<float>()[c];
          const float s = std::sqrt(V.data<float>()[c] + eps);
          const float g = G.data<float>()[c];
          const float b = B.data<float>()[c];
          const float* in = x + c * run;
          float* out = y + c * run;
          const __m128 vm = _mm_set1_ps(m), vs = _mm_set1_ps(s), vg = _mm_set1_ps(g), vb = _mm_set1_ps(b);
          std::uint64_t i = 0;
          for (; i + 4 <= run; i += 4) {
            const __m128 v = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(in + i), vm), vs);
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(v, vg), vb));
          }
          for (; i < run; ++i) out[i] = (in[i] - m) / s * g + b;
        }
        Y.reshape(entry);
        return;
      }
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
