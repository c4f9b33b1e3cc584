#pragma once
// The convolution layer ("conv") of the network graph, for seven pairs of
// input and output data types:
//   <Real32, Real32>                         float convolution;
//   <LinQuantU8, LinQuantI32|LinQuantU8|LinQuantS5>
//   <LinQuantS5, LinQuantI32|LinQuantS5|LinQuantU8>
//                                            integer products with the zero
//                                            points removed, handed over as
//                                            32-bit sums or requantised.
// A grouped 2-D convolution with zero, wrap-around or mirror padding and
// strides per axis ("fparams", "bordersX", "bordersY"), computed by patches
// with one multiplier per group (nn/conv/patch_convolution.h). No activation
// is applied: "fused_activation" is kept for the activation layers.
//
// Keys of the pairs besides the common, weight-layer and window keys:
//   all: "sharedUpBiases" (true; written back only when false);
//   <2,3>: "output_bins" (required);
//   LinQuantS5 input: "input_bins", "weight_bins" (required), "weight_scale",
//     "bias_scale" (1.0), "input_bounds" [lower, upper] (required: fails at
//     "ConvLayer" without it); <3,3> also "output_bins" (required, written
//     back, but its output has "input_bins" levels).
// A window that cannot be computed (a stride, filter size, group or filter
// count below 1, a negative padding, "in_c" below 1 other than -1 or not
// divisible by the groups, a patch longer than 2^31 - 1) is refused at
// construction with an error naming the layer and the key.
//
// Lifecycle: loadWeights (the weight-layer base) fills the weights and
// biases; inference_ packs them into the multipliers and the prepared biases
// and releases the stored tensors; then any number of concurrent passes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/abstract_weight_layer.h"
#include "nn/matmul/block_storage.h"
#include "nn/matmul/multiplier.h"

namespace nnalgebra {

// ---- SIMD level of the multipliers ----------------------------------------------

// What the processor reports about its vector units.
struct CpuIdReading {
  std::uint32_t maxBasicLeaf = 0;  // leaf 0, EAX
  std::uint32_t leaf1Ecx = 0;      // leaf 1, ECX: SSE4.1 (19), SSE4.2 (20), OSXSAVE (27), AVX (28)
  std::uint32_t leaf7Ebx = 0;      // leaf 7 sub-leaf 0, EBX: AVX2 (5), AVX-512F (16)
  std::uint64_t xcr0 = 0;          // XGETBV(0) when OSXSAVE is set, else 0
};

// 0 without leaf 1; 1 with SSE4.1 or SSE4.2; 2 with AVX2 and 3 with
// AVX-512F when leaf 7 is there, each only when the operating system saves
// the vector state it needs (XMM and YMM; AVX-512 also the ZMM state).
int SimdLevelOf(const CpuIdReading& reading);

// The level of this processor, read on every call; levels of 2 and more also
// need piximg::CpuHasAvx2(), the one processor flag of the code base.
int DetectSimdLevel();

// Tests give DetectSimdLevel other readings; null restores the processor's.
void SetCpuIdReaderForTesting(CpuIdReading (*reader)());

// ---- the layer ----------------------------------------------------------------------

template <DataType Tin, DataType Tout>
class ConvLayer final : public AbstractWeightLayer, public AbstractConvLikeLayer {
 public:
  using Multiplier = MultiplierInterface<Tin, Tout>;
  using Accumulator = typename Multiplier::Accumulator;
  static constexpr bool kQuantized = Tin != DataType::Real32;
  static constexpr bool kRequantized = Tout == DataType::LinQuantU8 || Tout == DataType::LinQuantS5;

  ConvLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~ConvLayer() override;

  // Does nothing: the layer does not train.
  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // The pass. 0, or -1 before preparation, for an input of another data type
  // or of a channel count other than "in_c", a batch other than 1, an output
  // not sized by calcOutputDims_, a padding beyond the limits of its mode
  // (mirror: below the input's extent, wrap: not above it), a LinQuantU8
  // input scale giving no integer bias ratio; or the negative code of the
  // transposition or of a multiplier (-1 for LinQuantS5 operands the
  // multiplier refuses and for an even LinQuantS5 output level count). The
  // input of a quantised pair that is not of its tensor class is
  // std::bad_cast.
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  // Real32: 0. Quantised pairs: looks up the tensors a backward step would
  // use (std::out_of_range "map::at" for a missing one), then 0.
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // {F, (H + 2py - fy) / sy + 1, (W + 2px - fx) / sx + 1, B}, with an extent
  // of 0 where the padded input is shorter than the filter.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  // Packs the weights (prepareWeights_) and releases the stored tensors.
  // "in_c" -1 fails at "inference_"; a negative code of prepareWeights_ is
  // the std::runtime_error "Call of [prepareWeights_()] from [<function>:
  // <line>] failed with error <name>"; a quantisation scale that is zero,
  // negative or not finite, equal or reversed "input_bounds", and a
  // LinQuantS5 bias ratio beyond 32 bits are errors naming the layer.
  void inference_() override;
  // Scratch bytes of one pass (see ConvolutionScratchBytes), plus the
  // integer biases of the LinQuantU8 pairs. "Incorrect LayerConvolution
  // setup" when no multiplier can be made.
  std::size_t calcRequiredMemory_(TensorShape input, const ParallelParams& parallel) const override;
  bool isQuantized() const override { return kQuantized; }
  // The weight layer's keys and weights file, the pair's keys, "fparams".
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;
  // Fresh float parameters for training: "initWConst"/"initBConst", or the
  // distribution the context names ("normal", "uniform") scaled by "initW".
  void makeWeights(PropagationInfo& info, const qz::yajl::Node& description) override;
  void makeBiases(PropagationInfo& info, const qz::yajl::Node& description) override;

  // 0, or -1 ("output_bins" of <2,3> or "input_bins" of LinQuantS5 input
  // below 3, stored tensors missing or of another type), -6 (weights not
  // "in_c"/g x kw x kh rows by F columns, biases not F values, no
  // multiplier for the level count), or the code of a packing step.
  int prepareWeights_();

  // ---- what the preparation made, for tests and benchmarks --------------------------
  const std::vector<std::unique_ptr<Multiplier>>& getMultipliers() const { return multipliers_; }
  std::int64_t getMultiplierScratchSize() const { return multiplierScratch_; }
  const BlockBuffer<Accumulator>& getPreparedBiases() const { return preparedBias_; }
  std::int32_t getInputBins() const { return inputBins_; }
  std::int32_t getLayerWeightBins() const { return layerWeightBins_; }
  std::int32_t getOutputBins() const { return outputBins; }
  std::int32_t getChunkLength() const { return chunkLength_; }
  bool getSharedUpBiases() const { return sharedUpBiases_; }
  const std::array<float, 2>& getInputBounds() const { return inputBounds; }

 private:
  int setMultiplierQuantParams_(const std::vector<std::unique_ptr<Multiplier>>& clones,
                                const IMatrix2& input) const;
  std::int64_t patchLength() const;

  BlockStorage arena_;
  BlockBuffer<Accumulator> preparedBias_;
  std::vector<std::unique_ptr<Multiplier>> multipliers_;
  std::int64_t multiplierScratch_ = -1;
  // Output positions per product; no key sets it, below 1 means 240.
  std::int32_t chunkLength_ = -1;
  static constexpr bool kSharedUpBiasesDefault = true;
  bool sharedUpBiases_ = kSharedUpBiasesDefault;
  std::int32_t inputBins_ = 0;
  std::int32_t layerWeightBins_ = 0;
};

// Registers "conv" for its seven pairs and "local" for <Real32, Real32>.
void RegisterConvolutionLayers();

}  // namespace nnalgebra
