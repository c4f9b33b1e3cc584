// Dropout, gradient multiplication and the end-of-sequence flag.

#include "nn/graph/training_layers.h"

#include <cstdio>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"

namespace nnalgebra {

namespace {

void CopyThrough(const AbstractLayer& layer, TensorMap& tensors, const char* where) {
  const CPUMatrixFloat& input = layer_io::Float(tensors, layer_io::FirstName(layer.getInputNames()), where);
  layer_io::Float(tensors, layer.getName(), where).copyFrom(input);
}

}  // namespace

// ---- dropout -------------------------------------------------------------------------------

DropoutLayer::DropoutLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  pDropout = description.MaybeChild("p_dropout").AsFloat();
}

DropoutLayer::~DropoutLayer() = default;

// At inference the layer is the identity: its output is its input.
int DropoutLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  CopyThrough(*this, tensors, "infer_fprop_");
  return 0;
}

int DropoutLayer::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const char* where = "train_fprop_";
  layer_io::Float(tensors, layer_io::FirstName(inputNames), where);
  layer_io::Float(tensors, name, where);
  NNAssertMsg(info.isEvaluation, where, "DropoutLayer::fprop Must not be called during inference");
  CopyThrough(*this, tensors, where);
  return 0;
}

int DropoutLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) {
  const CPUMatrixFloat& outGrad = layer_io::Float(tensors, getGradName(), "bprop_");
  layer_io::Float(tensors, getGradName(layer_io::FirstName(inputNames)), "bprop_").add(outGrad);
  return 0;
}

void DropoutLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                   PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void DropoutLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                   const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("p_dropout", pDropout);
}

// ---- grad_mult -----------------------------------------------------------------------------

GradientMultiplyLayer::GradientMultiplyLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                             const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  coeff = description.MaybeChild("coeff").AsFloat(1.0f);
  norm = description.MaybeChild("norm").AsFloat(-1.0f);
}

GradientMultiplyLayer::~GradientMultiplyLayer() = default;

int GradientMultiplyLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  CopyThrough(*this, tensors, "infer_fprop_");
  return 0;
}

int GradientMultiplyLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

int GradientMultiplyLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const CPUMatrixFloat& outGrad = layer_io::Float(tensors, getGradName(), "bprop_");
  CPUMatrixFloat& inGrad = layer_io::Float(tensors, getGradName(layer_io::FirstName(inputNames)), "bprop_");
  float k = coeff;
  if (norm > 0.0f) k = coeff * (norm / (outGrad.norm() + 0.05f));
  if (info.batchIndex % 10 == 0 && info.auxIndex == 0) {
    std::printf("[%s: (%f, %f)]\n", name.c_str(), static_cast<double>(outGrad.norm()), static_cast<double>(k));
    std::fflush(stdout);
  }
  inGrad.add(outGrad, k);
  return 0;
}

void GradientMultiplyLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                            PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void GradientMultiplyLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                            const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("coeff", coeff);
  emitter.Field("norm", norm);
}

// ---- should_stop ---------------------------------------------------------------------------

ShouldStopLayer::ShouldStopLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                 const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  loopId = description.MaybeChild("loop_id").AsInt();
  eosNum = description.MaybeChild("eos_num").AsInt();
}

ShouldStopLayer::~ShouldStopLayer() = default;

void ShouldStopLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                      PropagationInfo&) const {
  const TensorShape& in = *entry.inputShapes.at(layer_io::FirstName(inputNames));
  output = std::make_shared<TensorShape>(in.C, in.H, 1, in.N);
}

int ShouldStopLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const char* where = "infer_fprop_";
  const CPUMatrixFloat& input = layer_io::Float(tensors, layer_io::FirstName(inputNames), where);
  CPUMatrixFloat& output = layer_io::Float(tensors, name, where);
  output.zeroFill();
  const std::size_t slot = layer_io::LoopSlot(info, loopId, name, type);
  const TensorShape& s = input.shape();
  const std::uint64_t N = s.N;
  NNAssertMsg(output.shape() == TensorShape(1, 1, 1, N), "fromApplyBinary_", "Tensors have different shape");
  const std::int64_t i = info.loopIterations[slot];
  const std::int64_t last = static_cast<std::int64_t>(info.loopRepeats[slot]) - 1;
  const std::int64_t r = i != last ? i + 1 : i;
  const std::uint64_t rows = s.C * s.H * s.W;
  NNAssert(r >= 0 && static_cast<std::uint64_t>(r) < rows && input.isContiguous(), "checkBounds_");
  const float* step = input.floats() + static_cast<std::uint64_t>(r) * N;
  const auto eos = static_cast<float>(eosNum);
  for (std::uint64_t n = 0; n < N; ++n) {
    const float x = step[n];
    output.floats()[n] = (x == -1.0f ? 1.0f : 0.0f) + (x == eos ? 1.0f : 0.0f);
  }
  return 0;
}

int ShouldStopLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

void ShouldStopLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                      const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("loop_id", loopId);
  emitter.Field("eos_num", eosNum);
}

void RegisterTrainingLayers() {
  RegisterLayerType("dropout", LayerCreatorOf<DropoutLayer>());
  RegisterLayerType("grad_mult", LayerCreatorOf<GradientMultiplyLayer>());
  RegisterLayerType("should_stop", LayerCreatorOf<ShouldStopLayer>());
}

}  // namespace nnalgebra
