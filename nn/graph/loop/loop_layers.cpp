// Loop and sequence layers. The loop state (iterations, repeats, the stack of
// entered loops and the jump target) belongs to the pass's context.

#include "nn/graph/loop_layers.h"

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/float_kernels.h"

namespace nnalgebra {

namespace {

std::int32_t ReadLoopId(const qz::yajl::Node& description, const std::string& name, const std::string& type) {
  const std::int32_t id = description.MaybeChild("loop_id").AsInt();
  if (id < 0 || id > ModelLimits::kMaxLoopId)
    layer_io::Refuse(name, type, "loop id " + std::to_string(id) + " outside 0.." + std::to_string(ModelLimits::kMaxLoopId));
  return id;
}

// The loop position of a layer that does not count its own loop.
void PositionWithout(const std::vector<std::int32_t>& loopIds, std::int32_t own, const PropagationInfo& info,
                     std::int32_t& repeats, std::int32_t& offset, float& scale) {
  std::uint32_t r = 1;
  std::uint32_t o = 0;
  for (const std::int32_t id : loopIds) {
    if (id == own) continue;
    const auto at = static_cast<std::size_t>(id);
    o += r * static_cast<std::uint32_t>(info.loopIterations.at(at));
    r *= static_cast<std::uint32_t>(info.loopRepeats.at(at));
  }
  repeats = static_cast<std::int32_t>(r);
  offset = static_cast<std::int32_t>(o);
  scale = 1.0f;
}

// 0 (x: width), 1 (y: height), 2 (c: channels), or -1.
int Axis(const std::string& direction) {
  if (direction == "x") return 0;
  if (direction == "y") return 1;
  if (direction == "c") return 2;
  return -1;
}

std::uint64_t& Extent(TensorShape& s, int axis) { return axis == 0 ? s.W : (axis == 1 ? s.H : s.C); }
std::uint64_t ExtentOf(const TensorShape& s, int axis) { return axis == 0 ? s.W : (axis == 1 ? s.H : s.C); }

}  // namespace

// ---- loop_start ----------------------------------------------------------------------------

LoopStartLayer::LoopStartLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_), loopId(ReadLoopId(description, name, type)) {}

LoopStartLayer::~LoopStartLayer() = default;

int LoopStartLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const std::size_t slot = layer_io::LoopSlot(info, loopId, name, type);
  if (info.activeLoops.empty() || info.activeLoops.back() != loopId) info.activeLoops.push_back(loopId);
  if (info.loopIterations[slot] == 0)
    layer_io::Float(tensors, name, "infer_fprop_")
        .copyFrom(layer_io::Float(tensors, layer_io::FirstName(inputNames), "infer_fprop_"));
  return 0;
}

int LoopStartLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

int LoopStartLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  const CPUMatrixFloat& own = layer_io::Float(tensors, getGradName(), "bprop_");
  const std::string inputGrad = getGradName(layer_io::FirstName(inputNames));
  if (tensors.count(inputGrad) != 0) layer_io::Float(tensors, inputGrad, "bprop_").add(own);
  return 0;
}

void LoopStartLayer::getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                                      float& scale) const {
  PositionWithout(loopIds, loopId, info, repeats, offset, scale);
}

void LoopStartLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                     PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void LoopStartLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                     const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("loop_id", loopId);
}

// ---- future_input ----------------------------------------------------------------------------

FutureInputLayer::FutureInputLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                   const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  initValue = description.MaybeChild("init_value").AsFloat();
  loopId = ReadLoopId(description, name, type);
}

FutureInputLayer::~FutureInputLayer() = default;

int FutureInputLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  CPUMatrixFloat& output = layer_io::Float(tensors, name, "infer_fprop_");
  if (!info.loopIterations.empty() && info.loopIterations[layer_io::LoopSlot(info, loopId, name, type)] != 0) {
    output.copyFrom(layer_io::Float(tensors, layer_io::FirstName(inputNames), "infer_fprop_"));
    return 0;
  }
  if (output.size() != 0) output.fill(initValue);
  return 0;
}

int FutureInputLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

std::int32_t FutureInputLayer::getBatchSize(const TensorMap&, const PropagationInfo& info) const {
  return info.batchSize;
}

void FutureInputLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                       PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void FutureInputLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                       const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("init_value", initValue);
  emitter.Field("loop_id", loopId);
}

// ---- to_sequence -------------------------------------------------------------------------------

ToSequenceLayer::ToSequenceLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                 const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  loopId = ReadLoopId(description, name, type);
  direction = description.MaybeChild("dir").AsString();
  step = description.MaybeChild("step").AsInt(1);
  if (step < 1) layer_io::Refuse(name, type, "step " + std::to_string(step) + " is not positive");
}

ToSequenceLayer::~ToSequenceLayer() = default;

void ToSequenceLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                      PropagationInfo&) const {
  const int axis = Axis(direction);
  NNAssert(axis >= 0, "calcOutputDims_");
  auto out = std::make_shared<TensorShape>(*entry.inputShapes.at(layer_io::FirstName(inputNames)));
  Extent(*out, axis) = static_cast<std::uint64_t>(step);
  output = out;
}

int ToSequenceLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const char* where = "infer_fprop_";
  const CPUMatrixFloat& input = layer_io::Float(tensors, layer_io::FirstName(inputNames), where);
  CPUMatrixFloat& output = layer_io::Float(tensors, name, where);
  output.zeroFill();
  const std::size_t slot = layer_io::LoopSlot(info, loopId, name, type);
  const RuntimeInfo& entry = getRuntimeInfo(info);
  NNAssert(entry.outputShape != nullptr, where);
  const TensorShape& box = *entry.outputShape;
  const int axis = Axis(direction);
  NNAssert(axis >= 0, where);
  TensorShape start(0, 0, 0, 0);
  const TensorShape& in = input.shape();
  const auto k = static_cast<std::uint64_t>(info.loopIterations[slot]);
  Extent(start, axis) = k * static_cast<std::uint64_t>(step);
  // A step that would leave the sequence (a loop longer than the sequence
  // holds steps) is refused rather than read past the input.
  if (ExtentOf(start, axis) + ExtentOf(box, axis) > ExtentOf(in, axis))
    layer_io::Refuse(name, type,
                     "step " + std::to_string(k) + " of " + std::to_string(step) + " leaves the sequence of " +
                         std::to_string(ExtentOf(in, axis)));
  addWindowCPU(input, output, start.W, start.H, start.C, 0, 0, 0, box.W, box.H, box.C);
  return 0;
}

int ToSequenceLayer::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  layer_io::Tensor(tensors, name, "train_fprop_").zeroFill();
  NNAssert(false, "train_fprop_");
  return 0;
}

int ToSequenceLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  tensors.at(getGradName());
  NNAssert(false, "bprop_");
  return 0;
}

void ToSequenceLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                      const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("loop_id", loopId);
  emitter.Field("dir", direction);
}

// ---- from_sequence -----------------------------------------------------------------------------

FromSequenceLayer::FromSequenceLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                     const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  loopId = ReadLoopId(description, name, type);
  direction = description.MaybeChild("dir").AsString();
}

FromSequenceLayer::~FromSequenceLayer() = default;

void FromSequenceLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                        PropagationInfo& info) const {
  const std::string& first = layer_io::FirstName(inputNames);
  std::shared_ptr<TensorShape> current = GetTensorShape(info, first);
  auto out = std::make_shared<TensorShape>(current ? *current : *entry.inputShapes.at(first));
  output = out;
  // An input without a shape yet is settled in a later shape pass.
  if (out->C == 0 && out->H == 0 && out->W == 0) return;
  NNAssert(network != nullptr, "calcOutputDims_");
  const int repeats = network->getLoopRepeats(loopId, info);
  NNAssert(repeats > 0, "calcOutputDims_");
  const int axis = Axis(direction);
  NNAssert(axis >= 0, "calcOutputDims_");
  Extent(*out, axis) *= static_cast<std::uint64_t>(repeats);
}

int FromSequenceLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const char* where = "infer_fprop_";
  const CPUMatrixFloat& input = layer_io::Float(tensors, layer_io::FirstName(inputNames), where);
  CPUMatrixFloat& output = layer_io::Float(tensors, name, where);
  const std::size_t slot = layer_io::LoopSlot(info, loopId, name, type);
  const auto k = static_cast<std::uint64_t>(info.loopIterations[slot]);
  if (k == 0) output.zeroFill();
  const int axis = Axis(direction);
  NNAssert(axis >= 0, where);
  const TensorShape& in = input.shape();
  TensorShape at(0, 0, 0, 0);
  Extent(at, axis) = k * ExtentOf(in, axis);
  if (ExtentOf(at, axis) + ExtentOf(in, axis) > ExtentOf(output.shape(), axis))
    layer_io::Refuse(name, type, "iteration " + std::to_string(k) + " lies beyond the gathered sequence");
  addWindowCPU(input, output, 0, 0, 0, at.W, at.H, at.C, in.W, in.H, in.C);
  return 0;
}

int FromSequenceLayer::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const std::size_t slot = layer_io::LoopSlot(info, loopId, name, type);
  if (info.loopIterations[slot] == 0) layer_io::Tensor(tensors, name, "train_fprop_").zeroFill();
  NNAssert(false, "train_fprop_");
  return 0;
}

void FromSequenceLayer::getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                                         float& scale) const {
  PositionWithout(loopIds, loopId, info, repeats, offset, scale);
}

void FromSequenceLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                        const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("loop_id", loopId);
  emitter.Field("dir", direction);
}

// ---- goto ----------------------------------------------------------------------------------------

GoToLayer::GoToLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  loopId = ReadLoopId(description, name, type);
  repeatsTrain = description.MaybeChild(description.HasChild("repeats_train") ? "repeats_train" : "repeats").AsInt();
  repeatsInference =
      description.MaybeChild(description.HasChild("repeats_inference") ? "repeats_inference" : "repeats").AsInt();
  gotoName = description.MaybeChild("goto_name").AsString();
  hasEarlyStop = description.HasChild("early_stop");
  if (hasEarlyStop) {
    const qz::yajl::Node early = description.Child("early_stop");
    earlyStopType = early.MaybeChild("type").AsString();
    if (earlyStopType == "break_on_symbol") stopSymbol = early.MaybeChild("stop_symbol").AsInt();
  }
}

GoToLayer::~GoToLayer() = default;

void GoToLayer::processPredsOnInference_(TensorMap& tensors, PropagationInfo& info, std::size_t slot) const {
  const char* where = "processPredsOnInference_";
  const std::string& first = layer_io::FirstName(inputNames);
  const std::shared_ptr<TensorShape> s = GetTensorShape(info, first);
  NNAssert(s != nullptr && network != nullptr, where);
  const std::vector<VazidaDivudad2::Alphabet> alphabets = network->getAlphabets();
  NNAssertMsg(!alphabets.empty() && alphabets.front().size() == s->C && s->C != 0, where,
              "size of alph doesn't match to make an early stop");
  IMatrix2& scores = layer_io::Tensor(tensors, first, where);
  const TensorShape kept = scores.shape();
  scores.reshape(TensorShape(s->C, 1, 1, scores.size() / s->C));
  std::int32_t best = -1;
  try {
    const auto k = static_cast<std::uint64_t>(info.loopIterations[slot]);
    const std::unique_ptr<IMatrix2> column = scores.sliceLastDim(k - 1, k);
    best = argmax(0, *column).at(0);
  } catch (...) {
    scores.reshape(kept);
    throw;
  }
  scores.reshape(kept);
  if (best == stopSymbol) info.loopIterations[slot] = info.loopRepeats[slot];
}

int GoToLayer::step(TensorMap& tensors, PropagationInfo& info, bool inference, const char* where) const {
  NNAssert(!info.activeLoops.empty() && info.activeLoops.back() == loopId, where);
  const std::size_t slot = layer_io::LoopSlot(info, loopId, name, type);
  std::int32_t& counter = info.loopIterations[slot];
  ++counter;
  if (inference && info.isInference) {
    if (hasEarlyStop && earlyStopType == "break_on_symbol") processPredsOnInference_(tensors, info, slot);
    if (inputNames.size() == 2) {
      const CPUMatrixFloat& signal = layer_io::Float(tensors, inputNames[1], where);
      const TensorShape& s = signal.shape();
      NNAssertMsg(s.H == 1 && s.W == 1, "sliceFirstDim", "W and H dimensions are not 1: cannot slice");
      NNAssert(s.C >= 2, "checkBounds_");
      if (s.N == 1 && signal.floats()[1] > signal.floats()[0]) counter = info.loopRepeats[slot];
    }
  }
  CPUMatrixFloat& output = layer_io::Float(tensors, name, where);
  if (counter >= info.loopRepeats[slot]) {
    output.copyFrom(layer_io::Float(tensors, layer_io::FirstName(inputNames), where));
    info.activeLoops.pop_back();
    counter = 0;
    return 0;
  }
  info.gotoTarget = gotoName;
  if (counter == 1) output.zeroFill();
  return 0;
}

int GoToLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  return step(tensors, info, true, "infer_fprop_");
}

int GoToLayer::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  return step(tensors, info, false, "train_fprop_");
}

int GoToLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  const CPUMatrixFloat& own = layer_io::Float(tensors, getGradName(), "bprop_");
  layer_io::Float(tensors, getGradName(layer_io::FirstName(inputNames)), "bprop_").add(own);
  return 0;
}

void GoToLayer::getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats, std::int32_t& offset,
                                 float& scale) const {
  PositionWithout(loopIds, loopId, info, repeats, offset, scale);
}

void GoToLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void GoToLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("loop_id", loopId);
  emitter.Field("repeats_train", repeatsTrain);
  emitter.Field("repeats_inference", repeatsInference);
  emitter.Field("goto_name", gotoName);
  if (hasEarlyStop) {
    emitter.Key("early_stop");
    emitter.OpenObject();
    emitter.Field("type", earlyStopType);
    if (earlyStopType == "break_on_symbol") emitter.Field("stop_symbol", stopSymbol);
    emitter.CloseObject();
  }
}

void RegisterLoopLayers() {
  RegisterLayerType("loop_start", LayerCreatorOf<LoopStartLayer>());
  RegisterLayerType("future_input", LayerCreatorOf<FutureInputLayer>());
  RegisterLayerType("to_sequence", LayerCreatorOf<ToSequenceLayer>());
  RegisterLayerType("from_sequence", LayerCreatorOf<FromSequenceLayer>());
  RegisterLayerType("goto", LayerCreatorOf<GoToLayer>());
}

}  // namespace nnalgebra
