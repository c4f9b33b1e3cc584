#pragma once
// Batch normalisation ("sbn") of one float tensor per channel, then a scale
// ("weights", gamma) and a shift ("biases", beta) per channel. Inference
// normalises with the running statistics of the weights file ("running_means"
// and "running_vars", required beside "weights" and "biases"); a layer with
// "track_running_stats" false normalises with the statistics of the input
// itself, changing nothing. Keys: "eps" (1e-5), "mom" (0.1),
// "track_running_stats" (true). A training pass normalises with the batch's
// statistics and moves the running ones towards them by "mom".

#include <cstdint>
#include <memory>
#include <string>

#include "nn/graph/abstract_weight_layer.h"

namespace nnalgebra {

class BatchNormLayer final : public AbstractWeightLayer {
 public:
  BatchNormLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~BatchNormLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  // Fails at "bprop_" after looking its tensors up: there is no backward step.
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  // The weight layer's loading, then the running statistics of the same file;
  // without either: "loadWeights" with "Failed to find running means and
  // running vars matrices for layer: <name>".
  void loadWeights(const qz::yajl::Node& description, const qz::arch::FilePath& weightsFile,
                   bool inferenceOnly) override;
  // The weight layer's keys and file, "track_running_stats" (when false),
  // "mom" and "eps" (when not the defaults), and the running statistics
  // appended to the weights file.
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;
  // Fresh parameters of the channel count the running statistics give:
  // gamma 1, beta 0, running means 0 and variances 1; "makeWeights" /
  // "makeBiases" before any statistics were loaded.
  void makeWeights(PropagationInfo& info, const qz::yajl::Node& description) override;
  void makeBiases(PropagationInfo& info, const qz::yajl::Node& description) override;

  float getEps() const { return eps; }
  float getMomentum() const { return mom; }
  bool getTrackRunningStats() const { return trackRunningStats; }
  const IMatrix2* getRunningMeans() const { return runningMeans.get(); }
  const IMatrix2* getRunningVars() const { return runningVars.get(); }

 private:
  void checkParameters(std::uint64_t channels) const;

  float mom = 0.1f;
  bool trackRunningStats = true;
  std::int32_t channelCount = -1;
  float eps = 1e-5f;
  std::unique_ptr<IMatrix2> runningMeans;
  std::unique_ptr<IMatrix2> runningVars;
};

void RegisterBatchNormLayers();

}  // namespace nnalgebra
