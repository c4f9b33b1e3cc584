// The preparation of a loaded convolution layer: each filter's weights in
// patch order, one multiplier per group holding its group's filters (and, for
// byte outputs, the output quantisation), and the biases in the
// accumulator's units.

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/conv_layer.h"
#include "nn/graph/internal/conv_multiplier.h"
#include "nn/graph/internal/conv_window.h"
#include "nn/tensor/cpu_matrix_linquant.h"
#include "nn/tensor/nn_assert.h"
#include "piximg/result_codes.h"

namespace nnalgebra {

namespace {

bool FinitePositive(float v) { return std::isfinite(v) && v > 0.0f; }

[[noreturn]] void RefuseQuantization(const std::string& layer, const std::string& what) {
  throw std::runtime_error("Layer \"" + layer + "\": " + what);
}

std::string Text(float v) { return std::to_string(v); }

}  // namespace

template <DataType Tin, DataType Tout>
void ConvLayer<Tin, Tout>::inference_() {
  NNAssert(inChannels != -1, "inference_");
  if constexpr (Tin == DataType::LinQuantU8) {
    // The integer biases of every pass divide by these.
    if (!FinitePositive(weightsScale))
      RefuseQuantization(name, "the weights' quantisation scale " + Text(weightsScale) + " is not a positive number");
    if (!FinitePositive(biasesScale))
      RefuseQuantization(name, "the biases' quantisation scale " + Text(biasesScale) + " is not a positive number");
  }
  const int rc = prepareWeights_();
  if (rc < 0)
    throw std::runtime_error(
        piximg::FormatFailedCall("prepareWeights_()", __PRETTY_FUNCTION__, __LINE__, MinResultToString(rc)));
  const MultiplicationParameters parameters =
      multipliers_.front()->GetDefaultParameters(filterCount / groups, patchLength());
  multiplierScratch_ = static_cast<std::int64_t>(multipliers_.front()->GetScratchSize(parameters));
  weightsRecord.reset();
  biasesRecord.reset();
}

template <DataType Tin, DataType Tout>
int ConvLayer<Tin, Tout>::prepareWeights_() {
  using Element = typename Multiplier::InElement;
  if constexpr (Tin == DataType::LinQuantU8 && Tout == DataType::LinQuantS5) {
    if (outputBins < 3) return -1;
  }
  if constexpr (Tin == DataType::LinQuantS5) {
    if (inputBins_ < 3) return -1;
  }
  const int level = DetectSimdLevel();
  if (!weightsRecord || !weightsRecord->value || !biasesRecord || !biasesRecord->value) return -1;
  const IMatrix2& weights = *weightsRecord->value;
  const IMatrix2& biases = *biasesRecord->value;
  NNAssertMsg(!weightsRecord->onDevice && weights.device() == 0, "NewLoadWeightsNNT",
              "NewLoadWeightsNNT: weight matrix is located on wrong device!");
  if (weights.dataType() != Tin || biases.dataType() != Tin || !weights.isContiguous() || !biases.isContiguous())
    return -1;
  const std::int64_t cpg = inChannels / groups;
  const std::int64_t kernel = static_cast<std::int64_t>(filterSize[0]) * filterSize[1];
  const std::int64_t depth = patchLength();
  const std::int64_t filtersPerGroup = filterCount / groups;
  const std::uint64_t rows = weights.sampleSize();
  const std::uint64_t cols = weights.batchSize();
  if (rows != static_cast<std::uint64_t>(depth) || cols != static_cast<std::uint64_t>(filterCount)) return -6;
  // Every pass reads F biases.
  if (biases.size() != static_cast<std::uint64_t>(filterCount)) return -6;

  std::vector<Accumulator> converted(static_cast<std::size_t>(filterCount));
  if constexpr (Tin == DataType::Real32) {
    std::memcpy(converted.data(), biases.data<float>(), converted.size() * sizeof(float));
  } else if constexpr (Tin == DataType::LinQuantU8) {
    // Widened only: the ratio to the accumulator's units needs the input's
    // scale, which each pass brings.
    for (std::size_t f = 0; f < converted.size(); ++f) converted[f] = biases.data<std::uint8_t>()[f];
  } else {
    // The accumulator's units follow from the input range the description
    // promises, so the biases are settled once.
    const auto& stored = dynamic_cast<const IMatrixLinquantS5&>(biases);
    const LinQuantS5Params& record = stored.records()[0];
    const std::int32_t steps = 2 * ((inputBins_ - 1) / 2);
    const float inputScale = (inputBounds[1] - inputBounds[0]) / static_cast<float>(steps);
    if (!FinitePositive(inputScale))
      RefuseQuantization(name, "\"input_bounds\" [" + Text(inputBounds[0]) + ", " + Text(inputBounds[1]) +
                                   "] give no input scale");
    if (!FinitePositive(weightsScale))
      RefuseQuantization(name, "the weights' quantisation scale " + Text(weightsScale) + " is not a positive number");
    if (!FinitePositive(record.scale))
      RefuseQuantization(name, "the biases' quantisation scale " + Text(record.scale) + " is not a positive number");
    const float quotient = record.scale / (inputScale * weightsScale);
    if (!(quotient < 2147483648.0f))
      RefuseQuantization(name, "the bias ratio " + Text(quotient) + " does not fit 32 bits");
    const auto ratio = static_cast<std::uint32_t>(static_cast<std::int32_t>(quotient));
    for (std::size_t f = 0; f < converted.size(); ++f) {
      const std::uint32_t difference = static_cast<std::uint32_t>(stored.data<std::int8_t>()[f]) -
                                       static_cast<std::uint32_t>(static_cast<std::int32_t>(record.zero_point));
      converted[f] = static_cast<std::int32_t>(difference * ratio);
    }
  }

  // Each filter's values together: column n of the stored matrix becomes
  // row n, in (channel, kernel row, kernel column) order.
  const std::uint64_t stride = weights.rowStride();
  const Element* stored = weights.data<Element>();
  std::vector<Element> filters(static_cast<std::size_t>(rows * cols));
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::uint64_t n = 0; n < cols; ++n) filters[n * rows + r] = stored[r * stride + n];

  const int levels = Tout == DataType::LinQuantU8 ? 255 : (Tin == DataType::LinQuantS5 ? inputBins_ : outputBins);
  std::vector<std::unique_ptr<Multiplier>> made;
  std::vector<Element> group(static_cast<std::size_t>(filtersPerGroup * depth));
  for (std::int64_t j = 0; j < groups; ++j) {
    for (std::int64_t i = 0; i < filtersPerGroup; ++i) {
      Element* from = filters.data() + (j * filtersPerGroup + i) * depth;
      Element* to = group.data() + i * depth;
      // (channel, kernel row, kernel column) becomes the patch order
      // (kernel row, kernel column, channel).
      if (cpg > 1) {
        const int rc = transposeMatrix<Element>(from, to, static_cast<int>(cpg), static_cast<int>(kernel),
                                                sizeof(Element), false);
        if (rc < 0) return rc;
      } else {
        std::memcpy(to, from, static_cast<std::size_t>(depth) * sizeof(Element));
      }
    }
    std::unique_ptr<Multiplier> multiplier = internal::MakeConvMultiplier<Tin, Tout>(level, levels);
    if (!multiplier) return -6;
    const MultiplicationParameters parameters = multiplier->GetDefaultParameters(filtersPerGroup, depth);
    const int rc = multiplier->SetRightMatrix(group.data(), static_cast<std::size_t>(depth), parameters);
    if (rc < 0) return rc;
    made.push_back(std::move(multiplier));
  }
  multipliers_.swap(made);

  const int rc = arena_.Reserve(static_cast<std::size_t>(filterCount) * sizeof(Accumulator), 1, 32);
  if (rc < 0) return rc;
  preparedBias_ = BlockBuffer<Accumulator>(arena_.Allocate<Accumulator>(static_cast<std::size_t>(filterCount), 32));
  std::memcpy(preparedBias_.data, converted.data(), converted.size() * sizeof(Accumulator));
  return 0;
}

#define QZ_CONV_PREPARE(In, Out)                                 \
  template void ConvLayer<DataType::In, DataType::Out>::inference_(); \
  template int ConvLayer<DataType::In, DataType::Out>::prepareWeights_();
QZ_CONV_PAIRS(QZ_CONV_PREPARE)
#undef QZ_CONV_PREPARE

}  // namespace nnalgebra
