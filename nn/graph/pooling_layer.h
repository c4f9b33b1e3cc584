#pragma once
// The pooling layer ("pool"): every channel plane of its one input reduced by
// a sliding window ("max", "min", "avg", "sum"; "med" is a name without a
// computation, whose step fails), with the window, stride and padding of the
// description's "fparams" ("f" required; absent "p" and "s" mean no padding
// and stride 1). Instances for Real32, LinQuantU8 and LinQuantI32; the
// quantised ones keep the input's quantisation.
//
// Output extent per axis: (extent + stride + 2*pad - window) / stride, the
// window being the whole extent on an axis with "fullImageX"/"fullImageY",
// and the channel count "n" * "g". Window rows are the standard ones; along a
// row the first window covers columns [0, window - pad) and window k >= 1
// starts at (window - pad) + (k - 1)*stride, the last one cut at the row's end
// (so with window = stride the windows are the standard ones). Windows are
// clipped at the edges and an average counts only the values inside.
//
// The first "in_c" planes are pooled ("in_c" absent: all the input's); the
// other output planes are zero. Quantised sums and averages accumulate in
// integers wide enough for any window; LinQuantU8 sums saturate at 255,
// averages round half away from zero with the window's full width in the
// rounding term. Tensors must hold one batch item.
//
// Refused descriptions: a stride or window below 1, a negative padding, a
// vertical padding not below the window, "in_c" above the input's channels or
// the output's channel count.

#include <cstdint>
#include <string>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

enum PoolType : std::int32_t { kPoolMax = 0, kPoolMin = 1, kPoolAvg = 2, kPoolMed = 3, kPoolSum = 4 };

template <DataType T>
class PoolingLayer final : public AbstractLayer, public AbstractConvLikeLayer {
 public:
  // An unknown "pool" fails at "PoolingLayer" with "Poolinglayer:
  // unrecognized pool type: <value>".
  PoolingLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~PoolingLayer() override;

  int train_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  int infer_fprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) const override;
  int bprop_(TensorMap& tensors, BlockStorage& storage, PropagationInfo& info) override;
  void calcOutputDims_(RuntimeInfo& entry, std::shared_ptr<TensorShape>& output,
                       PropagationInfo& info) const override;
  // One input row of accumulators.
  std::size_t calcRequiredMemory_(TensorShape input, const ParallelParams& parallel) const override;
  bool isQuantized() const override { return T != DataType::Real32; }
  // The common keys, "fparams", "bordersX", "bordersY", then "pool".
  void emitLayerParams(qz::yajl::Emitter& emitter, const EmitSettings& settings,
                       const qz::arch::FilePath& weightsFile) const override;

  std::int32_t getPoolType() const { return poolType; }

 private:
  std::int32_t poolType = kPoolMax;
};

void RegisterPoolingLayers();

}  // namespace nnalgebra
