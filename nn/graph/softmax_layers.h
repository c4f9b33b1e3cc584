#pragma once
// Softmax ("softmax") and log-softmax ("logsoftmax") of one float tensor over
// its channels at every position, or, for a one-channel tensor, over all its
// positions per batch item. The largest value is subtracted first; the sum of
// the exponentials is bounded below by 1e-8:
//   softmax     y = exp(x - m) / max(sum exp(x - m), 1e-8)
//   logsoftmax  y = (x - m) - ln(max(sum exp(x - m), 1e-8))
// The softmax layer's "balance_grad" (0), "coef" (0) and "sm_trust" (1.0) are
// training settings, kept and written back. Neither layer has a backward
// computation.

#include <cstdint>
#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

class SoftmaxLayer final : public AbstractLayer {
 public:
  SoftmaxLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~SoftmaxLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t balanceGrad = 0;
  float coef = 0.0f;
  float smTrust = 1.0f;
};

class LogSoftmaxLayer final : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  ~LogSoftmaxLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
};

void RegisterSoftmaxLayers();

}  // namespace nnalgebra
