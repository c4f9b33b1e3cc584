// Concatenation of tensors along one axis.

#include "nn/graph/concat_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace nnalgebra {

namespace {

enum Axis { kNone, kX, kY, kC };

Axis AxisOf(const std::string& join) {
  if (join == "joinX") return kX;
  if (join == "joinY") return kY;
  if (join == "joinC") return kC;
  return kNone;
}

// One input's element (c, y, x, n) goes to output element (off.C + c, off.H +
// y, off.W + x, n): whole lines of W*N elements at a time.
void CopyInto(const IMatrix2& input, IMatrix2& output, const TensorShape& off) {
  const TensorShape& is = input.shape();
  const TensorShape& os = output.shape();
  const std::uint64_t es = input.elementSize();
  const std::uint64_t line = is.W * is.N * es;
  if (line == 0) return;
  const auto* src = input.data<std::uint8_t>();
  auto* dst = output.data<std::uint8_t>();
  // Inputs as wide as the output fill whole planes (and, as high, whole
  // channel runs) at once.
  if (is.W == os.W && is.H == os.H) {
    std::memcpy(dst + off.C * os.H * line, src, is.C * is.H * line);
    return;
  }
  for (std::uint64_t c = 0; c < is.C; ++c) {
    if (is.W == os.W) {
      std::memcpy(dst + ((off.C + c) * os.H + off.H) * line, src + c * is.H * line, is.H * line);
      continue;
    }
    for (std::uint64_t y = 0; y < is.H; ++y)
      std::memcpy(dst + (((off.C + c) * os.H + off.H + y) * os.W + off.W) * os.N * es,
                  src + (c * is.H + y) * line, line);
  }
}

struct U8Record {
  float scale;
  std::int32_t zero;
};

}  // namespace

template <DataType T>
ConcatLayer<T>::ConcatLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  joinType = description.MaybeChild("joinType").AsString();
}

template <DataType T>
ConcatLayer<T>::~ConcatLayer() = default;

template <DataType T>
void ConcatLayer<T>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                     PropagationInfo& info) const {
  auto out = std::make_shared<TensorShape>(0, 0, 0, 0);
  std::uint64_t maxC = 0, maxH = 0, maxW = 0;
  for (const std::string& input : inputNames) {
    const TensorShape& s = *entry.inputShapes.at(input);
    maxC = std::max(maxC, s.C);
    maxH = std::max(maxH, s.H);
    maxW = std::max(maxW, s.W);
  }
  const Axis axis = AxisOf(joinType);
  for (const std::string& input : inputNames) {
    std::shared_ptr<TensorShape> s = GetTensorShape(info, input);
    if (!s) s = entry.inputShapes.at(input);
    if (s->W == 0) s->W = maxW;
    if (s->H == 0) s->H = maxH;
    if (s->C == 0) s->C = maxC;
    switch (axis) {
      case kX:
        out->W += s->W, out->H = s->H, out->C = s->C;
        break;
      case kY:
        out->H += s->H, out->W = s->W, out->C = s->C;
        break;
      case kC:
        out->C += s->C, out->W = s->W, out->H = s->H;
        break;
      case kNone:
        break;
    }
  }
  if (!inputNames.empty()) out->N = entry.inputShapes.at(inputNames.front())->N;
  output = out;
}

template <DataType T>
std::vector<TensorShape> ConcatLayer<T>::placements(const TensorMap& tensors, const IMatrix2& output) const {
  const char* where = "infer_fprop_";
  const Axis axis = AxisOf(joinType);
  NNAssert(axis != kNone, where);
  const TensorShape& os = output.shape();
  NNAssert(output.isContiguous(), where);
  std::vector<TensorShape> result;
  TensorShape off(0, 0, 0, 0);
  for (const std::string& input : inputNames) {
    const IMatrix2& t = layer_io::Tensor(tensors, input, where);
    const TensorShape& s = t.shape();
    NNAssert(t.isContiguous(), where);
    const bool fits = s.N == os.N && (axis == kX ? s.W <= os.W - off.W : s.W == os.W) &&
                      (axis == kY ? s.H <= os.H - off.H : s.H == os.H) &&
                      (axis == kC ? s.C <= os.C - off.C : s.C == os.C) && off.W <= os.W && off.H <= os.H &&
                      off.C <= os.C;
    NNAssertMsg(fits, where,
                ": layer " + name + ": input " + input + " does not fit the output beside the inputs before it");
    result.push_back(off);
    if (axis == kX) off.W += s.W;
    if (axis == kY) off.H += s.H;
    if (axis == kC) off.C += s.C;
  }
  return result;
}

template <DataType T>
int ConcatLayer<T>::infer_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) const {
  const char* where = "infer_fprop_";
  if constexpr (T == DataType::LinQuantI32) {
    NNAssert(false, where);
    return 0;
  } else {
    IMatrix2& output = layer_io::Tensor(tensors, name, where);
    NNAssert(output.dataType() == T, where);
    for (const std::string& input : inputNames)
      NNAssert(layer_io::Tensor(tensors, input, where).dataType() == T, where);
    if constexpr (T == DataType::Real32) {
      const std::vector<TensorShape> offsets = placements(tensors, output);
      for (std::size_t i = 0; i < inputNames.size(); ++i)
        CopyInto(layer_io::Tensor(tensors, inputNames[i], where), output, offsets[i]);
      return 0;
    } else {
      const RuntimeInfo& entry = getRuntimeInfo(info);
      NNAssert(entry.outputShape != nullptr, where);
      const std::uint64_t n = entry.outputShape->N;
      using Record = std::conditional_t<T == DataType::LinQuantU8, LinQuantU8Params, LinQuantS5Params>;
      const auto records = [&](const IMatrix2& t, std::uint64_t i) -> Record {
        if constexpr (T == DataType::LinQuantU8) {
          const auto& q = dynamic_cast<const IMatrixLinquant8&>(t);
          NNAssert(q.records() != nullptr, where);
          return q.records()[q.recordCount() == 1 ? 0 : std::min<std::uint64_t>(i, t.batchSize() - 1)];
        } else {
          const auto& q = dynamic_cast<const IMatrixLinquantS5&>(t);
          NNAssert(q.records() != nullptr && i < std::max<std::uint64_t>(t.batchSize(), 1), where);
          return q.records()[i];
        }
      };
      std::vector<Record> list;
      for (const std::string& input : inputNames) {
        const IMatrix2& t = layer_io::Tensor(tensors, input, where);
        for (std::uint64_t i = 0; i < n; ++i) list.push_back(records(t, i));
      }
      bool uniform = true;
      for (std::size_t i = 1; i < list.size(); ++i)
        uniform = uniform && std::fabs(list[i].scale - list[i - 1].scale) <= 1e-6f &&
                  std::fabs(static_cast<float>(static_cast<std::int32_t>(list[i].zero_point) -
                                               static_cast<std::int32_t>(list[i - 1].zero_point))) <= 1e-6f;
      Record* outRecords = nullptr;
      if constexpr (T == DataType::LinQuantU8)
        outRecords = output.linquant8Records();
      else
        outRecords = output.linquantS5Records();
      const std::vector<TensorShape> offsets = placements(tensors, output);
      const std::uint64_t outRecordCount = std::max<std::uint64_t>(output.batchSize(), 1);
      if (list.empty()) return 0;
      if (uniform) {
        for (std::uint64_t i = 0; i < outRecordCount; ++i) outRecords[i] = list.front();
        for (std::size_t i = 0; i < inputNames.size(); ++i)
          CopyInto(layer_io::Tensor(tensors, inputNames[i], where), output, offsets[i]);
        return 0;
      }
      NNAssert(n == 1, where);
      if constexpr (T == DataType::LinQuantS5) {
        NNAssert(false, where);
      } else {
        float lo = 0.0f, hi = 0.0f;
        for (const Record& r : list) {
          lo = std::min(lo, -static_cast<float>(r.zero_point) * r.scale);
          hi = std::max(hi, static_cast<float>(255 - static_cast<std::int32_t>(r.zero_point)) * r.scale);
        }
        const float range = hi - lo;
        const float scale = range > 1e-10f ? range / 255.0f : 1.0f;
        const float z = -lo / scale;
        const std::int32_t zero = !(z >= 0.0f) ? 0 : (z >= 255.0f ? 255 : static_cast<std::int32_t>(z));
        Record common = list.front();
        common.scale = scale;
        common.zero_point = static_cast<std::uint8_t>(zero);
        for (std::uint64_t i = 0; i < outRecordCount; ++i) outRecords[i] = common;
        // Scales as 2^-20 fixed-point ratios, never below 1 (nor beyond what
        // the 64-bit products below can hold).
        const auto ratio = [](float s) {
          const float v = 1048576.0f * s + 0.5f;
          if (!(v >= 1.0f)) return std::int64_t{1};
          return v >= 1e12f ? std::int64_t{1000000000000} : static_cast<std::int64_t>(v);
        };
        const std::int64_t rOut = ratio(scale);
        const TensorShape& os = output.shape();
        auto* dst = output.data<std::uint8_t>();
        for (std::size_t i = 0; i < inputNames.size(); ++i) {
          const IMatrix2& t = layer_io::Tensor(tensors, inputNames[i], where);
          const Record in = records(t, 0);
          const std::int64_t rIn = ratio(in.scale);
          const TensorShape& is = t.shape();
          const auto* src = t.data<std::uint8_t>();
          const TensorShape& off = offsets[i];
          for (std::uint64_t c = 0; c < is.C; ++c)
            for (std::uint64_t y = 0; y < is.H; ++y)
              for (std::uint64_t x = 0; x < is.W; ++x) {
                const std::int64_t q = src[(c * is.H + y) * is.W + x];
                const std::int64_t v = (q - in.zero_point) * rIn / rOut + zero;
                dst[((off.C + c) * os.H + off.H + y) * os.W + off.W + x] =
                    static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
              }
        }
      }
      return 0;
    }
  }
}

template <DataType T>
int ConcatLayer<T>::train_fprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  tensors.at(name);
  if constexpr (T == DataType::LinQuantI32) {
    NNAssert(false, "train_fprop_");
  } else {
    const std::string& first = layer_io::FirstName(inputNames);
    if constexpr (T == DataType::Real32) tensors.at(first);
    GetTensorShape(info, first);
    NNAssert(false, "train_fprop_");
  }
  return 0;
}

template <DataType T>
int ConcatLayer<T>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  tensors.at(getGradName());
  for (const std::string& input : inputNames) {
    if (tensors.count(getGradName(input)) == 0) continue;
    GetTensorShape(info, input);
    NNAssert(false, "bprop_");
  }
  return 0;
}

template <DataType T>
void ConcatLayer<T>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                     const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitter.Field("joinType", joinType);
}

template class ConcatLayer<DataType::Real32>;
template class ConcatLayer<DataType::LinQuantU8>;
template class ConcatLayer<DataType::LinQuantS5>;
template class ConcatLayer<DataType::LinQuantI32>;

void RegisterConcatLayers() {
  using D = DataType;
  RegisterLayerType("concat", D::Real32, LayerCreatorOf<ConcatLayer<D::Real32>>());
  RegisterLayerType("concat", D::LinQuantU8, LayerCreatorOf<ConcatLayer<D::LinQuantU8>>());
  RegisterLayerType("concat", D::LinQuantS5, LayerCreatorOf<ConcatLayer<D::LinQuantS5>>());
  RegisterLayerType("concat", D::LinQuantI32, LayerCreatorOf<ConcatLayer<D::LinQuantI32>>());
}

}  // namespace nnalgebra
