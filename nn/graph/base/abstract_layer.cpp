// The common part of every layer: the description keys all layers share, the
// defaults of the layer interface and the cached scratch estimates.

#include "nn/graph/abstract_layer.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

constexpr std::array<std::pair<const char*, DataType>, 4> kDataTypeNames = {{
    {"Real32", DataType::Real32},
    {"LinQuantU8", DataType::LinQuantU8},
    {"LinQuantS5", DataType::LinQuantS5},
    {"LinQuantI32", DataType::LinQuantI32},
}};

}  // namespace

DataType DataTypeFromName(const std::string& name) {
  for (const auto& [text, type] : kDataTypeNames)
    if (name == text) return type;
  return static_cast<DataType>(-1);
}

const char* DataTypeDescriptionName(DataType type) {
  for (const auto& [text, t] : kDataTypeNames)
    if (t == type) return text;
  return "Invalid";
}

AbstractLayer::AbstractLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                             const std::string& name_)
    : network(network_), name(name_) {
  type = description.MaybeChild("type").AsString();
  index = network != nullptr ? network->getLayersCount() : 0;
  fullImageX = description.MaybeChild("fullImageX").AsBool(false);
  fullImageY = description.MaybeChild("fullImageY").AsBool(false);
  gradProducer = true;
  toSave = description.MaybeChild("to_save").AsInt(0);
  if (description.HasChild("inputs")) {
    const qz::yajl::Node inputs = description.Child("inputs");
    if (inputs.IsArray())
      inputs.ToVector(inputNames);
    else
      inputNames.push_back(inputs.AsString());
  }
  if (description.HasChild("dt_src")) {
    dtSrc = DataTypeFromName(description.MaybeChild("dt_src").AsString());
    dtDst = DataTypeFromName(description.MaybeChild("dt_dst").AsString());
  }
  if (network != nullptr) {
    for (const std::string& input : inputNames)
      if (const AbstractLayer* layer = network->findLayerByName(input)) inputIndices.push_back(layer->getIndex());
  }
  if (description.HasChild("fused_activation")) {
    const qz::yajl::Node fused = description.Child("fused_activation");
    const std::string kind = fused.MaybeChild("type").AsString();
    activation.type = ActivationTypeFromName(kind);
    NNAssertMsg(activation.type != kActNone, "setMode", kind + " not implemented activation type");
    activation.a = fused.MaybeChild("a").AsFloat(0.0f);
    activation.b = fused.MaybeChild("b").AsFloat(0.0f);
  }
}

AbstractLayer::~AbstractLayer() = default;

int AbstractLayer::bprop_(TensorMap&, BlockStorage&, PropagationInfo&) {
  NNAssert(!isGradProducer(), "bprop_");
  return 0;
}

void AbstractLayer::checkRuntimeInfo(PropagationInfo&) const {}

void AbstractLayer::getLoopPosition_(const PropagationInfo& info, std::int32_t& repeats,
                                     std::int32_t& offset, float& scale) const {
  // 32-bit arithmetic that wraps rather than overflows.
  std::uint32_t r = 1;
  std::uint32_t o = 0;
  for (const std::int32_t id : loopIds) {
    const auto at = static_cast<std::size_t>(id);
    o += r * static_cast<std::uint32_t>(info.loopIterations.at(at));
    r *= static_cast<std::uint32_t>(info.loopRepeats.at(at));
  }
  repeats = static_cast<std::int32_t>(r);
  offset = static_cast<std::int32_t>(o);
  scale = 1.0f;
}

std::int32_t AbstractLayer::getBatchSize(const TensorMap& tensors, const PropagationInfo&) const {
  static const std::string kNone;
  const IMatrix2* input = tensors.at(inputNames.empty() ? kNone : inputNames.front());
  NNAssert(input != nullptr, "getBatchSize");
  return static_cast<std::int32_t>(input->batchSize());
}

RuntimeInfo& AbstractLayer::getRuntimeInfo(PropagationInfo& info) const {
  NNAssert(info.runtimeInfos != nullptr, "getRuntimeInfo");
  return info.runtimeInfos->at(index);
}

void AbstractLayer::loadWeights(const qz::yajl::Node&, const qz::arch::FilePath&, bool) {}

void AbstractLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings&,
                                    const qz::arch::FilePath&) const {
  emitter.Field("type", type);
  emitter.Field("name", name);
  emitter.Field("gradProducer", gradProducer);
  if (toSave != 0) emitter.Field("to_save", toSave);
  if (fullImageX) emitter.Field("fullImageX", true);
  if (fullImageY) emitter.Field("fullImageY", true);
  emitter.Key("inputs");
  emitter.OpenArray();
  for (const std::string& input : inputNames) emitter.String(input);
  emitter.CloseArray();
  emitter.Field("dt_src", DataTypeDescriptionName(dtSrc));
  emitter.Field("dt_dst", DataTypeDescriptionName(dtDst));
  if (activation.type != kActNone) {
    emitter.Key("fused_activation");
    emitter.OpenObject();
    emitter.Field("a", activation.a);
    emitter.Field("b", activation.b);
    emitter.Field("type", ActivationTypeName(activation.type));
    emitter.CloseObject();
  }
}

std::size_t AbstractLayer::calcRequiredMemory(const TensorShape& input, const ParallelParams& parallel) const {
  {
    std::lock_guard<std::mutex> lock(estimatesMutex_);
    for (const MemoryEstimate& e : estimates_)
      if (e.input == input && e.parallel.enabled == parallel.enabled && e.parallel.threads == parallel.threads)
        return e.bytes;
  }
  const std::size_t bytes = calcRequiredMemory_(input, parallel);
  std::lock_guard<std::mutex> lock(estimatesMutex_);
  const MemoryEstimate estimate{input, parallel, bytes};
  if (estimates_.size() < kEstimateCacheSize) {
    estimates_.push_back(estimate);
  } else {
    estimates_[nextEstimate_] = estimate;
    nextEstimate_ = (nextEstimate_ + 1) % kEstimateCacheSize;
  }
  return bytes;
}

}  // namespace nnalgebra
