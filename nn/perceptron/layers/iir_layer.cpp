#include "nn/perceptron/iir_layer.h"

#include <algorithm>

#include "nn/perceptron/internal/layer_common.h"

namespace Perceptron {

namespace {

// The first x * y values of a list, or false when the list holds fewer or a
// side is below 1.
bool CopyTable(const google::protobuf::RepeatedField<float>& list, std::int64_t x, std::int64_t y,
               std::vector<float>& table) {
  if (x < 1 || y < 1 || x * y > list.size()) return false;
  table.assign(list.begin(), list.begin() + x * y);
  return true;
}

}  // namespace

int IirLayerBase::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&, int layer_index,
                       bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  if (!message.has_channels() || !message.has_filters_per_group() || !message.has_direction() ||
      !message.has_feedback_offset() || !message.has_groups() || !message.has_filter_size() ||
      !message.has_feedback_size() || !message.has_weights_size_xy() || !message.has_feedback_weights_size_xy() ||
      !message.has_input_size()) {
    return -1;
  }
  input_channels = output_channels = message.channels();
  filters_per_group = message.filters_per_group();
  direction = message.direction();
  feedback_lag = message.feedback_offset();
  groups = message.groups();
  feedforward_x = message.filter_size().x();
  feedforward_y = message.filter_size().y();
  feedback_x = message.feedback_size().x();
  feedback_y = message.feedback_size().y();
  input_width = output_width = message.input_size().x();
  input_height = output_height = message.input_size().y();
  internal::LoadRange(*this, message);
  horizontal = direction == "LR" || direction == "RL";
  // The filter walks these counts: each must be usable before any table is
  // indexed by them.
  if (groups < 1 || filters_per_group < 1 || feedback_lag < 1 || input_channels < 1 ||
      input_channels % groups != 0 || std::int64_t{filters_per_group} * groups != input_channels ||
      feedforward_x < 1 || feedforward_y < 1 || feedback_x < 1 || feedback_y < 1 || input_width < 0 ||
      input_height < 0) {
    return -1;
  }
  if (!CopyTable(message.weights(), message.weights_size_xy().x(), message.weights_size_xy().y(), feedforward) ||
      !CopyTable(message.feedback_weights(), message.feedback_weights_size_xy().x(),
                 message.feedback_weights_size_xy().y(), feedback)) {
    return -1;
  }
  const std::int64_t a = input_channels;
  const std::int64_t cg = input_channels / groups;
  const std::int64_t taps_b = std::max(feedforward_x, feedforward_y);
  const std::int64_t taps_a = std::max(feedback_x, feedback_y);
  const std::int64_t step_b = horizontal ? a : std::int64_t{feedforward_x} * a;
  const std::int64_t step_a = horizontal ? a : std::int64_t{feedback_x} * a;
  const std::int64_t forward_needed =
      (cg - 1) * feedforward_x * feedforward_y * a + (taps_b - 1) * step_b + a;
  const std::int64_t feedback_needed = (taps_a - 1) * step_a + a;
  if (static_cast<std::int64_t>(feedforward.size()) < forward_needed ||
      static_cast<std::int64_t>(feedback.size()) < feedback_needed) {
    return -1;
  }
  return 0;
}

int IirLayerBase::Configure(const LayerParameters&) { return -3; }

void IirLayerBase::ComputeOutputShape(AdditionalInfo& info) const { internal::KeepShape(info); }

void IirLayerBase::FillInfo(AdditionalInfo& info) const {
  internal::FillNonSpatialInfo(*this, info);
  info.kernel_width = feedforward_x;
  info.kernel_height = feedforward_y;
}

int IirLayerBase::GetType() const { return MRLT_IIR; }

template <typename T>
int LayerIIR<T>::Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info, float) const {
  if constexpr (!std::is_same_v<T, float>) {
    return -3;
  } else {
    if (in == nullptr || out == nullptr || info == nullptr) return -1;
    // The filter walks the layer's own shape: another one would overrun.
    if (info->input_width != input_width || info->input_height != input_height ||
        info->input_channels != input_channels || feedforward.empty() || feedback.empty()) {
      return -1;
    }
    internal::KeepShape(*info);
    const auto* src = static_cast<const float*>(in);
    auto* dst = static_cast<float*>(out);
    const std::int64_t w = input_width, h = input_height, a = input_channels;
    const std::int64_t cg = input_channels / groups;
    const std::int64_t taps_b = std::max(feedforward_x, feedforward_y);
    const std::int64_t taps_a = std::max(feedback_x, feedback_y);
    const std::int64_t step_b = horizontal ? a : std::int64_t{feedforward_x} * a;
    const std::int64_t step_a = horizontal ? a : std::int64_t{feedback_x} * a;
    const std::int64_t channel_b = std::int64_t{feedforward_x} * feedforward_y * a;
    const std::int64_t lines = horizontal ? h : w;
    const std::int64_t length = horizontal ? w : h;
    const bool reversed = !(direction == "LR" || direction == "TB");
    // Element offset of position p of line l within a plane.
    auto at = [&](std::int64_t line, std::int64_t p) { return horizontal ? line * w + p : p * w + line; };
    auto position = [&](std::int64_t s) { return reversed ? length - 1 - s : s; };
    for (std::int64_t o = 0; o < a; ++o) {
      const std::int64_t g = o / filters_per_group;
      const float* group_planes = src + g * cg * w * h;
      float* plane = dst + o * w * h;
      for (std::int64_t line = 0; line < lines; ++line) {
        for (std::int64_t s = 0; s < length; ++s) {
          float ff = 0.0f;
          for (std::int64_t t = 0; t <= std::min(taps_b - 1, s); ++t) {
            const std::int64_t offset = at(line, position(s - t));
            for (std::int64_t j = 0; j < cg; ++j) {
              ff += feedforward[static_cast<std::size_t>(j * channel_b + t * step_b + o)] *
                    group_planes[j * w * h + offset];
            }
          }
          float fb = 0.0f;
          for (std::int64_t m = 0; m <= std::min(taps_a - 1, s - feedback_lag); ++m) {
            fb += feedback[static_cast<std::size_t>(m * step_a + o)] * plane[at(line, position(s - feedback_lag - m))];
          }
          plane[at(line, position(s))] = ff - fb;
        }
      }
    }
    return 0;
  }
}

template class LayerIIR<float>;
template class LayerIIR<linquant8>;
template class LayerIIR<linquant32>;

}  // namespace Perceptron
