// The forward pass of the locally connected layer, on the caller's thread:
// per spatial block, the block's patches a chunk at a time through its own
// packed weights into a block result, then spread into the output.

#include <algorithm>
#include <cstring>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/internal/conv_window.h"
#include "nn/graph/internal/local_kernel.h"
#include "nn/graph/local_layer.h"

namespace nnalgebra {

template <DataType Tin, DataType Tout>
int LocalLayer<Tin, Tout>::infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const {
  static const std::string kNone;
  const IMatrix2* input = tensors.at(inputNames.empty() ? kNone : inputNames.front());
  IMatrix2* output = tensors.at(name);
  getRuntimeInfo(info);
  if (input == nullptr || output == nullptr || weightBlocks_.empty()) return -1;
  if (input->dataType() != DataType::Real32 || output->dataType() != DataType::Real32 || !input->isContiguous() ||
      !output->isContiguous())
    return -1;
  const TensorShape& shape = input->shape();
  if (shape.N != 1 || shape.C != static_cast<std::uint64_t>(inChannels)) return -1;
  // The window over all channels: groups only shaped the packed weights.
  ConvPassGeometry g = internal::PassGeometry(*this, shape);
  g.groups = 1;
  if (CheckConvPass(g) != 0) return -1;
  const std::int64_t gridHeight = g.outHeight, gridWidth = g.outWidth;
  const std::int64_t outHeight = gridHeight * appsY_, outWidth = gridWidth * appsX_;
  if (!(output->shape() == TensorShape(static_cast<std::uint64_t>(filterCount), static_cast<std::uint64_t>(outHeight),
                                       static_cast<std::uint64_t>(outWidth), 1)))
    return -1;

  const std::int64_t channels = g.channels, height = g.height, width = g.width;
  const std::int64_t apps = static_cast<std::int64_t>(appsX_) * appsY_;
  const std::int64_t outputs = filterCount * apps;  // M
  const std::int64_t depth = channels * g.kernelHeight * g.kernelWidth;  // K
  const std::int64_t rowsPerBlock = (gridHeight + blocksY_ - 1) / blocksY_;
  const std::int64_t colsPerBlock = (gridWidth + blocksX_ - 1) / blocksX_;
  const std::int64_t chunk = std::min<std::int64_t>(rowsPerBlock * colsPerBlock, kDefaultConvChunk);
  const std::int64_t depthBlock = internal::LocalDepthBlock(depth);
  const std::int64_t rowBlock =
      internal::RoundUp4(std::min<std::int64_t>(internal::kLocalRowBudget / std::max<std::int64_t>(depthBlock, 1),
                                                outputs));
  const std::int64_t paddedWidth = width + 2 * g.padX;
  const std::int64_t rowLength = paddedWidth * channels;

  const BlockBuffer<float> result(
      storage.Allocate<float>(static_cast<std::size_t>(colsPerBlock * outputs * rowsPerBlock), 4));
  const BlockBuffer<float> interleaved(storage.Allocate<float>(static_cast<std::size_t>(channels * height * width), 4));
  const BlockBuffer<float> padded(
      storage.Allocate<float>(static_cast<std::size_t>((height + 2 * g.padY) * paddedWidth * channels), 4));
  const BlockBuffer<float> patches(storage.Allocate<float>(static_cast<std::size_t>(depth * chunk), 4));
  const BlockBuffer<float> panelBlock(storage.Allocate<float>(static_cast<std::size_t>(depthBlock * 48 + 64), 4));
  float* panel = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(panelBlock.data) + 31) & ~std::uintptr_t{31});

  const float* in = input->data<float>();
  const std::int64_t plane = height * width;
  if (channels == 1) {
    if (plane > 0) std::memcpy(interleaved.data, in, static_cast<std::size_t>(plane) * sizeof(float));
  } else if (plane > 0) {
    // Only read: nothing is copied back.
    const int rc = transposeMatrix<float>(const_cast<float*>(in), interleaved.data, static_cast<int>(channels),
                                          static_cast<int>(plane), sizeof(float), false);
    if (rc < 0) return rc;
  }
  const float* image = interleaved.data;
  if (g.padX != 0 || g.padY != 0) {
    PadInterleavedImage<float>(interleaved.data, padded.data, height, width, channels, g.padX, g.padY, g.bordersX,
                               g.bordersY, 0.0f);
    image = padded.data;
  }

  float* out = output->data<float>();
  const std::int64_t outPlane = outHeight * outWidth;
  const std::int64_t segment = g.kernelWidth * channels;
  const std::int64_t shortRows = blocksY_ * rowsPerBlock - gridHeight;
  const std::int64_t shortCols = blocksX_ * colsPerBlock - gridWidth;
  for (std::int64_t by = 0; by < blocksY_; ++by) {
    const std::int64_t rows = by < shortRows ? rowsPerBlock - 1 : rowsPerBlock;
    const std::int64_t top = by * rowsPerBlock - std::min(by, shortRows);
    for (std::int64_t bx = 0; bx < blocksX_; ++bx) {
      const std::int64_t cols = bx < shortCols ? colsPerBlock - 1 : colsPerBlock;
      const std::int64_t left = bx * colsPerBlock - std::min(bx, shortCols);
      const std::int64_t positions = rows * cols;
      if (positions <= 0) continue;
      const std::size_t block = static_cast<std::size_t>(by * blocksX_ + bx);
      const float* weights = weightBlocks_[block].data;
      const float* biases = biasBlocks_[block].data;
      for (std::int64_t p0 = 0; p0 < positions; p0 += chunk) {
        const std::int64_t n = std::min(chunk, positions - p0);
        for (std::int64_t p = 0; p < n; ++p) {
          const std::int64_t gy = top + (p0 + p) / cols, gx = left + (p0 + p) % cols;
          const float* from = image + gy * g.strideY * rowLength + gx * g.strideX * channels;
          float* to = patches.data + p * depth;
          for (std::int64_t ky = 0; ky < g.kernelHeight; ++ky)
            std::memcpy(to + ky * segment, from + ky * rowLength, static_cast<std::size_t>(segment) * sizeof(float));
        }
        for (std::int64_t o = 0; o < outputs; ++o)
          std::fill_n(result.data + o * positions + p0, n, biases != nullptr ? biases[o] : 0.0f);
        for (std::int64_t k0 = 0; k0 < depth; k0 += depthBlock) {
          const std::int64_t kb = std::min(depthBlock, depth - k0);
          for (std::int64_t m0 = 0; m0 < outputs; m0 += rowBlock)
            internal::AccumulateLocalBlock(weights, outputs, depth, k0, kb, m0, std::min(rowBlock, outputs - m0),
                                           patches.data, n, panel, result.data + p0, positions);
        }
      }
      // The block's result into the output: output row o of position (rr, cc)
      // is filter o / apps at sub-pixel ((o / appsX) mod appsY, o mod appsX).
      for (std::int64_t o = 0; o < outputs; ++o) {
        const std::int64_t f = o / apps, sy = (o / appsX_) % appsY_, sx = o % appsX_;
        const float* from = result.data + o * positions;
        float* to = out + f * outPlane;
        for (std::int64_t rr = 0; rr < rows; ++rr)
          for (std::int64_t cc = 0; cc < cols; ++cc)
            to[((top + rr) * appsY_ + sy) * outWidth + (left + cc) * appsX_ + sx] = from[rr * cols + cc];
      }
    }
  }
  return 0;
}

template int LocalLayer<DataType::Real32, DataType::Real32>::infer_fprop_(TensorMap&, BlockStorage&,
                                                                          PropagationInfo&) const;

}  // namespace nnalgebra
