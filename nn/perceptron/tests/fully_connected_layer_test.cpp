// Fully connected layers: weight encodings, packing and the product.

#include <gtest/gtest.h>

#include <vector>

#include "nn/perceptron/fully_connected_layer.h"
#include "nn/perceptron/tests/layer_messages.h"
#include "piximg/cpu_features.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

Layer FullyConnectedMessage(int inputs, int outputs) {
  Layer layer = Message("dense", pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED);
  SetSize(layer.mutable_weights_size_xy(), inputs, outputs);
  for (int o = 0; o < outputs; ++o) {
    for (int i = 0; i < inputs; ++i) layer.add_weights(static_cast<float>(o * 1000 + i));
    layer.add_biases(static_cast<float>(o));
  }
  return layer;
}

TEST(FullyConnectedLayer, WeightsAreStoredByColumnAndPackedInPanels) {
  Layer message = Message("small", pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED);
  SetSize(message.mutable_weights_size_xy(), 3, 2);
  for (float w : {1, 2, 3, 4, 5, 6}) message.add_weights(w);
  message.add_biases(0.5f);
  message.add_biases(0.25f);
  LayerFullyConnected<float> layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  EXPECT_EQ(std::vector<float>(layer.weights.data, layer.weights.data + 6), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(std::vector<float>(layer.packed_weights.data, layer.packed_weights.data + 12),
            (std::vector<float>{1, 4, 0, 0, 2, 5, 0, 0, 3, 6, 0, 0}));
  EXPECT_EQ(layer.input_width, 3);
  EXPECT_EQ(layer.input_height, 1);
  EXPECT_EQ(layer.input_channels, 1);
  EXPECT_EQ(layer.output_width, 2);
  EXPECT_EQ(layer.output_channels, 1);
  EXPECT_EQ(layer.packed_weights.count, 3u * 16u);
}

TEST(FullyConnectedLayer, PanelsAre48Then16Then4ThenTheTail) {
  // Output o, input i has the weight o * 1000 + i: each packed value names
  // its place.
  const struct {
    int outputs;
    std::vector<int> panels;
  } cases[] = {{100, {48, 48, 4}}, {21, {16, 4, 1}}, {3, {3}}, {70, {48, 16, 4, 2}}, {64, {48, 16}}};
  const int inputs = 5;
  for (const auto& c : cases) {
    LayerFullyConnected<float> layer;
    ASSERT_EQ(layer.Load(FullyConnectedMessage(inputs, c.outputs), "", 0, false), 0);
    const float* packed = layer.packed_weights.data;
    int first = 0;
    for (int panel : c.panels) {
      const int width = panel < 4 ? 4 : panel;
      for (int i = 0; i < inputs; ++i) {
        for (int k = 0; k < width; ++k) {
          const float expected = k < panel ? static_cast<float>((first + k) * 1000 + i) : 0.0f;
          ASSERT_EQ(*packed++, expected) << c.outputs << " panel at " << first << " input " << i << " lane " << k;
        }
      }
      first += panel;
    }
    EXPECT_EQ(first, c.outputs);
  }
}

TEST(FullyConnectedLayer, TheThreeEncodingsDecodeAlike) {
  Layer message = Message("enc", pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED);
  SetSize(message.mutable_weights_size_xy(), 2, 1);
  message.add_biases(1.9f);
  // Integers over a divisor decide whatever else is present.
  message.set_weights_int_divisor(4);
  message.add_weights_int(2);
  message.add_weights_int(-6);
  message.set_weights_u8(std::string("\x82\x7E", 2));
  message.set_weights_u8_zero_point(384);
  message.set_weights_u8_scale(0.5f);
  message.add_weights(9.0f);
  message.add_weights(9.0f);
  LayerFullyConnected<float> floats;
  ASSERT_EQ(floats.Load(message, "", 0, false), 0);
  EXPECT_EQ(*floats.weights.At(0, 0), 0.5f);
  EXPECT_EQ(*floats.weights.At(0, 1), -1.5f);
  LayerFullyConnected<linquant32> integers;
  ASSERT_EQ(integers.Load(message, "", 0, false), 0);
  EXPECT_EQ(*integers.weights.At(0, 0), 0);
  EXPECT_EQ(*integers.weights.At(0, 1), -1);
  EXPECT_EQ(*integers.biases.At(0), 1);

  // Bytes 130 and 126 around the zero point's low byte 128, scale 0.5.
  message.clear_weights_int_divisor();
  LayerFullyConnected<float> bytes;
  ASSERT_EQ(bytes.Load(message, "", 0, false), 0);
  EXPECT_EQ(*bytes.weights.At(0, 0), 1.0f);
  EXPECT_EQ(*bytes.weights.At(0, 1), -1.0f);

  message.clear_weights_u8();
  message.clear_weights();
  message.add_weights(-2.7f);
  message.add_weights(2.7f);
  LayerFullyConnected<linquant32> truncated;
  ASSERT_EQ(truncated.Load(message, "", 0, false), 0);
  EXPECT_EQ(*truncated.weights.At(0, 0), -2);
  EXPECT_EQ(*truncated.weights.At(0, 1), 2);
}

TEST(FullyConnectedLayer, InconsistentModelsAreRefused) {
  LayerFullyConnected<float> layer;
  Layer three_biases = FullyConnectedMessage(4, 2);
  three_biases.add_biases(1.0f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(layer.Load(three_biases, "", 0, false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Inconsistent layer: dense\n");

  Layer nine_biases = FullyConnectedMessage(4, 10);
  nine_biases.mutable_biases()->RemoveLast();
  testing::internal::CaptureStderr();
  EXPECT_EQ(LayerFullyConnected<float>().Load(nine_biases, "", 0, false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Inconsistent layer: dense\n");

  // Tables shorter than their shape are refused before anything is sized by
  // it, also for a shape of 10^6 x 10^6.
  Layer short_table = FullyConnectedMessage(4, 2);
  short_table.mutable_weights()->RemoveLast();
  testing::internal::CaptureStderr();
  EXPECT_EQ(LayerFullyConnected<float>().Load(short_table, "", 0, false), -1);
  Layer huge = FullyConnectedMessage(2, 2);
  SetSize(huge.mutable_weights_size_xy(), 1000000, 1000000);
  EXPECT_EQ(LayerFullyConnected<float>().Load(huge, "", 0, false), -1);
  Layer bytes = FullyConnectedMessage(2, 2);
  bytes.set_weights_u8(std::string(4, '\x80'));
  EXPECT_EQ(LayerFullyConnected<float>().Load(bytes, "", 0, false), -1);  // no zero point
  Layer zero_divisor = FullyConnectedMessage(1, 1);
  zero_divisor.set_weights_int_divisor(0);
  zero_divisor.add_weights_int(3);
  EXPECT_EQ(LayerFullyConnected<linquant32>().Load(zero_divisor, "", 0, false), -1);
  testing::internal::GetCapturedStderr();

  Layer empty = FullyConnectedMessage(1, 1);
  SetSize(empty.mutable_weights_size_xy(), 0, 1);
  EXPECT_EQ(LayerFullyConnected<float>().Load(empty, "", 0, false), -1);
  Layer nameless = FullyConnectedMessage(1, 1);
  nameless.clear_name();
  EXPECT_EQ(LayerFullyConnected<float>().Load(nameless, "", 0, false), -1);
  // Over linquant8 codes no model loads.
  EXPECT_EQ(LayerFullyConnected<linquant8>().Load(FullyConnectedMessage(1, 1), "", 0, false), -1);
}

TEST(FullyConnectedLayer, QuantisedLayersReportSizesButDoNotApply) {
  LayerFullyConnected<linquant32> layer;
  ASSERT_EQ(layer.Load(FullyConnectedMessage(3, 5), "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  EXPECT_EQ(layer.GetOutputBufferSize(info), 20);
  Scratch scratch;
  std::int32_t in[3] = {}, out[5] = {};
  EXPECT_EQ(layer.Apply(in, out, scratch.storage, &info, 0.0f), -3);
  EXPECT_EQ(layer.Configure(LayerParameters{}), -3);
  EXPECT_EQ(LayerFullyConnected<linquant8>().GetOutputElementBytes(), 1);
}

TEST(FullyConnectedLayer, ApplyAddsTheBiasToTheProductAndChecksTheInputSize) {
  // 70 outputs cross every panel width; both vector paths give the same bits.
  Layer message = Message("fc", pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED);
  const int inputs = 37, outputs = 70;
  SetSize(message.mutable_weights_size_xy(), inputs, outputs);
  std::vector<float> in(inputs);
  for (int i = 0; i < inputs; ++i) in[i] = static_cast<float>((i * 7) % 11) * 0.125f - 0.5f;
  for (int o = 0; o < outputs; ++o) {
    for (int i = 0; i < inputs; ++i) message.add_weights(static_cast<float>((o * 3 + i * 5) % 13) * 0.0625f - 0.25f);
    message.add_biases(static_cast<float>(o) * 0.01f);
  }
  LayerFullyConnected<float> layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  Scratch scratch;
  std::vector<float> wide(outputs), narrow(outputs);
  ASSERT_EQ(layer.Apply(in.data(), wide.data(), scratch.storage, &info, 0.0f), 0);
  piximg_testing::ForceNoAvx2(true);
  ASSERT_EQ(layer.Apply(in.data(), narrow.data(), scratch.storage, &info, 0.0f), 0);
  piximg_testing::ForceNoAvx2(false);
  EXPECT_EQ(wide, narrow);
  for (int o = 0; o < outputs; ++o) {
    float sum = 0.0f;
    for (int i = 0; i < inputs; ++i) sum = sum + in[i] * message.weights(o * inputs + i);
    EXPECT_EQ(wide[o], message.biases(o) + sum) << o;
  }
  EXPECT_EQ(info.output_width, outputs);

  info.input_width = inputs + 1;
  std::vector<float> untouched(outputs, 7.0f);
  EXPECT_EQ(layer.Apply(in.data(), untouched.data(), scratch.storage, &info, 0.0f), -1);
  EXPECT_EQ(untouched, std::vector<float>(outputs, 7.0f));
}

TEST(FullyConnectedLayer, ConfigureTakesTheRecordsWeights) {
  LayerParameters params;
  params.input_count = 2;
  params.output_count = 1;
  params.weights = {1.75f, -2.5f};
  params.biases = {0.5f};
  params.integer_weights = true;
  LayerFullyConnected<float> layer;
  ASSERT_EQ(layer.Configure(params), 0);
  EXPECT_EQ(*layer.weights.At(0, 0), 1.0f);
  EXPECT_EQ(*layer.weights.At(0, 1), -2.0f);
  params.weights.pop_back();
  EXPECT_EQ(LayerFullyConnected<float>().Configure(params), -1);
}

}  // namespace
