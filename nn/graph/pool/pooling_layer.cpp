// The pooling layer: a vertical pass that reduces the window's rows into one
// row of accumulators (or takes the single row as it is), then a horizontal
// pass over that row.

#include "nn/graph/pooling_layer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "nn/graph/internal/layer_io.h"
#include "nn/graph/layer_factory.h"
#include "nn/tensor/cpu_matrix_linquant.h"
#include "piximg/cpu_features.h"
#include "piximg/vector_rows.h"

namespace nnalgebra {

namespace {

constexpr std::array<const char*, 5> kPoolNames = {"max", "min", "avg", "med", "sum"};

template <DataType T>
struct Element;
template <>
struct Element<DataType::Real32> {
  using Type = float;
  using Accumulator = float;
};
template <>
struct Element<DataType::LinQuantU8> {
  using Type = std::uint8_t;
  using Accumulator = std::int64_t;
};
template <>
struct Element<DataType::LinQuantI32> {
  using Type = std::int32_t;
  using Accumulator = std::int64_t;
};

using RowKernel = void (*)(real32_t*, const real32_t*, const real32_t*, int);

// The 8-wide kernels when the processor has them, else the 4-wide twins;
// both give the same bits.
RowKernel FloatRowKernel(std::int32_t type) {
  static const bool avx2 = piximg::CpuHasAvx2();
  switch (type) {
    case kPoolMax:
      return avx2 ? &MaxRowsReal32 : &piximg_sse::MaxRowsReal32;
    case kPoolMin:
      return avx2 ? &MinRowsReal32 : &piximg_sse::MinRowsReal32;
    default:
      return avx2 ? &AddRowsReal32 : &piximg_sse::AddRowsReal32;
  }
}

// One window of the horizontal pass over accumulators s[begin, end).
template <typename A>
A Reduce(const A* s, std::int64_t begin, std::int64_t end, std::int32_t type) {
  A acc = s[begin];
  switch (type) {
    case kPoolMax:
      for (std::int64_t i = begin + 1; i < end; ++i) acc = s[i] > acc ? s[i] : acc;
      break;
    case kPoolMin:
      for (std::int64_t i = begin + 1; i < end; ++i) acc = s[i] < acc ? s[i] : acc;
      break;
    default:
      for (std::int64_t i = begin + 1; i < end; ++i) acc = acc + s[i];
      break;
  }
  return acc;
}

// The value of one window from its reduction; rows x columns values.
template <DataType T>
typename Element<T>::Type Finish(typename Element<T>::Accumulator acc, std::int32_t type, std::int64_t rows,
                                 std::int64_t columns, std::int64_t windowX) {
  using E = typename Element<T>::Type;
  if constexpr (T == DataType::Real32) {
    if (type == kPoolAvg) return acc / static_cast<float>(rows * columns);
    return acc;
  } else {
    constexpr std::int64_t lo = std::numeric_limits<E>::min();
    constexpr std::int64_t hi = std::numeric_limits<E>::max();
    if (type == kPoolAvg) {
      const std::int64_t h = (windowX * rows + 1) / 2;
      const std::int64_t n = rows * columns;
      acc = acc > 0 ? (acc + h) / n : (acc - h) / n;
    }
    return static_cast<E>(std::clamp<std::int64_t>(acc, lo, hi));
  }
}

}  // namespace

template <DataType T>
PoolingLayer<T>::PoolingLayer(VazidaDivudad2* network_, const qz::yajl::Node& description, const std::string& name_)
    : AbstractLayer(network_, description, name_), AbstractConvLikeLayer(description) {
  const std::string pool = description.MaybeChild("pool").AsString();
  const auto found = std::find_if(kPoolNames.begin(), kPoolNames.end(), [&](const char* n) { return pool == n; });
  NNAssertMsg(found != kPoolNames.end(), "PoolingLayer", "Poolinglayer: unrecognized pool type: " + pool);
  poolType = static_cast<std::int32_t>(found - kPoolNames.begin());

  const auto refuse = [&](const std::string& problem) { layer_io::Refuse(name, type, problem); };
  if (stride[0] < 1 || stride[1] < 1)
    refuse("stride " + std::to_string(stride[0]) + "x" + std::to_string(stride[1]) + " is not positive");
  if (padding[0] < 0 || padding[1] < 0) refuse("negative padding");
  if ((!fullImageX && filterSize[0] < 1) || (!fullImageY && filterSize[1] < 1))
    refuse("window " + std::to_string(filterSize[0]) + "x" + std::to_string(filterSize[1]) + " is empty");
  if (!fullImageY && padding[1] >= filterSize[1]) refuse("vertical padding not below the window height");
  if (filterCount < 1) refuse("no output channels (\"n\")");
  if (inChannels != -1 && (inChannels < 1 || inChannels > filterCount))
    refuse("\"in_c\" " + std::to_string(inChannels) + " outside 1.." + std::to_string(filterCount));
}

template <DataType T>
PoolingLayer<T>::~PoolingLayer() = default;

template <DataType T>
void PoolingLayer<T>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                      PropagationInfo&) const {
  const TensorShape& in = *entry.inputShapes.at(layer_io::FirstName(inputNames));
  const std::int64_t fx = fullImageX ? static_cast<std::int64_t>(in.W) : filterSize[0];
  const std::int64_t fy = fullImageY ? static_cast<std::int64_t>(in.H) : filterSize[1];
  NNAssertMsg(fx != -1 && fy != -1, "calcOutputDims_", "Window size equals to -1");
  if (in.C != 0 && inChannels > 0 && static_cast<std::uint64_t>(inChannels) > in.C)
    layer_io::Refuse(name, type,
                     "\"in_c\" " + std::to_string(inChannels) + " above the input's " + std::to_string(in.C) + " channels");
  const auto extent = [](std::uint64_t e, std::int64_t s, std::int64_t p, std::int64_t f) -> std::uint64_t {
    if (e == 0) return 0;
    const std::int64_t numerator = static_cast<std::int64_t>(e) + s + 2 * p - f;
    return numerator < 0 ? 0 : static_cast<std::uint64_t>(numerator / s);
  };
  output = std::make_shared<TensorShape>(static_cast<std::uint64_t>(filterCount),
                                         extent(in.H, stride[1], padding[1], fy),
                                         extent(in.W, stride[0], padding[0], fx), in.N);
}

template <DataType T>
std::size_t PoolingLayer<T>::calcRequiredMemory_(TensorShape input, const ParallelParams&) const {
  return static_cast<std::size_t>(input.W) * sizeof(typename Element<T>::Accumulator) + 32;
}

template <DataType T>
int PoolingLayer<T>::infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo&) const {
  using E = typename Element<T>::Type;
  using A = typename Element<T>::Accumulator;
  const char* where = "infer_fprop_";
  const std::string prefix = "PoolingLayer::infer_fprop_";
  const IMatrix2& input = layer_io::Tensor(tensors, layer_io::FirstName(inputNames), where);
  IMatrix2& output = layer_io::Tensor(tensors, name, where);
  layer_io::CheckTypes(input, output, T, where, prefix);
  NNAssertMsg(poolType != kPoolMed, where, prefix + ": median pooling is not available");
  const TensorShape& is = input.shape();
  const TensorShape& os = output.shape();
  NNAssertMsg(is.N <= 1 && os.N <= 1 && input.isContiguous() && output.isContiguous(), where,
              prefix + ": tensors must hold one batch item");
  const std::int64_t C = static_cast<std::int64_t>(is.C), H = static_cast<std::int64_t>(is.H),
                     W = static_cast<std::int64_t>(is.W);
  const std::int64_t Co = static_cast<std::int64_t>(os.C), Ho = static_cast<std::int64_t>(os.H),
                     Wo = static_cast<std::int64_t>(os.W);
  if (output.size() == 0) return 0;
  const std::int64_t inC = inChannels < 0 ? C : inChannels;
  NNAssertMsg(inC <= C && inC <= Co, where, prefix + ": \"in_c\" exceeds the tensors' channels");
  const std::int64_t planes = (inC / groups) * groups;
  const std::int64_t winX = fullImageX ? W : filterSize[0];
  const std::int64_t winY = fullImageY ? H : filterSize[1];
  const std::int64_t strideX = stride[0], strideY = stride[1];
  const std::int64_t padX = padding[0], padY = padding[1];

  const E* in = input.data<E>();
  E* out = output.data<E>();
  BlockBuffer<A> row(storage.Allocate<A>(static_cast<std::size_t>(W), 32));
  A* acc = row.data;
  E fill = 0;
  if constexpr (T == DataType::LinQuantU8) {
    const LinQuantU8Params& record = input.linquant8Records()[0];
    fill = record.zero_point;
    LinQuantU8Params* records = output.linquant8Records();
    for (std::uint64_t i = 0; i < std::max<std::uint64_t>(os.N, 1); ++i) records[i] = record;
  } else if constexpr (T == DataType::LinQuantI32) {
    const Linquant32Params& scale = input.linquant32Scales()[0];
    Linquant32Params* scales = output.linquant32Scales();
    for (std::uint64_t i = 0; i < std::max<std::uint64_t>(os.N, 1); ++i) scales[i] = scale;
  }

  for (std::int64_t p = 0; p < planes; ++p) {
    const E* plane = in + p * H * W;
    E* target = out + p * Ho * Wo;
    for (std::int64_t y = 0; y < Ho; ++y) {
      E* line = target + y * Wo;
      const std::int64_t t = y * strideY - padY;
      const std::int64_t r0 = std::max<std::int64_t>(t, 0);
      const std::int64_t r1 = std::min(t + winY, H);
      const std::int64_t rows = r1 - r0;
      if (rows < 1 || W == 0) {
        std::fill(line, line + Wo, fill);
        continue;
      }
      // Vertical pass.
      const A* s = acc;
      if constexpr (T == DataType::Real32) {
        if (rows == 1) {
          s = plane + r0 * W;
        } else {
          const RowKernel kernel = FloatRowKernel(poolType);
          kernel(acc, plane + r0 * W, plane + (r0 + 1) * W, static_cast<int>(W));
          for (std::int64_t r = r0 + 2; r < r1; ++r) kernel(acc, acc, plane + r * W, static_cast<int>(W));
        }
      } else {
        const E* first = plane + r0 * W;
        for (std::int64_t x = 0; x < W; ++x) acc[x] = first[x];
        for (std::int64_t r = r0 + 1; r < r1; ++r) {
          const E* next = plane + r * W;
          for (std::int64_t x = 0; x < W; ++x) {
            const A v = next[x];
            if (poolType == kPoolMax)
              acc[x] = v > acc[x] ? v : acc[x];
            else if (poolType == kPoolMin)
              acc[x] = v < acc[x] ? v : acc[x];
            else
              acc[x] += v;
          }
        }
      }
      // A 1 x 1 window with stride 1 leaves the row as it is.
      if (strideX == 1 && winX == 1 && Wo <= W) {
        for (std::int64_t x = 0; x < Wo; ++x) line[x] = Finish<T>(s[x], poolType, rows, 1, winX);
        continue;
      }
      // Horizontal pass.
      const std::int64_t J = std::min(std::max<std::int64_t>(winX - padX, 1), W);
      line[0] = Finish<T>(Reduce(s, 0, J, poolType), poolType, rows, J, winX);
      std::int64_t k = 1;
      std::int64_t start = J;
      while (k < Wo) {
        if (start + strideX < W) {
          const std::int64_t end = std::min(start + winX, W);
          line[k] = Finish<T>(Reduce(s, start, end, poolType), poolType, rows, end - start, winX);
        } else {
          if (start < W) {
            line[k] = Finish<T>(Reduce(s, start, W, poolType), poolType, rows, W - start, winX);
            ++k;
          }
          break;
        }
        start += strideX;
        ++k;
      }
      // Output columns the windows did not reach repeat the last window.
      for (; k < Wo; ++k) line[k] = line[k - 1];
    }
  }
  // Output planes without an input plane hold zeros.
  if (planes < Co) std::fill(out + planes * Ho * Wo, out + Co * Ho * Wo, fill);
  return 0;
}

template <DataType T>
int PoolingLayer<T>::train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) {
  return 0;
}

template <DataType T>
int PoolingLayer<T>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  tensors.at(getGradName());
  tensors.at(getTensorName("pool_idxs"));
  const std::string& input = layer_io::FirstName(inputNames);
  if (tensors.count(getGradName(input)) != 0) tensors.at(getGradName(input));
  getRuntimeInfo(info).inputShapes.at(input);
  return 0;
}

template <DataType T>
void PoolingLayer<T>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                      const qz::arch::FilePath& weightsFile) const {
  AbstractLayer::emitLayerParams(emitter, settings, weightsFile);
  emitConvLikeParams(emitter);
  NNAssert(poolType >= 0 && poolType < static_cast<std::int32_t>(kPoolNames.size()), "emitLayerParams");
  emitter.Field("pool", kPoolNames[static_cast<std::size_t>(poolType)]);
}

template class PoolingLayer<DataType::Real32>;
template class PoolingLayer<DataType::LinQuantU8>;
template class PoolingLayer<DataType::LinQuantI32>;

void RegisterPoolingLayers() {
  RegisterLayerType("pool", DataType::Real32, LayerCreatorOf<PoolingLayer<DataType::Real32>>());
  RegisterLayerType("pool", DataType::LinQuantU8, LayerCreatorOf<PoolingLayer<DataType::LinQuantU8>>());
  RegisterLayerType("pool", DataType::LinQuantI32, LayerCreatorOf<PoolingLayer<DataType::LinQuantI32>>());
}

}  // namespace nnalgebra
