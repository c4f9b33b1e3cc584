#pragma once
// The parameter tensor of a weight layer (its weights or its biases) with the
// state of its optimizer, and one optimizer step: gradient descent with
// momentum ("SGD") or Adam ("Adam"), then weight decay and a finiteness check.

#include <cstdint>
#include <memory>
#include <string>

#include "nn/tensor/imatrix.h"

namespace nnalgebra {

// What an optimizer step reads of the pass that calls it.
struct OptimizerStep {
  std::int32_t epoch = 0;
  std::int32_t startEpoch = 0;
  std::int32_t batchIndex = 0;
  std::uint64_t iteration = 0;
  bool warmup = false;
};

class Weights {
 public:
  // Training form; takes ownership of the four tensors and creates the
  // gradient accumulator, a float tensor of value's shape.
  Weights(IMatrix2* value, IMatrix2* inc, IMatrix2* gradM, IMatrix2* gradV,
          const std::string& optimizer, float eps, float wc, float mom, float beta1, float beta2);
  // Inference form: the (possibly quantised) value with its scale and offset.
  Weights(IMatrix2* value, bool quantised, std::int32_t offset, float scale);

  IMatrix2* getValue() const { return value.get(); }
  IMatrix2* getInc() const { return inc.get(); }
  IMatrix2* getGrad() const { return grad.get(); }

  // One step; name (the layer's) is printed when the step leaves W or inc
  // not finite. Fails through NNAssert "update" unless onDevice is set: the
  // step is meant for tensors on an accelerator, which this system has not.
  void update(const char* name, const OptimizerStep& step);
  // The same from any pass record that carries the five fields.
  template <typename Info>
  void update(const char* name, const Info& info) {
    update(name, OptimizerStep{info.epoch, info.startEpoch, info.batchIndex, info.iteration,
                               info.warmup});
  }

  std::unique_ptr<IMatrix2> value;
  std::unique_ptr<IMatrix2> inc;
  std::unique_ptr<IMatrix2> grad;
  std::unique_ptr<IMatrix2> gradM;
  std::unique_ptr<IMatrix2> gradV;
  float eps = 0.0f;
  float wc = 0.0f;
  float mom = 0.0f;
  float beta1 = 0.0f;
  float beta2 = 0.0f;
  bool onDevice = false;
  std::string optimizer;
  bool quantised = false;
  float scale = 1.0f;
  std::int32_t offset = 0;
};

}  // namespace nnalgebra
