// One layer step of a pass and the bookkeeping around it: releasing tensors
// after their last consumer, keeping float copies of requested outputs, the
// loop slices of training passes, and the marking of the layers a pass needs.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "nn/graph/abstract_layer.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/nn_assert.h"
#include "piximg/result_codes.h"

namespace nnalgebra {

namespace {

// A failed forward operation must not leave its output to be read as a
// result.
[[noreturn]] void ThrowFailedStep(const std::string& name, const std::string& type, int code) {
  throw std::runtime_error("Layer \"" + name + "\" (" + type + ") failed with error " + MinResultToString(code) +
                           " (" + std::to_string(code) + ")");
}

IMatrix2* Required(const TensorMap& tensors, const std::string& key, const char* where) {
  IMatrix2* tensor = tensors.at(key);
  NNAssert(tensor != nullptr, where);
  return tensor;
}

}  // namespace

void AbstractLayer::fprop(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const {
  if (info.isInference) {
    const int result = infer_fprop_(tensors, storage, info);
    if (result < 0) ThrowFailedStep(name, type, result);
    clearMemOnInference(tensors, info);
    if (!getRuntimeInfo(info).keep) return;
    std::vector<CPUMatrixFloat>& saved = info.savedOutputs.at(name);
    const IMatrix2& output = *Required(tensors, name, "fprop");
    CPUMatrixFloat copy(output.shape());
    switch (dtDst) {
      case DataType::Real32:
        copy.copyFrom(output);
        break;
      case DataType::LinQuantU8:
        copy.convertMatrix<DataType::LinQuantU8, DataType::Real32>(output, true);
        break;
      case DataType::LinQuantS5:
        copy.convertMatrix<DataType::LinQuantS5, DataType::Real32>(output, true);
        break;
      case DataType::LinQuantI32:
        copy.convertMatrix<DataType::LinQuantI32, DataType::Real32>(output, true);
        break;
      default:
        copy.zeroFill();
        break;
    }
    saved.push_back(std::move(copy));
    return;
  }

  std::int32_t repeats = 0;
  std::int32_t offset = 0;
  float scale = 1.0f;
  getLoopPosition_(info, repeats, offset, scale);
  const std::int32_t inner =
      info.activeLoops.empty() ? 0 : info.loopIterations.at(static_cast<std::size_t>(info.activeLoops.back()));
  sliceTensor(tensors, name, offset, info);
  std::string auxiliary;
  if (type == "conv" && activation.type != kActNone)
    auxiliary = getTensorName("conv_out");
  else if (type == "sbn")
    auxiliary = getTensorName("normalized");
  else if (type == "pool")
    auxiliary = getTensorName("pool_idxs");
  if (!auxiliary.empty()) sliceTensor(tensors, auxiliary, offset, info);
  StepRecord record;
  record.layerIndex = index;
  record.offset = offset;
  record.innerIteration = inner;
  record.scale = scale;
  for (const std::string& input : inputNames) record.inputs[input] = tensors.at(input);
  record.outputs[name] = tensors[name];
  if (!auxiliary.empty()) record.outputs[auxiliary] = tensors[auxiliary];
  info.stepHistory.push_back(std::move(record));
  // Training changes the layer's parameters: a network in training serves one
  // pass at a time.
  const int result = const_cast<AbstractLayer*>(this)->train_fprop_(tensors, storage, info);
  if (result < 0) ThrowFailedStep(name, type, result);
  if (info.resultLayerIndex == index && !info.suppressResult && info.suppressResultSteps == 0 &&
      info.suppressNonFinite == 0)
    copyTrainingResult(tensors, info);
}

void AbstractLayer::clearMemOnInference(TensorMap& tensors, PropagationInfo& info) const {
  NNAssert(info.runtimeInfos != nullptr && network != nullptr, "clearMemOnInference");
  const bool finalIteration = info.loopIterations.empty() ||
                              (!info.loopRepeats.empty() && info.loopIterations[0] == info.loopRepeats[0] - 1);
  if (!finalIteration) return;
  // A goto layer's inputs are still read by the next iteration.
  if (loopGoto_ && !info.loopIterations.empty()) return;
  const auto& layers = network->getLayers();
  for (std::size_t k = 0; k < inputIndices.size(); ++k) {
    const std::size_t i = inputIndices[k];
    // A layer that reads one tensor twice releases it once.
    if (std::find(inputIndices.begin(), inputIndices.begin() + k, i) != inputIndices.begin() + k) continue;
    if (info.runtimeInfos->at(i).keep) continue;
    std::size_t lastConsumer = 0;
    for (const AbstractLayer* input : inputLayers) {
      if (input->index != i) continue;
      for (const AbstractLayer* consumer : input->consumers) lastConsumer = std::max(lastConsumer, consumer->index);
      break;
    }
    if (index != lastConsumer) continue;
    NNAssert(i != index, "clearMemOnInference");
    const auto found = tensors.find(layers.at(i)->getName());
    if (found == tensors.end()) throw std::out_of_range("map::at");
    delete found->second;
    tensors.erase(found);
  }
}

void AbstractLayer::sliceTensor(TensorMap& tensors, const std::string& key, std::int32_t slice,
                                PropagationInfo& info) const {
  const RuntimeInfo& entry = getRuntimeInfo(info);
  const std::int32_t batch = getBatchSize(tensors, info);
  NNAssert(entry.outputShape != nullptr, "sliceTensor");
  const TensorShape& out = *entry.outputShape;
  const auto sample = static_cast<std::uint32_t>(out.C * out.H * out.W);
  NNAssert(tensors.count(key) != 0, "sliceTensor");
  IMatrix2* full = Required(tensors, key + "_full", "sliceTensor");
  const TensorShape remembered = full->shape();
  full->reshape(TensorShape(remembered.C * remembered.H * remembered.W, 1, 1, static_cast<std::uint64_t>(batch)));
  const std::uint64_t begin = static_cast<std::uint64_t>(static_cast<std::uint32_t>(slice)) * sample;
  std::unique_ptr<IMatrix2> view = full->sliceFirstDim(begin, begin + sample);
  // The map owns its tensors: a view installed by an earlier step goes.
  IMatrix2*& slot = tensors[key];
  if (slot != nullptr && !slot->ownsData()) delete slot;
  slot = view.release();
  slot->reshape(out);
  full->reshape(remembered);
}

void AbstractLayer::markActive(PropagationInfo& info, const std::vector<std::string>& stopNames) const {
  NNAssert(info.runtimeInfos != nullptr, "markActive");
  // Each layer is expanded once, however many paths reach it, and without
  // recursion, however long the chain.
  std::vector<const AbstractLayer*> pending{this};
  while (!pending.empty()) {
    const AbstractLayer* layer = pending.back();
    pending.pop_back();
    RuntimeInfo& entry = info.runtimeInfos->at(layer->index);
    if (entry.active) continue;
    entry.active = true;
    if (layer->type == "future_input") {
      for (const std::string& input : layer->inputNames)
        if (!info.runtimeInfos->at(input).active) pending.push_back(network->getLayerByName(input));
    } else {
      for (const AbstractLayer* input : layer->inputLayers)
        if (std::find(stopNames.begin(), stopNames.end(), input->name) == stopNames.end()) pending.push_back(input);
    }
  }
}

void AbstractLayer::copyTrainingResult(TensorMap& tensors, PropagationInfo& info) const {
  if (info.resultTensor == nullptr) info.resultTensor = IMatrixFloat::create(true);
  static const std::string kNone;
  std::string source = inputNames.empty() ? kNone : inputNames.front();
  if (Required(tensors, source, "copyTrainingResult")->dataType() == DataType::LinQuantS5) source = name;
  const IMatrix2& from = *Required(tensors, source, "copyTrainingResult");
  info.resultTensor->resize(from);
  info.resultTensor->copyFrom(from);
}

}  // namespace nnalgebra
