#include "nn/tensor/weights.h"

#include <cmath>
#include <cstdio>

#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

Weights::Weights(IMatrix2* value_, IMatrix2* inc_, IMatrix2* gradM_, IMatrix2* gradV_,
                 const std::string& optimizer_, float eps_, float wc_, float mom_, float beta1_,
                 float beta2_)
    : value(value_),
      inc(inc_),
      gradM(gradM_),
      gradV(gradV_),
      eps(eps_),
      wc(wc_),
      mom(mom_),
      beta1(beta1_),
      beta2(beta2_),
      optimizer(optimizer_) {
  grad.reset(IMatrixFloat::create(false, value->shape()));
}

Weights::Weights(IMatrix2* value_, bool quantised_, std::int32_t offset_, float scale_)
    : value(value_), quantised(quantised_), scale(scale_), offset(offset_) {}

void Weights::update(const char* name, const OptimizerStep& step) {
  const char* where = "update";
  NNAssert(onDevice, where);
  IMatrix2& W = *value;
  if (eps > 0.0f) {
    if (step.batchIndex == 0) NNAssert(grad->isValid(), where);
    const IMatrix2& G = *grad;
    if (optimizer == "Adam") {
      const float t = static_cast<float>(step.iteration + 1);
      NNAssert(t >= 0.0f, where);
      const bool device = W.device() != 0;
      std::unique_ptr<IMatrix2> A(IMatrixFloat::create(device, W.shape()));
      std::unique_ptr<IMatrix2> B(IMatrixFloat::create(device, W.shape()));
      std::unique_ptr<IMatrix2> Q(IMatrixFloat::create(device, W.shape()));
      Q->copyFrom(G);
      Q->eltwiseSquare();
      gradM->addScaled(G, beta1, 1.0f - beta1);
      gradV->addScaled(*Q, beta2, 1.0f - beta2);
      float c1 = 1.0f;
      float c2 = 1.0f;
      if (step.warmup) {
        c1 = 1.0f / (1.0f - std::pow(beta1, t));
        c2 = 1.0f / (1.0f - std::pow(beta2, t));
      }
      A->fromMultByScalar(*gradM, c1);
      B->fromMultByScalar(*gradV, c2);
      B->eltwiseSqrt();
      B->addScalar(1e-8f);
      std::unique_ptr<IMatrix2> D(IMatrixFloat::create(device, W.shape()));
      D->fromDivide(*A, *B);
      inc->addScaled(*D, 0.0f, eps);
    } else if (optimizer == "SGD") {
      float f = 1.0f;
      if (step.warmup) {
        const std::int32_t k = step.epoch + 1 - step.startEpoch;
        const double kd = static_cast<double>(k);
        f = static_cast<float>(1.0 - 1.0 / (kd * kd));
      }
      inc->addScaled(G, f * mom, eps);
    } else {
      NNAssert(false, where);
    }
  }
  W.add(*inc);
  if (wc > 0.0f) W.multByScalar(1.0f - wc * eps);
  if (step.batchIndex == 0 && (!W.isValid() || !inc->isValid())) {
    std::printf("\n%s\n", name);
    NNAssert(false, where);
  }
}

}  // namespace nnalgebra
