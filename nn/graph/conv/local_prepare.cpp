// The preparation of a loaded locally connected layer: per spatial block,
// the full (output rows x patch) weight matrix (zeros outside each output's
// group) packed by depth block and four rows at a time, and one bias per
// output row.

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/internal/local_kernel.h"
#include "nn/graph/local_layer.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

template <DataType Tin, DataType Tout>
void LocalLayer<Tin, Tout>::inference_() {
  NNAssert(inChannels != -1, "inference_");
  const auto refuse = [&](const std::string& what) { throw std::runtime_error("Layer \"" + name + "\": " + what); };
  if (!weightsRecord || !weightsRecord->value || !biasesRecord || !biasesRecord->value) refuse("no weights loaded");
  const IMatrix2& weights = *weightsRecord->value;
  const IMatrix2& biases = *biasesRecord->value;
  if (weights.dataType() != DataType::Real32 || biases.dataType() != DataType::Real32 || !weights.isContiguous() ||
      !biases.isContiguous())
    refuse("weights and biases must be float");
  const std::int64_t blocks = static_cast<std::int64_t>(blocksX_) * blocksY_;
  const std::int64_t cpg = inChannels / groups;
  const std::int64_t kernel = static_cast<std::int64_t>(filterSize[0]) * filterSize[1];
  const std::int64_t groupDepth = kernel * cpg;  // Kg
  const std::int64_t depth = groupDepth * groups;  // Ktot
  const std::int64_t outputs = static_cast<std::int64_t>(filterCount) * appsX_ * appsY_;  // M
  const std::int64_t perGroup = outputs / groups;  // Mg
  const std::int64_t apps = static_cast<std::int64_t>(appsX_) * appsY_;
  // The preparation reads exactly these many values; anything else would
  // read past the stored matrices or leave packed weights unset.
  if (weights.sampleSize() != static_cast<std::uint64_t>(groupDepth * blocks))
    refuse("Wrong filter size: the weights have " + std::to_string(weights.sampleSize()) + " rows, not " +
           std::to_string(groupDepth * blocks));
  if (weights.batchSize() != static_cast<std::uint64_t>(outputs))
    refuse("Wrong filter count: the weights have " + std::to_string(weights.batchSize()) + " columns, not " +
           std::to_string(outputs));
  if (stride[0] < 1 || stride[1] < 1) refuse("Wrong stride");
  if (biases.size() != static_cast<std::uint64_t>(blocks * filterCount))
    refuse("Wrong bias count: " + std::to_string(biases.size()) + " biases, not " + std::to_string(blocks * filterCount));

  const std::int64_t packedRows = internal::RoundUp4(outputs);
  std::vector<BlockBuffer<float>> packedBlocks(static_cast<std::size_t>(blocks));
  std::vector<BlockBuffer<float>> biasBlocks(static_cast<std::size_t>(blocks));
  BlockStorage weightArena, biasArena;
  if (weightArena.Reserve(static_cast<std::size_t>(blocks * packedRows * depth) * sizeof(float),
                          static_cast<std::size_t>(blocks), 32) < 0 ||
      biasArena.Reserve(static_cast<std::size_t>(blocks * outputs) * sizeof(float), static_cast<std::size_t>(blocks),
                        32) < 0)
    refuse("cannot reserve memory for the packed weights");

  const std::uint64_t stride = weights.rowStride();
  const float* stored = weights.data<float>();
  const float* storedBias = biases.data<float>();
  std::vector<float> matrix(static_cast<std::size_t>(outputs * depth));
  std::vector<float> row(static_cast<std::size_t>(depth)), scratch(static_cast<std::size_t>(depth));
  for (std::int64_t b = 0; b < blocks; ++b) {
    biasBlocks[b] = BlockBuffer<float>(biasArena.Allocate<float>(static_cast<std::size_t>(outputs), 32));
    for (std::int64_t j = 0; j < perGroup; ++j) {
      for (std::int64_t i = 0; i < groups; ++i) {
        const std::int64_t o = i * perGroup + j;
        std::fill(row.begin(), row.end(), 0.0f);
        for (std::int64_t k = 0; k < groupDepth; ++k)
          row[static_cast<std::size_t>(i * groupDepth + k)] =
              stored[static_cast<std::uint64_t>(b * groupDepth + k) * stride + static_cast<std::uint64_t>(o)];
        // (channel, kernel row, kernel column) becomes the patch order
        // (kernel row, kernel column, channel) over all channels.
        if (inChannels != 1) {
          const int rc = transposeMatrix<float>(row.data(), scratch.data(), inChannels, static_cast<int>(kernel),
                                                sizeof(float), true);
          if (rc < 0) refuse("cannot reorder the weights (error " + std::to_string(rc) + ")");
        }
        std::copy(row.begin(), row.end(), matrix.begin() + o * depth);
        biasBlocks[b].data[o] = storedBias[o / apps + b * filterCount];
      }
    }
    packedBlocks[b] = BlockBuffer<float>(weightArena.Allocate<float>(static_cast<std::size_t>(packedRows * depth), 32));
    internal::PackLocalWeights(matrix.data(), outputs, depth, packedBlocks[b].data);
  }
  // Only a complete preparation replaces the layer's state.
  weightBlocks_ = std::move(packedBlocks);
  biasBlocks_ = std::move(biasBlocks);
  weightArena_ = std::move(weightArena);
  biasArena_ = std::move(biasArena);
}

template void LocalLayer<DataType::Real32, DataType::Real32>::inference_();

}  // namespace nnalgebra
