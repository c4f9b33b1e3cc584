#pragma once
// The layers that make a stretch of a network run several times (a loop), on
// float tensors. The layers from a "loop_start" to the "goto" of the same
// "loop_id" form the body; the goto jumps back to its "goto_name" until the
// loop has run its repeats (the goto's "repeats_inference" / "repeats_train",
// each defaulting to "repeats"; below 1: the extent of the sequence a
// "to_sequence" of the loop walks). Inside the body:
//   "to_sequence"   step k of its input along "dir" ("x", "y" or "c"):
//                   positions k*step .. k*step + step - 1 ("step" 1); a step
//                   that would leave the input is refused;
//   "future_input"  the value its input (a later layer of the body) had in
//                   the previous iteration; "init_value" in the first;
//   "from_sequence" every iteration's input side by side along "dir".
// At inference the goto may end its loop early: with "early_stop" {"type":
// "break_on_symbol", "stop_symbol": s}, when the most probable class (over
// the channels, against the network's first alphabet) at position k - 1 of
// its first input is s; with a second input of two channels and one batch
// item, when channel 1 is above channel 0.
// Loop ids must be those of a goto layer of the network (0..1023).

#include <cstdint>
#include <string>

#include "nn/graph/abstract_layer.h"
#include "nn/graph/loop_roles.h"

namespace nnalgebra {

class LoopStartLayer final : public AbstractLayer {
 public:
  LoopStartLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~LoopStartLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                        float& scale) const override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t loopId = 0;
};

class FutureInputLayer final : public AbstractLayer {
 public:
  FutureInputLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~FutureInputLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  // The pass's batch count.
  std::int32_t getBatchSize(const TensorMap& tensors, const PropagationInfo& info) const override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  float initValue = 0.0f;
  std::int32_t loopId = 0;
};

class ToSequenceLayer final : public AbstractLayer, public SequenceLoopRole {
 public:
  ToSequenceLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~ToSequenceLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  // "loop_id" and "dir"; a written layer reads back with step 1.
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

  std::int32_t getLoopId() const override { return loopId; }
  const std::string& getDirection() const override { return direction; }
  std::int32_t getStep() const { return step; }

 private:
  std::int32_t loopId = 0;
  std::string direction;
  std::int32_t step = 1;
};

class FromSequenceLayer final : public AbstractLayer {
 public:
  FromSequenceLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~FromSequenceLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap&, BlockStorage&, PropagationInfo&) override { return 0; }
  void getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                        float& scale) const override;
  // The input's shape with the extent along the direction times the loop's
  // repeats; a loop without repeats fails at "calcOutputDims_".
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  std::int32_t loopId = 0;
  std::string direction;
};

class GoToLayer final : public AbstractLayer, public GoToLoopRole {
 public:
  GoToLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~GoToLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                        float& scale) const override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

  std::int32_t getLoopId() const override { return loopId; }
  std::int32_t getRepeats(bool inference) const override { return inference ? repeatsInference : repeatsTrain; }
  const std::string& getGotoName() const override { return gotoName; }

 private:
  int step(TensorMap& tensors, PropagationInfo& info, bool inference, const char* where) const;
  void processPredsOnInference_(TensorMap& tensors, PropagationInfo& info, std::size_t slot) const;

  std::int32_t loopId = 0;
  std::int32_t repeatsTrain = 0;
  std::int32_t repeatsInference = 0;
  std::string gotoName;
  bool hasEarlyStop = false;
  std::string earlyStopType;
  std::int32_t stopSymbol = 0;
};

void RegisterLoopLayers();

}  // namespace nnalgebra
