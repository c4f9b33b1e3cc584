#include <algorithm>

#include "nn/perceptron/layer_factory.h"
#include "nn/perceptron/network.h"

namespace Perceptron {

namespace {

using LayerMessage = pb::Recognizer_NeuralNetworkLayer;

bool IsFilterKind(int kind) { return kind == LK_CONVOLUTION || kind == LK_LOCAL; }

bool DeclaresQuantisedOutput(const LayerMessage& message) {
  const int type = message.output_data_type();
  return message.has_type() && message.has_output_data_type() && (type == LDT_LINQUANT32 || type == LDT_LINQUANT8);
}

void CopyOutputShapeToInputAndOutput(AbstractLayer& to, const AbstractLayer& from) {
  to.input_width = to.output_width = from.output_width;
  to.input_height = to.output_height = from.output_height;
  to.input_channels = to.output_channels = from.output_channels;
}

void CopyInputShapeToInputAndOutput(AbstractLayer& to, const AbstractLayer& from) {
  to.input_width = to.output_width = from.input_width;
  to.input_height = to.output_height = from.input_height;
  to.input_channels = to.output_channels = from.input_channels;
}

}  // namespace

int Network::LoadModel(const pb::Recognizer& model, const std::string& context) {
  layers.clear();
  for (const LayerMessage& message : model.layers()) {
    if (DeclaresQuantisedOutput(message)) sequential_inputs = true;
  }
  int current = LDT_FLOAT;
  auto append = [&](std::unique_ptr<AbstractLayer> layer, const LayerMessage& message) {
    if (layer == nullptr) return -1;
    layers.push_back(std::move(layer));
    return layers.back()->Load(message, context, static_cast<int>(layers.size()) - 1, sequential_inputs);
  };
  for (const LayerMessage& message : model.layers()) {
    if (!message.has_type()) return -1;
    const int kind = message.type();
    const int input_type = message.has_input_data_type() ? static_cast<int>(message.input_data_type()) : LDT_FLOAT;
    if (input_type != current) {
      const int result = append(CreateConvertLayer(current, input_type), message);
      if (result < 0) return result;
    }
    int next = input_type;
    std::unique_ptr<AbstractLayer> layer;
    if (IsFilterKind(kind)) {
      if (!message.has_output_data_type()) return -1;
      next = message.output_data_type();
      layer = CreateFilterLayer(kind, input_type, next);
    } else {
      layer = CreateLayer(kind, input_type);
    }
    const int result = append(std::move(layer), message);
    if (result < 0) return result;
    current = next;
  }
  if (current != LDT_FLOAT && !model.layers().empty()) {
    const int result = append(CreateConvertLayer(current, LDT_FLOAT), *model.layers().rbegin());
    if (result < 0) return result;
  }
  // A layer can only read layers of this network.
  const auto count = static_cast<std::int64_t>(layers.size());
  for (const auto& layer : layers) {
    for (const std::int32_t index : layer->inputs) {
      if (index < 0 || index >= count) return -1;
    }
  }
  const int settled = SettleSizes();
  if (settled < 0) return settled;
  scale_multiplier_x = model.has_mult_sc_x() ? model.mult_sc_x() : 1.0f;
  scale_multiplier_y = model.has_mult_sc_y() ? model.mult_sc_y() : 1.0f;
  padding_multiplier_y = model.has_mult_pad_y() ? model.mult_pad_y() : 1.0f;
  return 0;
}

int Network::SettleSizes() {
  const int count = static_cast<int>(layers.size());
  AdditionalInfo scratch;
  auto input_size = [&](int i) {
    layers[i]->FillInfo(scratch);
    return layers[i]->GetInputSize(scratch);
  };
  std::int64_t previous_output = -1;
  std::int64_t largest = -2;
  for (int i = 0; i < count; ++i) {
    AbstractLayer& layer = *layers[i];
    if (layer.GetType() == MRLT_CONVERT) {
      for (int j = i - 1; j >= 0; --j) {
        if (input_size(j) > 0) {
          CopyOutputShapeToInputAndOutput(layer, *layers[j]);
          break;
        }
      }
      if (input_size(i) < 0) {
        for (int j = i + 1; j < count; ++j) {
          if (input_size(j) > 0) {
            CopyInputShapeToInputAndOutput(layer, *layers[j]);
            break;
          }
        }
      }
      continue;
    }
    layer.FillInfo(scratch);
    std::int64_t out = layer.GetOutputSize(scratch);
    const int in = layer.GetInputSize(scratch);
    if (out <= 0) out = std::int64_t{layer.range_end} - layer.range_begin;
    if (out <= 0) out = previous_output;
    if (out <= 0) return -1;
    largest = std::max({largest, std::int64_t{layer.range_end}, std::int64_t{in}});
    if (i > 0 && in < 0) CopyOutputShapeToInputAndOutput(layer, *layers[i - 1]);
    previous_output = out;
  }
  if (count == 0 || largest < 0 || largest > INT32_MAX || previous_output > INT32_MAX) return -4;
  layer_count = count;
  input_count = input_size(0);
  output_count = static_cast<std::int32_t>(previous_output);
  max_buffer_count = static_cast<std::int32_t>(largest);
  return 0;
}

}  // namespace Perceptron
