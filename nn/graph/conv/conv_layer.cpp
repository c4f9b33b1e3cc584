// The convolution layer: construction by data-type pair, output shape, the
// backward step's tensor checks, the description writer, the scratch
// estimate, and the family's registration with the layer factory.

#include "nn/graph/conv_layer.h"

#include <limits>
#include <stdexcept>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/internal/conv_multiplier.h"
#include "nn/graph/internal/conv_window.h"
#include "nn/graph/layer_factory.h"
#include "nn/graph/local_layer.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

template <DataType Tin, DataType Tout>
ConvLayer<Tin, Tout>::ConvLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                const std::string& name_)
    : AbstractWeightLayer(network_, description, name_), AbstractConvLikeLayer(description) {
  dtSrc = Tin;
  dtDst = Tout;
  internal::CheckConvWindow(name, *this);
  sharedUpBiases_ = description.MaybeChild("sharedUpBiases").AsBool(kSharedUpBiasesDefault);
  if constexpr (Tin == DataType::LinQuantU8) {
    inputBins_ = 255;
    layerWeightBins_ = 255;
    if constexpr (Tout == DataType::LinQuantU8) outputBins = 255;
    if constexpr (Tout == DataType::LinQuantS5) outputBins = description.MaybeChild("output_bins").AsInt();
  } else if constexpr (Tin == DataType::LinQuantS5) {
    inputBins_ = description.MaybeChild("input_bins").AsInt();
    layerWeightBins_ = description.MaybeChild("weight_bins").AsInt();
    weightsScale = description.MaybeChild("weight_scale").AsFloat(1.0f);
    biasesScale = description.MaybeChild("bias_scale").AsFloat(1.0f);
    NNAssert(description.HasChild("input_bounds"), "ConvLayer");
    const qz::yajl::Node bounds = description.Child("input_bounds");
    inputBounds = {bounds.At(0).AsFloat(), bounds.At(1).AsFloat()};
    if constexpr (Tout == DataType::LinQuantS5) outputBins = description.MaybeChild("output_bins").AsInt();
    if constexpr (Tout == DataType::LinQuantU8) outputBins = 255;
  }
}

template <DataType Tin, DataType Tout>
ConvLayer<Tin, Tout>::~ConvLayer() = default;

template <DataType Tin, DataType Tout>
int ConvLayer<Tin, Tout>::train_fprop_(TensorMap&, BlockStorage&, PropagationInfo&) {
  return 0;
}

template <DataType Tin, DataType Tout>
int ConvLayer<Tin, Tout>::bprop_(TensorMap& tensors, BlockStorage&, PropagationInfo& info) {
  if constexpr (kQuantized) {
    static const std::string kNone;
    const std::string& input = inputNames.empty() ? kNone : inputNames.front();
    tensors.at(input);
    if constexpr (kRequantized) {
      tensors.at(getTensorName("conv_out"));
      tensors.at(name);
    }
    tensors.at(getGradName());
    if constexpr (kRequantized) tensors.at(getGradName(getTensorName("conv_out")));
    (void)tensors.find(getGradName(input));
    getRuntimeInfo(info).inputShapes.at(input);
  } else {
    (void)tensors;
    (void)info;
  }
  return 0;
}

template <DataType Tin, DataType Tout>
void ConvLayer<Tin, Tout>::calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                                           PropagationInfo&) const {
  const TensorShape in = internal::FirstInputShape(entry, inputNames);
  output = std::make_shared<TensorShape>(static_cast<std::uint64_t>(filterCount),
                                         ConvOutputExtent(in.H, padding[1], stride[1], filterSize[1]),
                                         ConvOutputExtent(in.W, padding[0], stride[0], filterSize[0]), in.N);
}

template <DataType Tin, DataType Tout>
std::int64_t ConvLayer<Tin, Tout>::patchLength() const {
  return static_cast<std::int64_t>(filterSize[0]) * filterSize[1] * (inChannels / groups);
}

template <DataType Tin, DataType Tout>
std::size_t ConvLayer<Tin, Tout>::calcRequiredMemory_(TensorShape input, const ParallelParams& parallel) const {
  const std::unique_ptr<Multiplier> probe = internal::MakeConvMultiplier<Tin, Tout>(
      DetectSimdLevel(), Tout == DataType::LinQuantS5 ? internal::kEstimateS5Levels : 255);
  if (!probe) throw std::runtime_error("Incorrect LayerConvolution setup");
  ConvPassGeometry g = internal::PassGeometry(*this, input);
  g.threads = parallel.threads;
  g.chunk = chunkLength_;
  const std::uint64_t cpg = input.C / static_cast<std::uint64_t>(groups);
  const std::uint64_t depth = static_cast<std::uint64_t>(filterSize[0]) * static_cast<std::uint64_t>(filterSize[1]);
  // A patch too long to count in 64 bits needs more scratch than any arena.
  std::uint64_t k = 0;
  std::size_t scratch = std::numeric_limits<std::size_t>::max();
  if (!__builtin_mul_overflow(depth, cpg, &k) && k <= static_cast<std::uint64_t>(INT64_MAX))
    scratch = probe->GetScratchSize(probe->GetDefaultParameters(filterCount / groups, static_cast<std::int64_t>(k)));
  std::uint64_t bytes = ConvolutionScratchBytes(g, scratch, sizeof(typename Multiplier::InElement));
  if constexpr (Tin == DataType::LinQuantU8) {
    bytes = SaturatingAdd(bytes, 4 * static_cast<std::uint64_t>(filterCount));
  }
  return static_cast<std::size_t>(bytes);
}

template <DataType Tin, DataType Tout>
void ConvLayer<Tin, Tout>::emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                                           const qz::arch::FilePath& weightsFile) const {
  AbstractWeightLayer::emitLayerParams(emitter, settings, weightsFile);
  if (sharedUpBiases_ != kSharedUpBiasesDefault) emitter.Field("sharedUpBiases", sharedUpBiases_);
  if constexpr (Tin == DataType::LinQuantU8 && Tout == DataType::LinQuantS5) emitter.Field("output_bins", outputBins);
  if constexpr (Tin == DataType::LinQuantS5) {
    emitter.Field("input_bins", inputBins_);
    emitter.Field("weight_bins", layerWeightBins_);
    emitter.Field("weight_scale", weightsScale);
    emitter.Field("bias_scale", biasesScale);
    // The bounds pass the emitter's finiteness check: a NaN never reaches
    // the text.
    emitter.Key("input_bounds");
    emitter.OpenArray();
    emitter.Float(inputBounds[0]);
    emitter.Float(inputBounds[1]);
    emitter.CloseArray();
    if constexpr (Tout == DataType::LinQuantS5) emitter.Field("output_bins", outputBins);
  }
  emitConvLikeParams(emitter);
}

template class ConvLayer<DataType::Real32, DataType::Real32>;
template class ConvLayer<DataType::LinQuantU8, DataType::LinQuantI32>;
template class ConvLayer<DataType::LinQuantU8, DataType::LinQuantU8>;
template class ConvLayer<DataType::LinQuantU8, DataType::LinQuantS5>;
template class ConvLayer<DataType::LinQuantS5, DataType::LinQuantI32>;
template class ConvLayer<DataType::LinQuantS5, DataType::LinQuantS5>;
template class ConvLayer<DataType::LinQuantS5, DataType::LinQuantU8>;

void RegisterConvolutionLayers() {
  using D = DataType;
  const auto conv = [](D src, D dst, LayerCreator create) { RegisterLayerType("conv", src, dst, create); };
  conv(D::Real32, D::Real32, LayerCreatorOf<ConvLayer<D::Real32, D::Real32>>());
  conv(D::LinQuantU8, D::LinQuantI32, LayerCreatorOf<ConvLayer<D::LinQuantU8, D::LinQuantI32>>());
  conv(D::LinQuantU8, D::LinQuantU8, LayerCreatorOf<ConvLayer<D::LinQuantU8, D::LinQuantU8>>());
  conv(D::LinQuantU8, D::LinQuantS5, LayerCreatorOf<ConvLayer<D::LinQuantU8, D::LinQuantS5>>());
  conv(D::LinQuantS5, D::LinQuantI32, LayerCreatorOf<ConvLayer<D::LinQuantS5, D::LinQuantI32>>());
  conv(D::LinQuantS5, D::LinQuantS5, LayerCreatorOf<ConvLayer<D::LinQuantS5, D::LinQuantS5>>());
  conv(D::LinQuantS5, D::LinQuantU8, LayerCreatorOf<ConvLayer<D::LinQuantS5, D::LinQuantU8>>());
  RegisterLayerType("local", D::Real32, D::Real32, LayerCreatorOf<LocalLayer<D::Real32, D::Real32>>());
}

}  // namespace nnalgebra
