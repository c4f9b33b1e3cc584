#pragma once
// Layer messages and a scratch arena for the layer tests.

#include <string>

#include "nn/matmul/block_storage.h"
#include "nn/perceptron/recognizer.pb.h"

namespace perceptron_testing {

using Layer = pb::Recognizer_NeuralNetworkLayer;

inline void SetSize(pb::Recognizer_NeuralNetworkLayer_Size* size, int x, int y) {
  size->set_x(x);
  size->set_y(y);
}

inline Layer Message(const std::string& name, pb::Recognizer_NeuralNetworkLayer_LayerType type) {
  Layer layer;
  layer.set_name(name);
  layer.set_type(type);
  return layer;
}

inline Layer NeuronMessage(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode code, int width, int height,
                           int channels) {
  Layer layer = Message("act", pb::Recognizer_NeuralNetworkLayer_LayerType_NEURON);
  layer.set_neuron_function(code);
  layer.set_channels(channels);
  SetSize(layer.mutable_input_size(), width, height);
  return layer;
}

// A pooling message with padding type 0; kind 1 is the maximum.
inline Layer PoolingMessage(int width, int height, int channels, int window_x, int window_y, int stride_x,
                            int stride_y, int pad_x = 0, int pad_y = 0, int kind = 1) {
  Layer layer = Message("pool", pb::Recognizer_NeuralNetworkLayer_LayerType_POOLING);
  layer.set_channels(channels);
  layer.set_pooling_padding(pb::Recognizer_NeuralNetworkLayer_PoolingPadding_EXPLICIT_PADDING);
  SetSize(layer.mutable_padding(), pad_x, pad_y);
  SetSize(layer.mutable_stride(), stride_x, stride_y);
  SetSize(layer.mutable_input_size(), width, height);
  SetSize(layer.mutable_window_size(), window_x, window_y);
  layer.set_pooling_kind(static_cast<pb::Recognizer_NeuralNetworkLayer_PoolingKind>(kind));
  return layer;
}

// A storage as roomy as any test layer needs.
struct Scratch {
  Scratch() { storage.Reserve(1 << 16, 9, 32); }
  BlockStorage storage;
};

}  // namespace perceptron_testing
