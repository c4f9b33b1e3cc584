#pragma once
// Layers whose work matters in training; a description may hold them, so they
// load, describe themselves and run their forward steps (float tensors):
//   "dropout"      passes its input through ("p_dropout" required, kept and
//                  written back; no random dropping); a training pass that is
//                  not an evaluation fails;
//   "grad_mult"    passes its input through; its backward step scales the
//                  gradient by "coeff" (1.0), rescaled towards the length
//                  "norm" when that is positive (-1.0), and prints
//                  "[<name>: (<norm of the gradient>, <factor>)]";
//   "should_stop"  inside loop "loop_id", per batch item 1 when the next step
//                  of its input sequence (along the width; the current one at
//                  the loop's last iteration) is -1 or "eos_num", else 0.

#include <cstdint>
#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

class DropoutLayer final : public AbstractLayer {
 public:
  DropoutLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~DropoutLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  float pDropout = 0.0f;
};

class GradientMultiplyLayer final : public AbstractLayer {
 public:
  GradientMultiplyLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~GradientMultiplyLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  float coeff = 1.0f;
  float norm = -1.0f;
};

class ShouldStopLayer final : public AbstractLayer {
 public:
  ShouldStopLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~ShouldStopLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  // {C, H, 1, N} of the input {C, H, W, N}.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t loopId = 0;
  std::int32_t eosNum = 0;
};

void RegisterTrainingLayers();

}  // namespace nnalgebra
