// Sums, products and batch extension.

#include "nn/graph/combine_layers.h"

#include <algorithm>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"

namespace nnalgebra {

namespace {

enum class Op { kAdd, kMult };

// out (shape o, contiguous) op= in (spread by code) element by element.
void Combine(float* out, const TensorShape& o, const float* in, int code, Op op) {
  const std::uint64_t C = o.C, H = o.H, W = o.W, N = o.N;
  const auto apply = [op](float& acc, float v) { acc = op == Op::kAdd ? acc + v : acc * v; };
  switch (code) {
    case 4:
      for (std::uint64_t i = 0; i < C * H * W * N; ++i) apply(out[i], in[i]);
      break;
    case 0:
      for (std::uint64_t c = 0; c < C; ++c)
        for (std::uint64_t k = 0; k < H * W * N; ++k) apply(out[c * H * W * N + k], in[k]);
      break;
    case 3:
      for (std::uint64_t c = 0; c < C; ++c)
        for (std::uint64_t p = 0; p < H * W; ++p)
          for (std::uint64_t n = 0; n < N; ++n) apply(out[(c * H * W + p) * N + n], in[c * N + n]);
      break;
    case 1:
      for (std::uint64_t c = 0; c < C; ++c)
        for (std::uint64_t y = 0; y < H; ++y)
          for (std::uint64_t k = 0; k < W * N; ++k) apply(out[(c * H + y) * W * N + k], in[c * W * N + k]);
      break;
    default:
      break;
  }
}

// d (the gradient of an input spread by code) += its share of g (of shape o).
void Gather(float* d, const TensorShape& o, const float* g, int code) {
  const std::uint64_t C = o.C, H = o.H, W = o.W, N = o.N;
  switch (code) {
    case 4:
      for (std::uint64_t i = 0; i < C * H * W * N; ++i) d[i] = d[i] + g[i];
      break;
    case 0:
      for (std::uint64_t k = 0; k < H * W * N; ++k) {
        float s = 0.0f;
        for (std::uint64_t c = 0; c < C; ++c) s = s + g[c * H * W * N + k];
        d[k] = d[k] + s;
      }
      break;
    case 3:
      for (std::uint64_t c = 0; c < C; ++c)
        for (std::uint64_t p = 0; p < H * W; ++p)
          for (std::uint64_t n = 0; n < N; ++n) d[c * N + n] = d[c * N + n] + g[(c * H * W + p) * N + n];
      break;
    case 1:
      for (std::uint64_t c = 0; c < C; ++c)
        for (std::uint64_t k = 0; k < W * N; ++k) {
          float s = 0.0f;
          for (std::uint64_t y = 0; y < H; ++y) s = s + g[(c * H + y) * W * N + k];
          d[c * W * N + k] = d[c * W * N + k] + s;
        }
      break;
    default:
      break;
  }
}

void Broadcast(RuntimeInfo& entry, const std::vector<std::string>& inputs, std::shared_ptr<TensorShape>& output) {
  auto out = std::make_shared<TensorShape>(0, 0, 0, 0);
  for (const std::string& input : inputs) {
    const TensorShape& s = *entry.inputShapes.at(input);
    out->C = std::max(out->C, s.C);
    out->H = std::max(out->H, s.H);
    out->W = std::max(out->W, s.W);
    out->N = s.N;
  }
  output = out;
}

// The code of one input against the output, with its own refusals: another
// batch count, and spreading over the columns alone (where-text "where",
// message the layer's name).
int CodeOf(const IMatrix2& input, const IMatrix2& output, const char* where, const std::string& name) {
  const int code = compareSize(input.shape(), output.shape());
  NNAssertMsg(code != 2, where, name);
  NNAssertMsg(input.batchSize() == output.batchSize() && input.isContiguous() && output.isContiguous(), where,
              name + ": an input's batch count differs from the output's");
  return code;
}

// The product of the tensors named into out (already holding its start value).
void MultiplyInto(const TensorMap& tensors, const std::vector<std::string>& names, CPUMatrixFloat& out,
                  const std::string& layer) {
  for (const std::string& input : names) {
    const CPUMatrixFloat& in = layer_io::Float(tensors, input, "get_product_");
    Combine(out.floats(), out.shape(), in.floats(), CodeOf(in, out, "get_product_", layer), Op::kMult);
  }
}

}  // namespace

int compareSize(const TensorShape& a, const TensorShape& b) {
  const char* where = "compareSize";
  if (a.C == b.C && a.H == b.H && a.W == b.W) return 4;
  NNAssert(a.W == b.W || a.W == 1, where);
  if (a.W == 1) {
    if (a.H == 1) {
      if (a.C == b.C) return 3;
      NNAssert(b.W == 1 && b.H == 1 && a.C == 1, where);
      return 0;
    }
    NNAssert(a.H == b.H, where);
    if (a.C == b.C) return 2;
    NNAssert(b.W == 1 && a.C == 1, where);
    return 0;
  }
  if (a.H == 1) {
    if (a.C == b.C) return 1;
    NNAssert(b.H == 1 && a.C == 1, where);
    return 0;
  }
  NNAssert(a.H == b.H && a.C == 1, where);
  return 0;
}

// ---- sum -----------------------------------------------------------------------------------

SumLayer::~SumLayer() = default;

int SumLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  getRuntimeInfo(info);
  CPUMatrixFloat& out = layer_io::Float(tensors, name, "get_sum_");
  out.zeroFill();
  for (const std::string& input : inputNames) {
    const CPUMatrixFloat& in = layer_io::Float(tensors, input, "get_sum_");
    Combine(out.floats(), out.shape(), in.floats(), CodeOf(in, out, "get_sum_", name), Op::kAdd);
  }
  return 0;
}

int SumLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

int SumLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const RuntimeInfo& entry = getRuntimeInfo(info);
  NNAssert(entry.outputShape != nullptr, "bprop_");
  const CPUMatrixFloat& g = layer_io::Float(tensors, getGradName(), "bprop_");
  for (const std::string& input : inputNames) {
    if (tensors.count(getGradName(input)) == 0) continue;
    CPUMatrixFloat& d = layer_io::Float(tensors, getGradName(input), "bprop_");
    const int code = compareSize(layer_io::Tensor(tensors, input, "bprop_").shape(), *entry.outputShape);
    NNAssert(code != 2 && g.shape() == *entry.outputShape, "bprop_");
    Gather(d.floats(), g.shape(), g.floats(), code);
  }
  return 0;
}

void SumLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const {
  Broadcast(entry, inputNames, output);
}

// ---- mult ----------------------------------------------------------------------------------

MultLayer::~MultLayer() = default;

int MultLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  getRuntimeInfo(info);
  CPUMatrixFloat& out = layer_io::Float(tensors, name, "get_product_");
  out.fill(1.0f);
  MultiplyInto(tensors, inputNames, out, name);
  return 0;
}

int MultLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

int MultLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const RuntimeInfo& entry = getRuntimeInfo(info);
  NNAssert(entry.outputShape != nullptr, "bprop_");
  const CPUMatrixFloat& g = layer_io::Float(tensors, getGradName(), "bprop_");
  std::unique_ptr<IMatrix2> scratch(IMatrixFloat::create(info.deviceIndex != -1, g.shape()));
  auto& p = dynamic_cast<CPUMatrixFloat&>(*scratch);
  for (const std::string& input : inputNames) {
    if (tensors.count(getGradName(input)) == 0) continue;
    std::vector<std::string> others;
    for (const std::string& other : inputNames)
      if (other != input) others.push_back(other);
    p.fill(1.0f);
    MultiplyInto(tensors, others, p, name);
    for (std::uint64_t i = 0; i < p.size(); ++i) p.floats()[i] = p.floats()[i] * g.floats()[i];
    CPUMatrixFloat& d = layer_io::Float(tensors, getGradName(input), "bprop_");
    const int code = compareSize(layer_io::Tensor(tensors, input, "bprop_").shape(), *entry.outputShape);
    NNAssert(code != 2, "bprop_");
    Gather(d.floats(), p.shape(), p.floats(), code);
  }
  return 0;
}

void MultLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output, PropagationInfo&) const {
  Broadcast(entry, inputNames, output);
}

// ---- extendbatch ---------------------------------------------------------------------------

ExtendBatchLayer::~ExtendBatchLayer() = default;

std::int32_t ExtendBatchLayer::getBatchSize(const TensorMap& tensors, const PropagationInfo&) const {
  std::uint64_t n = 0;
  for (const std::string& input : inputNames) n += layer_io::Tensor(tensors, input, "getBatchSize").batchSize();
  return static_cast<std::int32_t>(n);
}

void ExtendBatchLayer::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                       PropagationInfo&) const {
  auto out = std::make_shared<TensorShape>(0, 0, 0, 0);
  for (std::size_t i = 0; i < inputNames.size(); ++i) {
    const TensorShape& s = *entry.inputShapes.at(inputNames[i]);
    if (i == 0) out->C = s.C, out->H = s.H, out->W = s.W;
    out->N += s.N;
  }
  output = out;
}

int ExtendBatchLayer::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo&) const {
  IMatrix2& out = layer_io::Tensor(tensors, name, "infer_fprop_");
  std::uint64_t o = 0;
  for (const std::string& input : inputNames) {
    const IMatrix2& in = layer_io::Tensor(tensors, input, "infer_fprop_");
    const std::unique_ptr<IMatrix2> slice = out.sliceLastDim(o, o + in.batchSize());
    slice->copyFrom(in);
    o += in.batchSize();
  }
  return 0;
}

int ExtendBatchLayer::train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) {
  return infer_fprop_(tensors, storage, info);
}

int ExtendBatchLayer::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  const CPUMatrixFloat& g = layer_io::Float(tensors, getGradName(), "bprop_");
  NNAssert(info.runtimeInfos != nullptr, "bprop_");
  std::uint64_t o = 0;
  for (const std::string& input : inputNames) {
    const std::uint64_t n = layer_io::Tensor(tensors, input, "bprop_").batchSize();
    if (info.runtimeInfos->contains(input)) {
      CPUMatrixFloat& d = layer_io::Float(tensors, getGradName(input), "bprop_");
      const std::unique_ptr<IMatrix2> part = g.sliceLastDim(o, o + n);
      d.add(*part);
    }
    o += n;
  }
  return 0;
}

void RegisterCombineLayers() {
  RegisterLayerType("sum", LayerCreatorOf<SumLayer>());
  RegisterLayerType("mult", LayerCreatorOf<MultLayer>());
  RegisterLayerType("extendbatch", LayerCreatorOf<ExtendBatchLayer>());
}

}  // namespace nnalgebra
