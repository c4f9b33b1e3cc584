#pragma once
// Layers that combine the outputs of earlier layers without weights:
//   "sum"          element-wise sum of its inputs (float);
//   "mult"         element-wise product of its inputs (float);
//   "extendbatch"  its inputs one after the other along the batch (any data
//                  type, all alike).
// The output of "sum" and "mult" takes the largest channel count, height and
// width of its inputs (and the last input's batch count); an input may be
// smaller where it is spread (compareSize): an input {C, H, W} of the
// output's extents is taken as it is (4), {C, 1, 1} is spread over all
// positions (3), {C, 1, W} over the rows (1), {1, H, W} over the channels
// (0). An input {C, H, 1} spread over the columns alone is refused
// ("get_sum_" / "get_product_" followed by the layer's name); any other pair
// fails at "compareSize". Backward steps add each input's share to its
// gradient.

#include <cstdint>
#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

// The broadcast code of an input shape a against the output shape b (batch
// counts not compared): 4, 3, 2, 1 or 0 as above; other pairs fail at
// "compareSize".
int compareSize(const TensorShape& a, const TensorShape& b);

class SumLayer final : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  ~SumLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
};

class MultLayer final : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  ~MultLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
};

class ExtendBatchLayer final : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  ~ExtendBatchLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // The sum of the inputs' batch counts.
  std::int32_t getBatchSize(const TensorMap& tensors, const PropagationInfo& info) const override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
};

void RegisterCombineLayers();

}  // namespace nnalgebra
