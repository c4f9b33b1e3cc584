// The weight-layer base: its description keys, the warm-up checks, training
// steps and the writing of its weights file.

#include "nn/graph/abstract_weight_layer.h"

#include <iostream>
#include <memory>

#include "arch/file_loader.h"
#include "arch/fs_path.h"
#include "nn/graph/weights_file.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

void FailWarmup(const char* message) {
  std::cerr << message << std::endl;
  NNAssert(false, "AbstractWeightLayer");
}

void EmitPair(qz::yajl::Emitter& emitter, const char* key, const std::array<float, 2>& pair) {
  emitter.Key(key);
  emitter.OpenArray();
  emitter.Float(pair[0]);
  emitter.Float(pair[1]);
  emitter.CloseArray();
}

// The value and its companions under base + suffix; absent companions are
// left out.
void PutRecord(const Weights& record, const std::string& base, pb::MatrixVector& message) {
  putMatrix(*record.value, message, base);
  if (record.inc) putMatrix(*record.inc, message, base + "Inc");
  if (record.gradM) putMatrix(*record.gradM, message, base + "GradM");
  if (record.gradV) putMatrix(*record.gradV, message, base + "GradV");
}

}  // namespace

AbstractWeightLayer::AbstractWeightLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                         const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  withBias = description.MaybeChild("with_bias").AsBool(true);
  hasWarmup = description.HasChild("warmup");
  if (hasWarmup) {
    const qz::yajl::Node warmup = description.Child("warmup");
    const qz::yajl::Node range = warmup.MaybeChild("output_range");
    warmupOutputRange = {range.At(0).AsFloat(), range.At(1).AsFloat()};
    warmupPart = warmup.MaybeChild("part").AsFloat();
    const qz::yajl::Node mean = warmup.MaybeChild("output_mean");
    warmupOutputMean = {mean.At(0).AsFloat(), mean.At(1).AsFloat()};
    // Written so that a NaN fails each test.
    if (!(warmupOutputRange[0] < warmupOutputRange[1]))
      FailWarmup("Configuration error: output_min equal or greater than output_max in warmup");
    if (!(warmupOutputRange[0] < warmupOutputMean[0]) || !(warmupOutputMean[1] < warmupOutputRange[1]) ||
        !(warmupOutputMean[0] <= warmupOutputMean[1]))
      FailWarmup(
          "Configuration error: output_min equal or greater than output_mean in warmup output_max equal or less "
          "than output_mean in warmup");
    if (!(warmupPart <= 1.0f) || !(warmupPart > 0.0f))
      FailWarmup("Configuration error: part in warmup must be less than 1 and greater than 0");
  }
  toTrain = description.MaybeChild("to_train").AsInt(1);
  initW = description.MaybeChild("initW").AsFloat(1.0f);
  initB = description.MaybeChild("initB").AsFloat(1.0f);
  hasInitWConst = description.HasChild("initWConst");
  if (hasInitWConst) initWConst = description.MaybeChild("initWConst").AsFloat();
  hasInitBConst = description.HasChild("initBConst");
  if (hasInitBConst) initBConst = description.MaybeChild("initBConst").AsFloat();
  gradProducer = true;
}

AbstractWeightLayer::~AbstractWeightLayer() = default;

void AbstractWeightLayer::resetGradients() {
  for (Weights* record : {biasesRecord.get(), weightsRecord.get()}) {
    if (record == nullptr || !record->grad || !record->value) continue;
    record->grad->resize(*record->value);
    record->grad->zeroFill();
  }
}

void AbstractWeightLayer::checkRuntimeInfo(PropagationInfo& info) const {
  NNAssert(info.runtimeInfos != nullptr, "checkRuntimeInfo");
  info.runtimeInfos->at(name);
}

void AbstractWeightLayer::updateWeights(PropagationInfo& info) {
  getRuntimeInfo(info);
  if (toTrain == 0 || type == "fgsm") return;
  NNAssert(weightsRecord != nullptr && biasesRecord != nullptr, "updateWeights");
  biasesRecord->update(name.c_str(), info);
  weightsRecord->update(name.c_str(), info);
}

void AbstractWeightLayer::makeParams(PropagationInfo& info, const qz::yajl::Node& description) {
  makeWeights(info, description);
  makeBiases(info, description);
}

void AbstractWeightLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                          const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("to_train", toTrain);

  pb::MatrixVector message;
  qz::arch::fs::Path path(weightsFile.GetPath());
  qz::arch::fs::Normalize(path);
  if (qz::arch::fs::PathExists(path)) {
    // Entries of other names already in the file stay.
    const qz::arch::FilePath existing(std::make_shared<const qz::arch::FileLoader>(), path.Str(), {}, false, true);
    readMessageFile(existing, message);
  } else {
    qz::arch::fs::CreateDirectories(qz::arch::fs::ParentPath(path));
  }
  NNAssert(weightsRecord != nullptr && biasesRecord != nullptr, "emitLayerParams");
  NNAssertMsg(!weightsRecord->onDevice, "emitLayerParams", "weights are located on gpu(must be cpu)");
  PutRecord(*weightsRecord, "weights", message);
  PutRecord(*biasesRecord, "biases", message);
  writeMessageFile(weightsFile.GetPath(), message);

  emitter.FieldExp("epsW", weightsRecord->eps);
  emitter.FieldExp("epsB", biasesRecord->eps);
  emitter.FieldExp("momW", weightsRecord->mom);
  emitter.FieldExp("momB", biasesRecord->mom);
  emitter.FieldExp("beta1", weightsRecord->beta1);
  emitter.FieldExp("beta2", weightsRecord->beta2);
  emitter.FieldExp("wc", weightsRecord->wc);
  emitter.Field("optimizer", weightsRecord->optimizer);
  if (!withBias) emitter.Field("with_bias", false);
  if (hasWarmup) {
    // Every float of the object, array elements too, passes the emitter's
    // finiteness check, so a NaN never reaches the text.
    emitter.Key("warmup");
    emitter.OpenObject();
    emitter.Field("part", warmupPart);
    EmitPair(emitter, "output_mean", warmupOutputMean);
    EmitPair(emitter, "output_range", warmupOutputRange);
    emitter.CloseObject();
  }
}

}  // namespace nnalgebra
