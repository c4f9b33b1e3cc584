// Fresh parameters of weight layers that start training without a weights
// file: the helpers the layers share and the base's shapes by layer type.

#include <cmath>
#include <functional>

#include "nn/graph/abstract_weight_layer.h"
#include "nn/graph/internal/parameter_init.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace internal {

std::unique_ptr<CPUMatrixFloat> ParameterTensor(std::uint64_t rows, std::uint64_t cols) {
  return std::make_unique<CPUMatrixFloat>(TensorShape(rows, 1, 1, cols));
}

float ScaledSpread(float scale, std::uint64_t count) {
  return static_cast<float>(static_cast<double>(scale) / std::sqrt(static_cast<double>(count)));
}

void FillWeights(CPUMatrixFloat& tensor, const std::string& distribution, float spread) {
  if (distribution == "normal") {
    tensor.randomizeNormal_(0.0f, 1.0f);
    tensor.multByScalar(spread);
  } else if (distribution == "uniform") {
    tensor.randomizeUniform_(-spread, spread);
  } else {
    NNAssert(false, "makeWeights");
  }
}

void FillBiases(CPUMatrixFloat& tensor, const std::string& distribution, float spread) {
  if (distribution == "normal") {
    tensor.zeroFill();
  } else if (distribution == "uniform") {
    tensor.randomizeUniform_(-spread, spread);
  } else {
    NNAssertMsg(false, "makeBiases", "Unknown init_weights_distribution");
  }
}

std::shared_ptr<Weights> TrainingRecord(std::unique_ptr<CPUMatrixFloat> value, const qz::yajl::Node& description,
                                        const char* epsKey, const char* momKey) {
  const auto zeros = [&] {
    auto t = std::make_unique<CPUMatrixFloat>(value->shape());
    t->zeroFill();
    return t;
  };
  auto inc = zeros();
  auto gradM = zeros();
  auto gradV = zeros();
  const float eps = description.MaybeChild(epsKey).AsFloat();
  const float wc = description.MaybeChild("wc").AsFloat();
  const float mom = description.MaybeChild(momKey).AsFloat();
  const float beta1 = description.MaybeChild("beta1").AsFloat();
  const float beta2 = description.MaybeChild("beta2").AsFloat();
  const std::string optimizer = description.MaybeChild("optimizer").AsString();
  return std::make_shared<Weights>(value.release(), inc.release(), gradM.release(), gradV.release(), optimizer, eps,
                                   wc, mom, beta1, beta2);
}

}  // namespace internal

namespace {

// Rows and columns of a parameter tensor and the scale of its random values;
// spread is computed only once the shape is known to be non-empty.
struct ParameterShape {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::function<float()> spread;
};

// The extents of the layer's output and of its first input in the context.
void ContextShapes(const AbstractLayer& layer, PropagationInfo& info, TensorShape& in, TensorShape& out) {
  const std::shared_ptr<TensorShape>& own = layer.getRuntimeInfo(info).outputShape;
  out = own ? *own : TensorShape();
  const std::vector<std::string>& inputs = layer.getInputNames();
  const std::shared_ptr<TensorShape> first = inputs.empty() ? nullptr : GetTensorShape(info, inputs.front());
  in = first ? *first : TensorShape();
}

}  // namespace

void AbstractWeightLayer::makeWeights(PropagationInfo& info, const qz::yajl::Node& description) {
  const bool known = type == "fc" || type == "prelu" || type == "rnorm" || type == "sbn" || type == "layernorm" ||
                     type == "extra_token" || type == "position_encode";
  NNAssertMsg(known, "makeWeights", "layer " + type + " make weights is not implemented");
  TensorShape in, out;
  ContextShapes(*this, info, in, out);
  const float w = initW;
  ParameterShape p;
  if (type == "fc") {
    p = {out.C, in.C * in.H * in.W, [&] { return internal::ScaledSpread(w, in.C); }};
  } else if (type == "prelu") {
    p = {0, 0, [&] { return w; }};
  } else if (type == "rnorm") {
    p = {out.C, out.C, [&] { return w; }};
  } else if (type == "sbn" || type == "layernorm" || type == "extra_token") {
    p = {out.C, 1, [&] { return w; }};
  } else {  // "position_encode"
    p = {1, 1, [&] { return w; }};
  }
  NNAssert(p.rows != 0 && p.cols != 0, "makeWeights");
  std::unique_ptr<CPUMatrixFloat> value = internal::ParameterTensor(p.rows, p.cols);
  if (hasInitWConst) {
    value->fill(initWConst);
  } else {
    internal::FillWeights(*value, info.initDistribution, p.spread());
  }
  weightsRecord = internal::TrainingRecord(std::move(value), description, "epsW", "momW");
}

void AbstractWeightLayer::makeBiases(PropagationInfo& info, const qz::yajl::Node& description) {
  if (type == "stylebank" || type == "iir") return;
  const bool known = type == "fc" || type == "prelu" || type == "sbn" || type == "layernorm" || type == "bias" ||
                     type == "position_encode" || type == "extra_token" || type == "embedding" || type == "fgsm";
  NNAssertMsg(known, "makeBiases", "layer " + type + " make biases is not implemented");
  TensorShape in, out;
  ContextShapes(*this, info, in, out);
  const float w = initW;
  ParameterShape p;
  if (type == "fc" || type == "prelu") {
    p = {out.C, 1, [&] { return internal::ScaledSpread(w, out.C); }};
  } else if (type == "sbn" || type == "layernorm" || type == "bias") {
    p = {out.C, 1, [&] { return w; }};
  } else if (type == "position_encode") {
    p = {out.C * out.H * out.W, 1, [&] { return w; }};
  } else if (type == "extra_token" || type == "embedding") {
    p = {1, 1, [&] { return w; }};
  } else {  // "fgsm"
    p = {out.H * out.W, out.C, [&] { return w; }};
  }
  NNAssert(p.rows != 0 && p.cols != 0, "makeBiases");
  std::unique_ptr<CPUMatrixFloat> value = internal::ParameterTensor(p.rows, p.cols);
  if (hasInitBConst) {
    value->fill(initBConst);
  } else {
    internal::FillBiases(*value, info.initDistribution, p.spread());
  }
  biasesRecord = internal::TrainingRecord(std::move(value), description, "epsB", "momB");
}

}  // namespace nnalgebra
