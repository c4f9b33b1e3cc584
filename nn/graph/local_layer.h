#pragma once
// The locally connected layer ("local", <Real32, Real32> only): a float
// convolution whose filters are not shared over the image. The grid of kernel
// positions is cut into "blocksX" x "blocksY" spatial blocks, each with its
// own weights and biases (the first blocks of a row or column one position
// smaller when the grid does not divide evenly), and every position gives
// "appsX" x "appsY" output pixels per filter, spread into an output that many
// times wider and taller. Groups only shape the weights: an output row reads
// its group's channels.
//
// Weights file: "weights" of kw*kh*blocksX*blocksY*in_c/g rows (block b owns
// rows b*Kg.., Kg = kw*kh*in_c/g, channel by channel, each channel's kernel
// row by row) and F*appsX*appsY columns (column (f*appsY + sy)*appsX + sx);
// "biases" of blocksX*blocksY*F values (block b's filter f at b*F + f).
//
// Keys besides the common, weight-layer and window keys: "sharedUpBiases"
// (true), "blocksX", "blocksY", "appsX", "appsY" (1 each, at least 1). The
// layer does not train: train_fprop_, bprop_, makeWeights and makeBiases
// fail at their names.

#include <cstdint>
#include <string>
#include <vector>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/abstract_weight_layer.h"
#include "nn/matmul/block_storage.h"

namespace nnalgebra {

template <DataType Tin, DataType Tout>
class LocalLayer final : public AbstractWeightLayer, public AbstractConvLikeLayer {
 public:
  LocalLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~LocalLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // 0, or -1 before preparation and for the inputs and outputs ConvLayer
  // refuses; the transposition's negative code.
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // {F, appsY * Hc, appsX * Wc, B} over the convolution grid Hc x Wc.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  // Packs each spatial block's weights and expands its biases. Stored
  // matrices of the wrong size are errors naming the layer and "Wrong filter
  // size", "Wrong filter count" or "Wrong bias count"; "in_c" -1 fails at
  // "inference_".
  void inference_() override;
  std::size_t calcRequiredMemory_(TensorShape input, const ParallelParams& parallel) const override;
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;
  void makeWeights(PropagationInfo& info, const qz::yajl::Node& description) override;
  void makeBiases(PropagationInfo& info, const qz::yajl::Node& description) override;

  std::int32_t getBlocksX() const { return blocksX_; }
  std::int32_t getBlocksY() const { return blocksY_; }
  std::int32_t getAppsX() const { return appsX_; }
  std::int32_t getAppsY() const { return appsY_; }
  bool getSharedUpBiases() const { return sharedUpBiases_; }
  // One entry per spatial block once prepared.
  const std::vector<BlockBuffer<float>>& getWeightBlocks() const { return weightBlocks_; }
  const std::vector<BlockBuffer<float>>& getBiasBlocks() const { return biasBlocks_; }

 private:
  std::vector<BlockBuffer<float>> weightBlocks_;
  std::vector<BlockBuffer<float>> biasBlocks_;
  BlockStorage weightArena_;
  BlockStorage biasArena_;
  bool sharedUpBiases_ = true;
  std::int32_t blocksX_ = 1;
  std::int32_t blocksY_ = 1;
  std::int32_t appsX_ = 1;
  std::int32_t appsY_ = 1;
};

}  // namespace nnalgebra
