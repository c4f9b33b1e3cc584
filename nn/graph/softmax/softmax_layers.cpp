// Softmax and log-softmax over the rows of a (rows x columns) view: the
// channels at each position, or the positions of each batch item when there
// is one channel.

#include "nn/graph/softmax_layers.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"

namespace nnalgebra {

namespace {

constexpr float kLowerSum = 1e-8f;

std::uint64_t RoundUp256(std::uint64_t v) { return (v + 255) & ~std::uint64_t{255}; }

// y[r][j] for the R x M view of x and y (element (r, j) at r*M + j). The
// maxima and the divisions run four columns at a time (the same bits as one
// at a time); the exponentials are expf's.
void Softmax(const float* x, float* y, std::uint64_t R, std::uint64_t M, bool logarithm, ScratchBuffer& scratch) {
  if (R == 0 || M == 0) return;
  float* m = scratch.get(false, 2 * RoundUp256(M));
  float* s = m + RoundUp256(M);
  const std::uint64_t M4 = M & ~std::uint64_t{3};
  std::copy(x, x + M, m);
  for (std::uint64_t r = 1; r < R; ++r) {
    const float* row = x + r * M;
    std::uint64_t j = 0;
    for (; j < M4; j += 4) _mm_storeu_ps(m + j, _mm_max_ps(_mm_loadu_ps(row + j), _mm_loadu_ps(m + j)));
    for (; j < M; ++j) m[j] = row[j] > m[j] ? row[j] : m[j];
  }
  std::fill(s, s + M, 0.0f);
  for (std::uint64_t r = 0; r < R; ++r) {
    const float* in = x + r * M;
    float* out = y + r * M;
    if (logarithm) {
      for (std::uint64_t j = 0; j < M; ++j) {
        out[j] = in[j] - m[j];
        s[j] = s[j] + ::expf(out[j]);
      }
    } else {
      for (std::uint64_t j = 0; j < M; ++j) {
        out[j] = ::expf(in[j] - m[j]);
        s[j] = s[j] + out[j];
      }
    }
  }
  for (std::uint64_t j = 0; j < M; ++j) {
    s[j] = std::max(s[j], kLowerSum);
    if (logarithm) s[j] = ::logf(s[j]);
  }
  for (std::uint64_t r = 0; r < R; ++r) {
    float* out = y + r * M;
    std::uint64_t j = 0;
    if (logarithm) {
      for (; j < M4; j += 4) _mm_storeu_ps(out + j, _mm_sub_ps(_mm_loadu_ps(out + j), _mm_loadu_ps(s + j)));
      for (; j < M; ++j) out[j] = out[j] - s[j];
    } else {
      for (; j < M4; j += 4) _mm_storeu_ps(out + j, _mm_div_ps(_mm_loadu_ps(out + j), _mm_loadu_ps(s + j)));
      for (; j < M; ++j) out[j] = out[j] / s[j];
    }
  }
}

int Run(const AbstractLayer& layer, TensorMap& tensors, PropagationInfo& info, bool logarithm) {
  const char* where = "infer_fprop_";
  const CPUMatrixFloat& x = layer_io::Float(tensors, layer_io::FirstName(layer.getInputNames()), where);
  CPUMatrixFloat& y = layer_io::Float(tensors, layer.getName(), where);
  NNAssertMsg(x.sameShape(y) && x.isContiguous() && y.isContiguous(), where,
              ": layer " + layer.getName() + ": the output does not match the input");
  const std::uint64_t C = x.shape().C;
  const std::uint64_t R = C != 1 ? C : x.shape().H * x.shape().W;
  const std::uint64_t M = R == 0 ? 0 : x.size() / R;
  Softmax(x.floats(), y.floats(), R, M, logarithm, info.scratchBuffer);
  return 0;
}

}  // namespace

SoftmaxLayer::SoftmaxLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  balanceGrad = description.MaybeChild("balance_grad").AsInt(0);
  coef = description.MaybeChild("coef").AsFloat(0.0f);
  smTrust = description.MaybeChild("sm_trust").AsFloat(1.0f);
}

SoftmaxLayer::~SoftmaxLayer() = default;

int SoftmaxLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  return Run(*this, tensors, info, false);
}

int SoftmaxLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

void SoftmaxLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                   PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void SoftmaxLayer::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                   const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("balance_grad", balanceGrad);
  emitter.Field("coef", coef);
  emitter.Field("sm_trust", smTrust);
}

LogSoftmaxLayer::~LogSoftmaxLayer() = default;

int LogSoftmaxLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  return Run(*this, tensors, info, true);
}

int LogSoftmaxLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

void LogSoftmaxLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                      PropagationInfo&) const {
  output = entry.inputShapes.at(layer_io::FirstName(inputNames));
}

void RegisterSoftmaxLayers() {
  RegisterLayerType("softmax", LayerCreatorOf<SoftmaxLayer>());
  RegisterLayerType("logsoftmax", LayerCreatorOf<LogSoftmaxLayer>());
}

}  // namespace nnalgebra
