// One application of a network: its tensors, the loop tables, the scratch
// arena and the pass with its jumps.

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "nn/graph/loop_roles.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

TensorMap VazidaDivudad2::createTensors(const PropagationInfo& context) const {
  NNAssert(context.runtimeInfos != nullptr, "createTensors");
  TensorMap tensors;
  TensorMapGuard cleanup(tensors);
  const RuntimeInfos& infos = *context.runtimeInfos;
  if (context.isInference) {
    for (const auto& layer : layers) {
      if (!infos.at(layer->getIndex()).active) continue;
      IMatrix2*& slot = tensors[layer->getName()];
      delete slot;
      slot = nullptr;
      slot = IMatrix::create(false, layer->getOutputDataType());
    }
  } else {
    // Training tensors live on the accelerator, which this system has not:
    // the first creation fails.
    for (const auto& layer : layers) {
      infos.at(layer->getIndex());
      const std::string& name = layer->getName();
      const DataType out = layer->getOutputDataType();
      tensors[name + "_full"] = IMatrix::create(true, out);
      tensors[name] = nullptr;
      tensors[name + "_grad"] = IMatrixFloat::create(true);
      const std::string& type = layer->getType();
      if (type == "pool") {
        tensors[layer->getTensorName("pool_idxs_full")] = IMatrixFloat::create(true);
        tensors[layer->getTensorName("pool_idxs")] = nullptr;
      } else if (type == "conv" && layer->getActivation().type != kActNone) {
        tensors[layer->getTensorName("conv_out_full")] =
            out == DataType::Real32 ? IMatrixFloat::create(true) : IMatrixLinquant32::create(true);
        tensors[layer->getTensorName("conv_out")] = nullptr;
        tensors[layer->getTensorName("conv_out_grad")] = IMatrixFloat::create(true);
      } else if (type == "sbn") {
        tensors[layer->getTensorName("normalized_full")] = IMatrixFloat::create(true);
        tensors[layer->getTensorName("normalized")] = nullptr;
      } else if (type == "cost.yolo") {
        tensors[layer->getTensorName("precalc_ious")] = IMatrixFloat::create(true);
      }
    }
  }
  TensorMap result;
  result.swap(tensors);
  return result;
}

void VazidaDivudad2::resizeTensors(PropagationInfo& context, TensorMap& tensors) const {
  NNAssert(context.runtimeInfos != nullptr, "resizeTensors");
  if (context.isInference) {
    for (const auto& layer : layers) {
      const RuntimeInfo& entry = context.runtimeInfos->at(layer->getIndex());
      if (!entry.active) continue;
      IMatrix2* tensor = tensors.at(layer->getName());
      NNAssert(tensor != nullptr && entry.outputShape != nullptr, "resizeTensors");
      tensor->resize(*entry.outputShape);
    }
    return;
  }
  prepareLoops(context);
  for (const auto& layer : layers) {
    const RuntimeInfo& entry = context.runtimeInfos->at(layer->getIndex());
    if (!entry.active) continue;
    NNAssert(entry.outputShape != nullptr, "resizeTensors");
    std::int32_t repeats = 0;
    std::int32_t offset = 0;
    float scale = 1.0f;
    layer->getLoopPosition(context, repeats, offset, scale);
    const TensorShape& s = *entry.outputShape;
    const TensorShape full(static_cast<std::uint64_t>(static_cast<std::uint32_t>(repeats)) * s.C, s.H, s.W, s.N);
    const auto sized = [&](const std::string& key, const TensorShape& shape) {
      IMatrix2* tensor = tensors.at(key);
      NNAssert(tensor != nullptr, "resizeTensors");
      tensor->resize(shape);
      tensor->zeroFill();
    };
    const std::string& name = layer->getName();
    sized(name + "_full", full);
    sized(name + "_grad", s);
    const std::string& type = layer->getType();
    if (type == "pool") {
      sized(layer->getTensorName("pool_idxs_full"), full);
    } else if (type == "conv" && layer->getActivation().type != kActNone) {
      sized(layer->getTensorName("conv_out_full"), full);
      sized(layer->getTensorName("conv_out_grad"), full);
    } else if (type == "sbn") {
      sized(layer->getTensorName("normalized_full"), full);
    }
  }
}

int VazidaDivudad2::getLoopRepeats(int loopId, const PropagationInfo& context) const {
  std::int32_t repeats = -1;
  std::int64_t extent = -1;
  // Later layers override earlier ones of the same kind, in list order.
  for (const auto& [layer, sequence] : sequenceLayers_) {
    if (sequence->getLoopId() != loopId) continue;
    const std::vector<std::string>& inputs = layer->getInputNames();
    static const std::string kNone;
    const std::shared_ptr<TensorShape> shape = GetTensorShape(context, inputs.empty() ? kNone : inputs.front());
    NNAssert(shape != nullptr, "getLoopRepeats");
    const std::string& direction = sequence->getDirection();
    if (direction == "x")
      extent = static_cast<std::int64_t>(shape->W);
    else if (direction == "y")
      extent = static_cast<std::int64_t>(shape->H);
    else if (direction == "c")
      extent = static_cast<std::int64_t>(shape->C);
  }
  for (const auto& [layer, jump] : gotoLayers_)
    if (jump->getLoopId() == loopId) repeats = jump->getRepeats(context.isInference);
  if (repeats >= 1) return repeats;
  return static_cast<int>(std::clamp<std::int64_t>(extent, -1, std::numeric_limits<std::int32_t>::max()));
}

void VazidaDivudad2::prepareLoops(PropagationInfo& context) const {
  std::int32_t maxId = -1;
  for (const auto& [layer, jump] : gotoLayers_) {
    const std::int32_t id = jump->getLoopId();
    if (id < 0 || id > ModelLimits::kMaxLoopId)
      throw std::runtime_error("Goto layer \"" + layer->getName() + "\": loop id " + std::to_string(id) +
                               " out of range 0.." + std::to_string(ModelLimits::kMaxLoopId));
    maxId = std::max(maxId, id);
  }
  context.stepHistory.clear();
  if (maxId < 0) return;
  const auto size = static_cast<std::size_t>(maxId) + 1;
  context.loopRepeats.resize(size, 0);
  context.loopIterations.resize(size, 0);
  for (std::int32_t id = 0; id <= maxId; ++id) context.loopRepeats[id] = getLoopRepeats(id, context);
  // A loop that a goto closes must end: without a repeat count of at least 1
  // its goto would jump back for ever.
  for (const auto& [layer, jump] : gotoLayers_) {
    const std::int32_t id = jump->getLoopId();
    if (context.loopRepeats[id] < 1)
      throw std::runtime_error("Loop " + std::to_string(id) + " of goto layer \"" + layer->getName() +
                               "\" has no repeat count: repeats " + std::to_string(context.loopRepeats[id]));
    if (context.loopRepeats[id] > ModelLimits::kMaxLoopRepeats)
      throw std::runtime_error("Loop " + std::to_string(id) + " of goto layer \"" + layer->getName() +
                               "\" repeats " + std::to_string(context.loopRepeats[id]) + " times, more than " +
                               std::to_string(ModelLimits::kMaxLoopRepeats));
  }
}

std::size_t VazidaDivudad2::calcMaxRequiredMemory(const PropagationInfo& context) const {
  NNAssert(context.runtimeInfos != nullptr, "calcMaxRequiredMemory");
  static const std::string kNone;
  std::size_t most = 0;
  for (const auto& layer : layers) {
    const RuntimeInfo& entry = context.runtimeInfos->at(layer->getIndex());
    if (!entry.active) continue;
    const std::vector<std::string>& inputs = layer->getInputNames();
    const std::shared_ptr<TensorShape>& shape = entry.inputShapes.at(inputs.empty() ? kNone : inputs.front());
    NNAssert(shape != nullptr, "calcMaxRequiredMemory");
    most = std::max(most, layer->calcRequiredMemory(*shape, context.parallelParams));
  }
  return most;
}

void VazidaDivudad2::runInference(TensorMap& tensors, PropagationInfo& context) const {
  NNAssert(context.runtimeInfos != nullptr, "runInference");
  const std::size_t bytes = calcMaxRequiredMemory(context);
  BlockStorage arena;
  if (context.isInference) {
    const std::size_t threads = static_cast<std::size_t>(std::max<std::int32_t>(context.parallelParams.threads, 1));
    // A failed reservation shows when a layer takes scratch.
    (void)arena.Reserve(bytes, 2 * threads + 7, 32);
  }
  std::uint64_t steps = 0;
  std::size_t i = 0;
  while (i < layers.size()) {
    const AbstractLayer& layer = *layers[i];
    if (context.runtimeInfos->at(layer.getIndex()).active) {
      if (++steps > ModelLimits::kMaxStepsPerPass)
        throw std::runtime_error("Network pass stopped after " + std::to_string(ModelLimits::kMaxStepsPerPass) +
                                 " layer steps");
      layer.fprop(tensors, arena, context);
      arena.Clear();
    }
    if (context.gotoTarget.empty()) {
      ++i;
      continue;
    }
    const auto target = firstByName_.find(context.gotoTarget);
    context.gotoTarget.clear();
    if (target == firstByName_.end()) break;
    i = target->second;
  }
}

}  // namespace nnalgebra
