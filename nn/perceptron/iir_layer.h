#pragma once
// Recursive (IIR) filters along every row or column of the input planes:
// output plane o at scan step s = FF - FB, FF the feed-forward sum over taps t
// (up to max(Kx, Ky) of them) and the group's input channels j of
// b(j, t, o) x in(j, s - t), FB the feedback sum over taps m of
// a(m, o) x out(o, s - lag - m); taps before the line's start are left out.
// Directions: "LR", "RL", "TB", and any other text bottom to top. The
// layer keeps its shape; only the float layer computes.

#include <cstdint>
#include <string>
#include <vector>

#include "nn/perceptron/abstract_layer.h"

namespace Perceptron {

class IirLayerBase : public AbstractLayer {
 public:
  using AbstractLayer::AbstractLayer;
  // Needs the name, channels, filters_per_group, direction,
  // feedback_offset, groups, filter_size, feedback_size, both table sizes
  // and the input size (-1 when one is absent). Refused with -1 as well: a
  // group, filter count, lag or kernel side below 1, channels that the groups
  // do not divide, a filter count other than the channel count, a table size
  // beyond its list, or a table too short for the taps it must serve.
  int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context, int layer_index,
           bool sequential_inputs) override;
  // -3: not configurable from a record.
  int Configure(const LayerParameters& params) override;
  void ComputeOutputShape(AdditionalInfo& info) const override;
  void FillInfo(AdditionalInfo& info) const override;
  int GetType() const override;

  std::int32_t filters_per_group = 0;
  std::int32_t groups = 0;
  std::int32_t feedback_lag = 0;
  bool horizontal = false;
  std::string direction;
  std::int32_t feedforward_x = 0, feedforward_y = 0;
  std::int32_t feedback_x = 0, feedback_y = 0;
  // b(j, t, o) at j x Kx x Ky x A + t x step + o, step A (rows) or Kx x A
  // (columns); a(m, o) at m x step + o, step A or Kx_a x A.
  std::vector<float> feedforward;
  std::vector<float> feedback;
};

template <typename T>
class LayerIIR final : public IirLayerBase {
 public:
  LayerIIR() : IirLayerBase(kElementBytes<T>, kElementBytes<T>) {}
  // Float: -1 for a missing pointer or an input shape other than the
  // layer's (the output untouched); quantised layers: -3.
  int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
            float softmax_scale) const override;
};

extern template class LayerIIR<float>;
extern template class LayerIIR<linquant8>;
extern template class LayerIIR<linquant32>;

}  // namespace Perceptron
