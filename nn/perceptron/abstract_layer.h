#pragma once
// The interface every perceptron layer implements. A network holds its layers
// in application order; each reads one planar buffer (channel by channel, row
// by row) of its input element type and writes one of its output type,
// described by a MinRecogLayerInfo::AdditionalInfo that carries the incoming
// shape and quantisation in and the outgoing ones out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nn/matmul/block_storage.h"
#include "nn/perceptron/element_types.h"
#include "nn/perceptron/recognizer_records.h"

namespace pb {
class Recognizer_NeuralNetworkLayer;
}

namespace Perceptron {

using AdditionalInfo = MinRecogLayerInfo::AdditionalInfo;

// The in-memory description that Configure takes instead of a model message.
// Each kind reads the members it needs; a kind that cannot be configured this
// way refuses every record.
struct LayerParameters {
  std::string name;
  std::vector<std::int32_t> inputs;
  std::int32_t channels = -1;
  std::int32_t groups = -1;  // pooling: -1 means one group per channel
  std::int32_t input_width = -1;
  std::int32_t input_height = -1;
  std::int32_t pad_x = 0;
  std::int32_t pad_y = 0;
  std::int32_t stride_x = 1;
  std::int32_t stride_y = 1;
  std::int32_t window_width = 1;
  std::int32_t window_height = 1;
  // Pooling: "avg", "max", "min" or "sum"; the padding type; windows that
  // span the whole actual input.
  std::string pooling_kind;
  std::int32_t padding_type = PPT_FLOOR;
  bool whole_width = false;
  bool whole_height = false;
  // Neuron: the ActivationKind and its parameters (kept when absent).
  std::int32_t activation = -1;
  std::optional<float> param_a;
  std::optional<float> param_b;
  std::optional<float> param_c;
  // Fully connected: inputs x outputs weights, row-major by output
  // (weight of output o and input i at o * input_count + i), one bias per
  // output; integer_weights truncates each weight toward zero first.
  std::int32_t input_count = 0;
  std::int32_t output_count = 0;
  std::vector<float> weights;
  std::vector<float> biases;
  bool integer_weights = false;
  std::int32_t range_begin = -1;
  std::int32_t range_end = -1;
};

class AbstractLayer {
 public:
  AbstractLayer(int input_element_bytes, int output_element_bytes)
      : input_element_bytes_(input_element_bytes), output_element_bytes_(output_element_bytes) {}
  virtual ~AbstractLayer() = default;
  AbstractLayer(const AbstractLayer&) = delete;
  AbstractLayer& operator=(const AbstractLayer&) = delete;

  // Reads the layer's parameters from its model message; `context` is passed
  // through by the loader and read by no layer; layer_index is the layer's
  // position in the network and sequential_inputs makes it read the layer
  // before it whatever the message's inputs say. 0 or a negative code; the
  // layer is unusable after a failure.
  virtual int Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string& context,
                   int layer_index, bool sequential_inputs) = 0;
  virtual int Configure(const LayerParameters& params) = 0;
  // Runs the layer: `in` holds GetInputSize(*info) elements of the input type,
  // `out` has room for GetOutputBufferSize(*info) bytes and does not overlap
  // `in`. Scratch comes only from `storage`. 0, -1 for a missing pointer, or
  // the kind's code.
  virtual int Apply(const void* in, void* out, BlockStorage& storage, AdditionalInfo* info,
                    float softmax_scale) const = 0;
  // Element counts of the info's input and output shapes; -1 when the product
  // leaves the int32 range.
  virtual int GetInputSize(const AdditionalInfo& info) const;
  virtual int GetOutputSize(const AdditionalInfo& info) const;
  // Computes the output shape into the info, then its bytes; -1 when they
  // cannot be counted.
  virtual std::int64_t GetOutputBufferSize(AdditionalInfo& info) const;
  // Bytes of storage Apply takes for this info.
  virtual std::size_t GetWorkspaceSize(const AdditionalInfo& info) const;
  virtual bool IsInPlace() const;
  virtual void ComputeOutputShape(AdditionalInfo& info) const = 0;
  // Writes the layer's stored description into the info.
  virtual void FillInfo(AdditionalInfo& info) const = 0;
  // The MinRecogLayerType code.
  virtual int GetType() const = 0;

  int GetInputElementBytes() const { return input_element_bytes_; }
  int GetOutputElementBytes() const { return output_element_bytes_; }

  std::int32_t input_width = 0;
  std::int32_t input_height = 0;
  std::int32_t output_width = 0;
  std::int32_t output_height = 0;
  std::int32_t input_channels = 0;
  std::int32_t output_channels = 0;
  std::string name;
  // Layers whose outputs this layer reads (first entry: the main input).
  std::vector<std::int32_t> inputs;
  // Sub-range of the incoming buffer that the layer processes; -1: all.
  std::int32_t range_begin = -1;
  std::int32_t range_end = -1;

 private:
  int input_element_bytes_;
  int output_element_bytes_;
};

// width * height * channels, or -1 when the product leaves the int32 range
// (a negative factor gives the product's sign as the shape rules expect).
int ShapeElements(std::int64_t width, std::int64_t height, std::int64_t channels);

}  // namespace Perceptron
