#pragma once
// The activation layer ("neuron"): one element-wise function of its single
// input, into an output of the same shape. Two instances exist, Real32 and
// LinQuantI32 (int32 codes standing for code * scale, of which only the scale
// of column 0 is used). The layer's own activation {type, a, b} is read from
// the description's "neuron" object and installed as its fused activation,
// which is what its steps apply.
//
// Float results (a, b: the activation's parameters; expf, logf and powf in
// single precision):
//   symrelu  x clamped to [-1, 1]          identity  x
//   tanh     (e - 1/e)/(e + 1/e), e = expf(x); +-1 where expf leaves the
//            float range
//   relu     +0 for x < 0, else x (-0 and NaN pass)
//   logistic 1/(expf(-x) + 1)              linear    x*a + b
//   rf       p/(|p| + b), p = x to the power a: by repeated squaring for a
//            within 1e-6 of a non-negative integer, by powf otherwise
//   abs      |x|                           ln        logf(x)
//   softrelu logf(expf(x) + 1); x where expf leaves the float range
//   exp      expf(x)
//   sympow   (powf(x + 1, a) - 1)/a for x >= 0, (1 - powf(1 - x, a))/a else
// "threshold", "pow" and "sqrt" are accepted names without a computation:
// the first step fails. The LinQuantI32 instance computes symrelu, identity,
// relu, rf, abs, ln and exp on codes, truncating results toward zero (NaN
// and values outside int32 give INT32_MIN).
//
// There is no backward step on the CPU: it fails once a gradient is asked for.

#include <cstdint>
#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

// out = f(in) element by element; both of data type T, contiguous, of one
// element count. Checks: "activate" with "ActFunction::activate: Input data
// type does not match!" and its "Output" twin; then the element counts. An
// activation the instance does not compute fails before anything is written
// at "activate_cpu_<nnalgebra::DataType::T, nnalgebra::DataType::T>" with
// "ActFunction::activate_cpu_: Unknown activation type" (the LinQuantI32
// instance has set the output's scale by then).
template <DataType T>
void activate(const ActFunction& f, const IMatrix2& in, IMatrix2& out);

template <DataType T>
class ActivationLayer final : public AbstractLayer {
 public:
  // Reads "neuron": {"a" (0), "b" (0), "type" (required)}; an unknown type
  // fails at "ActivationLayer".
  ActivationLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~ActivationLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  // 0 when the input has no gradient in the map; otherwise the step fails.
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // The output shape is the input's shape object itself.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  // The common keys, then "neuron": {"type", "a", "b"}.
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  int forward(TensorMap& tensors, const char* where, const std::string& prefix) const;

  std::int32_t actType = kActNone;
  float a = 0.0f;
  float b = 0.0f;
};

void RegisterActivationLayers();

}  // namespace nnalgebra
