#pragma once
// The base of layers with trainable parameters: the weights and biases
// records, the keys of initialisation and training, the warm-up settings, and
// the quantisation scales and zero points settled when the weights load.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nn/graph/abstract_layer.h"
#include "nn/tensor/weights.h"

namespace nnalgebra {

class AbstractWeightLayer : public AbstractLayer {
 public:
  // After the common keys: "with_bias" (true), "warmup" (checked; a failed
  // check prints its "Configuration error: ..." line to standard error and
  // fails at "AbstractWeightLayer"), "to_train" (1), "initW", "initB" (1.0),
  // "initWConst", "initBConst" (optional).
  AbstractWeightLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~AbstractWeightLayer() override;

  void resetGradients() override;
  // Looks the layer's entry up by name; "map::at" when it has none.
  void checkRuntimeInfo(PropagationInfo& info) const override;
  bool hasWeights() const override { return true; }
  // Fills both records from the weights file and the description, converting
  // float parameters to the layer's input data type. A file that does not
  // parse, an entry whose counts disagree with its data, and a missing
  // "weights" or "biases" entry are errors naming the file and the entry.
  void loadWeights(const qz::yajl::Node& description, const qz::arch::FilePath& weightsFile,
                   bool inferenceOnly) override;
  // The common keys, "to_train", the optimizer keys, "with_bias" (only when
  // false) and "warmup"; the records go into the weights file, replacing
  // entries of the same names (written to a temporary file and renamed).
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

  // One training step of both records (biases first); nothing with "to_train"
  // 0 or for type "fgsm".
  virtual void updateWeights(PropagationInfo& info);
  // Fresh parameters for training, with shapes by the layer's type from its
  // input and output shapes in the context ("sbn", "layernorm", "rnorm",
  // "extra_token", "position_encode" weights; those and "bias", "embedding",
  // "fgsm" biases; "stylebank" and "iir" have none), filled with
  // "initWConst"/"initBConst" or from the context's distribution ("normal",
  // "uniform") scaled by "initW". Other types fail with "layer <type> make
  // weights is not implemented" (... "make biases ...").
  virtual void makeWeights(PropagationInfo& info, const qz::yajl::Node& description);
  virtual void makeBiases(PropagationInfo& info, const qz::yajl::Node& description);
  virtual void makeParams(PropagationInfo& info, const qz::yajl::Node& description);

  const std::shared_ptr<Weights>& getWeightsRecord() const { return weightsRecord; }
  const std::shared_ptr<Weights>& getBiasesRecord() const { return biasesRecord; }
  float getWeightsScale() const { return weightsScale; }
  float getBiasesScale() const { return biasesScale; }
  std::int32_t getWeightsZeroPoint() const { return weightsZeroPoint; }
  std::int32_t getBiasesZeroPoint() const { return biasesZeroPoint; }
  std::int32_t getWeightBins() const { return weightBins; }

 protected:
  bool withBias = true;
  std::int32_t toTrain = 1;
  float initW = 1.0f;
  float initB = 1.0f;
  bool hasInitWConst = false;
  bool hasInitBConst = false;
  float initWConst = 0.0f;
  float initBConst = 0.0f;
  std::shared_ptr<Weights> weightsRecord;
  std::shared_ptr<Weights> biasesRecord;
  std::array<float, 2> warmupOutputRange{0.0f, 0.0f};
  float warmupPart = 0.0f;
  bool hasWarmup = false;
  std::array<float, 2> warmupOutputMean{0.0f, 0.0f};
  std::int32_t weightBins = 0;
  float weightsScale = 0.0f;
  float biasesScale = 0.0f;
  std::int32_t weightsZeroPoint = 0;
  std::int32_t biasesZeroPoint = 0;
};

}  // namespace nnalgebra
