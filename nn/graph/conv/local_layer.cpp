// The locally connected layer: construction, output shape, scratch estimate,
// the description writer and the training operations it does not have.

#include "nn/graph/local_layer.h"

#include <limits>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/internal/conv_window.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

constexpr auto SatMul = SaturatingMultiply;
constexpr auto SatAdd = SaturatingAdd;

}  // namespace

template <DataType Tin, DataType Tout>
LocalLayer<Tin, Tout>::LocalLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                  const std::string& name_)
    : AbstractWeightLayer(network_, description, name_), AbstractConvLikeLayer(description) {
  dtSrc = DataType::Real32;
  dtDst = DataType::Real32;
  sharedUpBiases_ = description.MaybeChild("sharedUpBiases").AsBool(true);
  blocksX_ = description.MaybeChild("blocksX").AsInt(1);
  blocksY_ = description.MaybeChild("blocksY").AsInt(1);
  appsX_ = description.MaybeChild("appsX").AsInt(1);
  appsY_ = description.MaybeChild("appsY").AsInt(1);
  internal::CheckConvWindow(name, *this, "Wrong stride: ");
  for (const auto& [key, value] : {std::pair<const char*, std::int32_t>{"blocksX", blocksX_}, {"blocksY", blocksY_},
                                   {"appsX", appsX_}, {"appsY", appsY_}})
    if (value < 1) internal::RefuseLayerKey(name, key, "must be at least 1 (got " + std::to_string(value) + ")");
  // Output rows of a block and weight rows of all blocks are 32-bit counts.
  const std::int64_t outputs = static_cast<std::int64_t>(filterCount) * appsX_ * appsY_;
  if (outputs > std::numeric_limits<std::int32_t>::max())
    internal::RefuseLayerKey(name, "appsX", "gives " + std::to_string(outputs) + " outputs per position");
  if (static_cast<std::int64_t>(blocksX_) * blocksY_ > std::numeric_limits<std::int32_t>::max())
    internal::RefuseLayerKey(name, "blocksX", "gives more than 2^31 - 1 spatial blocks");
}

template <DataType Tin, DataType Tout>
LocalLayer<Tin, Tout>::~LocalLayer() = default;

template <DataType Tin, DataType Tout>
int LocalLayer<Tin, Tout>::train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) {
  NNAssert(false, "train_fprop_");
  return 0;
}

template <DataType Tin, DataType Tout>
int LocalLayer<Tin, Tout>::bprop_(TensorMap&, BlockStorage&, PropagationInfo&) {
  NNAssert(false, "bprop_");
  return 0;
}

template <DataType Tin, DataType Tout>
void LocalLayer<Tin, Tout>::makeWeights(PropagationInfo&, const qz::yajl::Node&) {
  NNAssert(false, "makeWeights");
}

template <DataType Tin, DataType Tout>
void LocalLayer<Tin, Tout>::makeBiases(PropagationInfo&, const qz::yajl::Node&) {
  NNAssert(false, "makeBiases");
}

template <DataType Tin, DataType Tout>
void LocalLayer<Tin, Tout>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                            PropagationInfo&) const {
  const TensorShape in = internal::FirstInputShape(entry, inputNames);
  const std::uint64_t gridHeight = ConvOutputExtent(in.H, padding[1], stride[1], filterSize[1]);
  const std::uint64_t gridWidth = ConvOutputExtent(in.W, padding[0], stride[0], filterSize[0]);
  output = std::make_shared<TensorShape>(static_cast<std::uint64_t>(filterCount),
                                         SatMul(static_cast<std::uint64_t>(appsY_), gridHeight),
                                         SatMul(static_cast<std::uint64_t>(appsX_), gridWidth), in.N);
}

template <DataType Tin, DataType Tout>
std::size_t LocalLayer<Tin, Tout>::calcRequiredMemory_(TensorShape input, const ParallelParams&) const {
  const std::uint64_t gridHeight = ConvOutputExtent(input.H, padding[1], stride[1], filterSize[1]);
  const std::uint64_t gridWidth = ConvOutputExtent(input.W, padding[0], stride[0], filterSize[0]);
  const std::uint64_t hp = SatAdd(input.H, SatMul(2, static_cast<std::uint64_t>(padding[1])));
  const std::uint64_t wp = SatAdd(input.W, SatMul(2, static_cast<std::uint64_t>(padding[0])));
  const auto bx = static_cast<std::uint64_t>(blocksX_), by = static_cast<std::uint64_t>(blocksY_);
  const std::uint64_t rowsPerBlock = gridHeight / by + (gridHeight % by != 0 ? 1 : 0);
  const std::uint64_t colsPerBlock = gridWidth / bx + (gridWidth % bx != 0 ? 1 : 0);
  const auto ax = static_cast<std::uint64_t>(appsX_), ay = static_cast<std::uint64_t>(appsY_);
  const std::uint64_t t = SatMul(ay, rowsPerBlock);
  const std::uint64_t r = SatMul(ax, colsPerBlock);
  const std::int64_t k = static_cast<std::int64_t>(filterSize[1]) * filterSize[0] * (inChannels < 0 ? 0 : inChannels);
  const std::uint64_t panel = k > 681 ? 32896 : static_cast<std::uint64_t>((k + 3) / 4 * 4) * 48 + 64;
  const std::uint64_t images = SatMul(input.C, SatAdd(SatMul(hp, wp), SatMul(input.H, input.W)));
  const std::uint64_t result = SatMul(SatMul(SatMul(SatMul(t, r), ay), ax), static_cast<std::uint64_t>(filterCount));
  const std::uint64_t patches = SatMul(std::min<std::uint64_t>(SatMul(t, r), 240), static_cast<std::uint64_t>(k));
  return static_cast<std::size_t>(SatMul(4, SatAdd(SatAdd(SatAdd(images, result), patches), panel)));
}

template <DataType Tin, DataType Tout>
void LocalLayer<Tin, Tout>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                            const qz::arch::FilePath& weightsFile) const {
  AbstractWeightLayer::emitLayerParams(emitter, settings, weightsFile);
  if (!sharedUpBiases_) emitter.Field("sharedUpBiases", false);
  emitConvLikeParams(emitter);
}

template class LocalLayer<DataType::Real32, DataType::Real32>;

}  // namespace nnalgebra
