#pragma once
// Fresh parameters of a weight layer that starts training without a weights
// file: a float tensor filled with a constant or from a random distribution,
// wrapped with zero optimizer state in the training form of a Weights record.

#include <cstdint>
#include <memory>
#include <string>

#include "common/json_node.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/weights.h"

namespace nnalgebra::internal {

// A float tensor of (rows, 1, 1, cols), unfilled.
std::unique_ptr<CPUMatrixFloat> ParameterTensor(std::uint64_t rows, std::uint64_t cols);

// float(scale / sqrt(count)), both in double precision.
float ScaledSpread(float scale, std::uint64_t count);

// The fill of weights from a distribution: "normal" standard normal values
// times spread, "uniform" values in [-spread, spread); any other name fails
// at "makeWeights".
void FillWeights(CPUMatrixFloat& tensor, const std::string& distribution, float spread);

// The fill of biases: "normal" zeros, "uniform" values in [-spread, spread);
// any other name fails at "makeBiases" with "Unknown init_weights_distribution".
void FillBiases(CPUMatrixFloat& tensor, const std::string& distribution, float spread);

// The training record of value with zero increment and moments, its optimizer
// keys read from the description in the order epsKey, "wc", momKey, "beta1",
// "beta2", "optimizer".
std::shared_ptr<Weights> TrainingRecord(std::unique_ptr<CPUMatrixFloat> value, const qz::yajl::Node& description,
                                        const char* epsKey, const char* momKey);

}  // namespace nnalgebra::internal
