// Batch normalisation over the float kernel SBN_passF.

#include "nn/graph/batch_norm_layer.h"

#include <cmath>

#include "arch/file_loader.h"
#include "arch/fs_path.h"
#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/graph/weights_file.h"
#include "nn/tensor/float_kernels.h"

namespace nnalgebra {

namespace {

constexpr float kDefaultMomentum = 0.1f;
constexpr float kDefaultEps = 1e-5f;

std::unique_ptr<IMatrix2> FloatEntry(const pb::MatrixVector& message, const std::string& entry) {
  std::unique_ptr<IMatrix2> t(IMatrix2::loadFromMatrixVector(message, entry));
  if (t && t->dataType() != DataType::Real32) t.reset();
  return t;
}

std::unique_ptr<IMatrix2> Filled(std::uint64_t channels, float value) {
  auto t = std::make_unique<CPUMatrixFloat>(TensorShape(channels, 1, 1, 1));
  t->fill(value);
  return t;
}

}  // namespace

BatchNormLayer::BatchNormLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractWeightLayer(network_, description, name_) {
  trackRunningStats = description.MaybeChild("track_running_stats").AsBool(true);
  eps = description.MaybeChild("eps").AsFloat(kDefaultEps);
  mom = description.MaybeChild("mom").AsFloat(kDefaultMomentum);
}

BatchNormLayer::~BatchNormLayer() = default;

void BatchNormLayer::loadWeights(const qz::yajl::Node& description, const qz::arch::FilePath& weightsFile,
                                 bool inferenceOnly) {
  AbstractWeightLayer::loadWeights(description, weightsFile, inferenceOnly);
  runningMeans.reset();
  runningVars.reset();
  if (!weightsFile.GetPath().empty()) {
    pb::MatrixVector message;
    readMessageFile(weightsFile, message);
    try {
      runningMeans = FloatEntry(message, "running_means");
      runningVars = FloatEntry(message, "running_vars");
    } catch (const std::exception& error) {
      throw std::runtime_error("Layer " + name + ": weights file " + weightsFile.GetPath() + ": " + error.what());
    }
  }
  NNAssertMsg(runningMeans != nullptr && runningVars != nullptr, "loadWeights",
              "Failed to find running means and running vars matrices for layer: " + name);
  channelCount = static_cast<std::int32_t>(runningMeans->size());
}

void BatchNormLayer::checkParameters(std::uint64_t channels) const {
  const auto holds = [&](const IMatrix2* t) {
    return t != nullptr && t->dataType() == DataType::Real32 && t->size() == channels && t->isContiguous();
  };
  NNAssertMsg(weightsRecord != nullptr && biasesRecord != nullptr && holds(weightsRecord->getValue()) &&
                  holds(biasesRecord->getValue()) && holds(runningMeans.get()) && holds(runningVars.get()),
              "BatchNormLayer",
              ": layer " + name + ": parameters do not hold one float per channel of its " +
                  std::to_string(channels) + " channels");
}

int BatchNormLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const char* where = "infer_fprop_";
  IMatrix2& x = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& y = layer_io::Tensor(tensors, name, where);
  layer_io::CheckTypes(x, y, DataType::Real32, where, "BatchNormLayer::infer_fprop_");
  NNAssertMsg(x.sameShape(y), where, "BatchNormLayer::infer_fprop_: Output tensor shape does not match!");
  y.zeroFill();
  const RuntimeInfo& entry = getRuntimeInfo(info);
  NNAssert(entry.outputShape != nullptr, where);
  const std::uint64_t C = entry.outputShape->C;
  NNAssertMsg(C == x.shape().C, where, "BatchNormLayer::infer_fprop_: Input tensor shape does not match!");
  if (x.size() == 0) return 0;
  checkParameters(C);
  const IMatrix2& G = *weightsRecord->getValue();
  const IMatrix2& B = *biasesRecord->getValue();
  if (trackRunningStats) {
    SBN_passF(x, y, y, G, B, true, eps, mom, static_cast<std::int32_t>(C), true, *runningMeans, *runningVars,
              info.scratchBuffer);
  } else {
    // Without running statistics the input's own statistics normalise it;
    // nothing is updated.
    CPUMatrixFloat normalized(x.shape());
    SBN_passF(x, y, normalized, G, B, false, eps, mom, static_cast<std::int32_t>(C), false, *runningMeans,
              *runningVars, info.scratchBuffer);
  }
  return 0;
}

int BatchNormLayer::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const char* where = "train_fprop_";
  const std::string prefix = "BatchNormLayer::train_fprop_";
  IMatrix2& x = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& n = layer_io::Tensor(tensors, getTensorName("normalized"), where);
  IMatrix2& y = layer_io::Tensor(tensors, name, where);
  layer_io::CheckTypes(x, y, DataType::Real32, where, prefix);
  const RuntimeInfo& entry = getRuntimeInfo(info);
  const auto& input = entry.inputShapes.at(layer_io::FirstName(inputNames));
  NNAssertMsg(input != nullptr && x.shape() == *input, where, prefix + ": Input tensor shape does not match!");
  NNAssertMsg(entry.outputShape != nullptr && y.shape() == *entry.outputShape, where,
              prefix + ": Output tensor shape does not match!");
  const bool running = info.isInference || info.isEvaluation;
  const std::uint64_t C = entry.outputShape->C;
  if (x.size() == 0) return 0;
  checkParameters(C);
  const bool useRunning = running && trackRunningStats;
  SBN_passF(x, y, n, *weightsRecord->getValue(), *biasesRecord->getValue(), useRunning, eps, mom,
            static_cast<std::int32_t>(C), trackRunningStats && !running, *runningMeans, *runningVars,
            info.scratchBuffer);
  return 0;
}

int BatchNormLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const std::string& input = layer_io::FirstName(inputNames);
  tensors.at(input);
  tensors.at(getTensorName("normalized"));
  tensors.at(getGradName());
  if (tensors.count(getGradName(input)) != 0) tensors.at(getGradName(input));
  getRuntimeInfo(info);
  NNAssert(false, "bprop_");
  return 0;
}

void BatchNormLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                     PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void BatchNormLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                     const qz::arch::FilePath& weightsFile) const {
  AbstractWeightLayer::emitLayerParams(emitter, settings, weightsFile);
  if (!trackRunningStats) emitter.Field("track_running_stats", false);
  if (mom != kDefaultMomentum || std::isnan(mom)) emitter.FieldExp("mom", mom);
  if (eps != kDefaultEps || std::isnan(eps)) emitter.FieldExp("eps", eps);
  // The loader needs the statistics whatever the flag says, so they are
  // written in every case.
  qz::arch::fs::Path path(weightsFile.GetPath());
  qz::arch::fs::Normalize(path);
  NNAssert(qz::arch::fs::PathExists(path), "emitLayerParams");
  NNAssert(runningMeans != nullptr && runningVars != nullptr, "emitLayerParams");
  pb::MatrixVector message;
  readMessageFile(qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), path.Str(), {}, false, true),
                  message);
  putMatrix(*runningMeans, message, "running_means");
  putMatrix(*runningVars, message, "running_vars");
  writeMessageFile(path.Str(), message);
}

void BatchNormLayer::makeWeights(PropagationInfo&, const qz::yajl::Node& description) {
  NNAssert(channelCount != -1, "makeWeights");
  const auto channels = static_cast<std::uint64_t>(channelCount);
  const auto key = [&](const char* k) { return description.MaybeChild(k); };
  weightsRecord = std::make_shared<Weights>(Filled(channels, 1.0f).release(), Filled(channels, 0.0f).release(),
                                            Filled(channels, 0.0f).release(), Filled(channels, 0.0f).release(),
                                            key("optimizer").AsString(), key("epsW").AsFloat(), key("wc").AsFloat(),
                                            key("momW").AsFloat(), key("beta1").AsFloat(), key("beta2").AsFloat());
  runningMeans = Filled(channels, 0.0f);
  runningVars = Filled(channels, 1.0f);
}

void BatchNormLayer::makeBiases(PropagationInfo&, const qz::yajl::Node& description) {
  NNAssert(channelCount != -1, "makeBiases");
  const auto channels = static_cast<std::uint64_t>(channelCount);
  const auto key = [&](const char* k) { return description.MaybeChild(k); };
  biasesRecord = std::make_shared<Weights>(Filled(channels, 0.0f).release(), Filled(channels, 0.0f).release(),
                                           Filled(channels, 0.0f).release(), Filled(channels, 0.0f).release(),
                                           key("optimizer").AsString(), key("epsB").AsFloat(), key("wc").AsFloat(),
                                           key("momB").AsFloat(), key("beta1").AsFloat(), key("beta2").AsFloat());
}

void RegisterBatchNormLayers() { RegisterLayerType("sbn", LayerCreatorOf<BatchNormLayer>()); }

}  // namespace nnalgebra
