// Loading a weight layer's parameters: the weights file's "weights" and
// "biases" entries, their quantisation keys from the description, and the
// conversion of float parameters to the layer's input data type.

#include <memory>
#include <stdexcept>
#include <string>

#include "nn/graph/abstract_weight_layer.h"
#include "nn/graph/weights_file.h"
#include "nn/proto/matrix_vector.pb.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

using Tensor = std::unique_ptr<IMatrix2>;

bool IsQuantized(const IMatrix2& t) {
  return t.dataType() == DataType::LinQuantU8 || t.dataType() == DataType::LinQuantS5;
}

// The first entry of that name as a tensor, or null. An entry whose counts
// disagree with its data is an error that names the layer and the file.
Tensor FindEntry(const pb::MatrixVector& message, const std::string& entry, const std::string& layer,
                 const qz::arch::FilePath& file) {
  try {
    return Tensor(IMatrix2::loadFromMatrixVector(message, entry));
  } catch (const std::exception& error) {
    throw std::runtime_error("Layer " + layer + ": weights file " + file.GetPath() + ": " + error.what());
  }
}

// A layer is never built without one of its parameter tensors.
Tensor RequireEntry(const pb::MatrixVector& message, const std::string& entry, const std::string& layer,
                    const qz::arch::FilePath& file) {
  Tensor t = FindEntry(message, entry, layer, file);
  if (!t) throw std::runtime_error("Layer " + layer + ": weights file " + file.GetPath() + " has no \"" + entry + "\" entry");
  return t;
}

// A float state tensor of the training form, or none.
Tensor OptionalFloat(const pb::MatrixVector& message, const std::string& entry, const std::string& layer,
                     const qz::arch::FilePath& file) {
  Tensor t = FindEntry(message, entry, layer, file);
  if (t && t->dataType() != DataType::Real32) t.reset();
  return t;
}

// A tensor without elements has no records to set.
void SetU8Records(IMatrix2& t, float scale, std::int32_t offset) {
  auto& q = dynamic_cast<CPUMatrixLinquant8&>(t);
  if (q.records() == nullptr) return;
  for (std::uint64_t i = 0; i < t.batchSize(); ++i) {
    q.records()[i].scale = scale;
    q.records()[i].zero_point = static_cast<std::uint8_t>(offset);
  }
}

void SetS5Records(IMatrix2& t, float scale, std::int32_t offset, std::int32_t bins) {
  auto& q = dynamic_cast<CPUMatrixLinquantS5&>(t);
  if (q.records() == nullptr) return;
  for (std::uint64_t i = 0; i < t.batchSize(); ++i) {
    q.records()[i].scale = scale;
    q.records()[i].zero_point = static_cast<std::int8_t>(offset);
    q.records()[i].levels = static_cast<std::uint8_t>(bins);
  }
}

// Settles the record of an entry stored quantised: its scale and offset (and,
// for LinQuantS5, its level count) are keys of the description.
void SettleStored(IMatrix2& t, const qz::yajl::Node& description, const std::string& prefix, float& scale,
                  std::int32_t& offset, std::int32_t& bins) {
  if (!IsQuantized(t)) return;
  scale = description.MaybeChild(prefix + "_linear_quantized_scale").AsFloat();
  offset = description.MaybeChild(prefix + "_linear_quantized_offset").AsInt();
  if (t.dataType() == DataType::LinQuantU8) {
    SetU8Records(t, scale, offset);
  } else {
    bins = description.MaybeChild("weight_bins").AsInt();
    SetS5Records(t, scale, offset, bins);
  }
}

// A float tensor in the layer's input data type; scaleKey names the
// description's scale of LinQuantS5 parameters.
Tensor ConvertToInput(Tensor t, DataType input, const qz::yajl::Node& description, const char* scaleKey,
                      float& scale, std::int32_t& offset, std::int32_t& bins) {
  // Only float parameters are converted; a quantised entry of another type
  // stays as it is and the type check names it.
  if (t->dataType() == input || t->dataType() != DataType::Real32) return t;
  NNAssert(input == DataType::LinQuantU8 || input == DataType::LinQuantS5, "loadWeights");
  Tensor converted(IMatrix::create(false, input));
  converted->resize(t->shape());
  if (input == DataType::LinQuantU8) {
    const float unused[2] = {0.0f, 0.0f};
    converted->calculateQuantParams<DataType::Real32, DataType::LinQuantU8>(*t, true, unused, 255);
    converted->convertMatrix<DataType::Real32, DataType::LinQuantU8>(*t, true);
    const LinQuantU8Params& record = converted->linquant8Records()[0];
    scale = record.scale;
    offset = record.zero_point;
  } else {
    scale = description.MaybeChild(scaleKey).AsFloat();
    offset = 0;
    bins = description.MaybeChild("weight_bins").AsInt();
    SetS5Records(*converted, scale, 0, bins);
    converted->convertMatrix<DataType::Real32, DataType::LinQuantS5>(*t, true);
  }
  return converted;
}

}  // namespace

void AbstractWeightLayer::loadWeights(const qz::yajl::Node& description, const qz::arch::FilePath& weightsFile,
                                      bool inferenceOnly) {
  Tensor weights;
  Tensor biases;
  Tensor weightsInc, weightsGradM, weightsGradV, biasesInc, biasesGradM, biasesGradV;
  if (weightsFile.GetPath().empty()) {
    weights = std::make_unique<CPUMatrixFloat>();
    biases = std::make_unique<CPUMatrixFloat>();
    weightsInc = std::make_unique<CPUMatrixFloat>();
    weightsGradM = std::make_unique<CPUMatrixFloat>();
    weightsGradV = std::make_unique<CPUMatrixFloat>();
    biasesInc = std::make_unique<CPUMatrixFloat>();
    biasesGradM = std::make_unique<CPUMatrixFloat>();
    biasesGradV = std::make_unique<CPUMatrixFloat>();
  } else {
    pb::MatrixVector message;
    readMessageFile(weightsFile, message);
    weights = RequireEntry(message, "weights", name, weightsFile);
    biases = RequireEntry(message, "biases", name, weightsFile);
    if (inferenceOnly) {
      SettleStored(*weights, description, "weights", weightsScale, weightsZeroPoint, weightBins);
      SettleStored(*biases, description, "biases", biasesScale, biasesZeroPoint, weightBins);
      weights = ConvertToInput(std::move(weights), dtSrc, description, "weight_scale", weightsScale,
                               weightsZeroPoint, weightBins);
      biases = ConvertToInput(std::move(biases), dtSrc, description, "bias_scale", biasesScale, biasesZeroPoint,
                              weightBins);
      NNAssertMsg(weights->dataType() == dtSrc, "loadWeights",
                  "Weight and input type does not match for layer: " + name);
      NNAssertMsg(biases->dataType() == dtSrc, "loadWeights", "Bias and input type does not match for layer: " + name);
    } else {
      weightsInc = OptionalFloat(message, "weightsInc", name, weightsFile);
      weightsGradM = OptionalFloat(message, "weightsGradM", name, weightsFile);
      weightsGradV = OptionalFloat(message, "weightsGradV", name, weightsFile);
      biasesInc = OptionalFloat(message, "biasesInc", name, weightsFile);
      biasesGradM = OptionalFloat(message, "biasesGradM", name, weightsFile);
      biasesGradV = OptionalFloat(message, "biasesGradV", name, weightsFile);
    }
  }

  if (inferenceOnly) {
    const bool wq = IsQuantized(*weights);
    const bool bq = IsQuantized(*biases);
    auto w = std::make_shared<Weights>(weights.release(), wq, weightsZeroPoint, weightsScale);
    auto b = std::make_shared<Weights>(biases.release(), bq, biasesZeroPoint, biasesScale);
    weightsRecord = std::move(w);
    biasesRecord = std::move(b);
    return;
  }
  const auto key = [&](const char* k) { return description.MaybeChild(k); };
  const float epsW = key("epsW").AsFloat();
  const float wc = key("wc").AsFloat();
  const float momW = key("momW").AsFloat();
  const float beta1 = key("beta1").AsFloat();
  const float beta2 = key("beta2").AsFloat();
  const std::string optimizer = key("optimizer").AsString();
  auto w = std::make_shared<Weights>(weights.release(), weightsInc.release(), weightsGradM.release(),
                                     weightsGradV.release(), optimizer, epsW, wc, momW, beta1, beta2);
  const float epsB = key("epsB").AsFloat();
  const float momB = key("momB").AsFloat();
  auto b = std::make_shared<Weights>(biases.release(), biasesInc.release(), biasesGradM.release(),
                                     biasesGradV.release(), optimizer, epsB, wc, momB, beta1, beta2);
  weightsRecord = std::move(w);
  biasesRecord = std::move(b);
}

}  // namespace nnalgebra
