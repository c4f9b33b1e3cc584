#pragma once
// The concatenation layer ("concat"): its inputs side by side along the width
// ("joinX"), the height ("joinY") or the channels ("joinC") of "joinType"
// (required). Every input must agree with the output in the other two
// extents and the batch count. Instances:
//   Real32      copies lines;
//   LinQuantU8  copies bytes when all inputs share one quantisation (scales
//               and zero points within 1e-6); otherwise, for one batch item,
//               requantises every input into the common range of all of
//               them;
//   LinQuantS5  copies bytes when all inputs share one quantisation, refuses
//               anything else;
//   LinQuantI32 refuses every step.
// There is no training step through the layer.

#include <string>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

template <DataType T>
class ConcatLayer final : public AbstractLayer {
 public:
  ConcatLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~ConcatLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  // The joined extent is the sum of the inputs', the others the last
  // input's; extents an input has not got yet (0) are taken as the largest of
  // the inputs'. Another join type gives {0, 0, 0, N}.
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  std::size_t calcRequiredMemory_(TensorShape, const ParallelParams&) const override { return 0; }
  bool isQuantized() const override { return T != DataType::Real32; }
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

 private:
  // The offsets of each input in the output; fails at "infer_fprop_" for an
  // unknown join type or inputs that do not fit.
  std::vector<TensorShape> placements(const TensorMap& tensors, const IMatrix2& output) const;

  std::string joinType;
};

void RegisterConcatLayers();

}  // namespace nnalgebra
