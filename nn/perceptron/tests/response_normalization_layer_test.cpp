// Response normalisation: reading, worked values and refusals. The float
// arithmetic on larger planes is checked against NumPy by the script's
// models (nn/testdata/perceptron).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nn/perceptron/response_normalization_layer.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

Layer NormMessage(int width, int height, int channels, int wx, int wy, std::vector<float> pairs) {
  Layer layer = Message("norm", pb::Recognizer_NeuralNetworkLayer_LayerType_RESPONSE_NORMALIZATION);
  layer.set_channels(channels);
  SetSize(layer.mutable_input_size(), width, height);
  SetSize(layer.mutable_window_size(), wx, wy);
  for (const float v : pairs) layer.add_biases(v);
  return layer;
}

AdditionalInfo Info(int width, int height, int channels) {
  AdditionalInfo info;
  info.input_width = width;
  info.input_height = height;
  info.input_channels = channels;
  return info;
}

TEST(ResponseNormalization, OneValueWithAlphaTwoAndBetaThreeQuarters) {
  LayerResponseNormalization<float> layer;
  ASSERT_EQ(layer.Load(NormMessage(1, 1, 1, 1, 1, {2.0f, 0.75f}), "", 0, false), 0);
  const float in = 1.0f;
  float out = 0.0f;
  Scratch scratch;
  AdditionalInfo info = Info(1, 1, 1);
  ASSERT_EQ(layer.Apply(&in, &out, scratch.storage, &info, 1.0f), 0);
  EXPECT_NEAR(out, 0.43869f, 1e-5f);
  EXPECT_EQ(layer.GetType(), MRLT_RESPONSE_NORMALIZATION);
}

TEST(ResponseNormalization, WindowIsClippedButItsAreaIsNot) {
  // 3 x 1 window, alpha 3 (so alpha / N = 1), beta 1: out = v / (1 + S).
  LayerResponseNormalization<float> layer;
  ASSERT_EQ(layer.Load(NormMessage(3, 1, 2, 3, 1, {3.0f, 1.0f, 0.0f, 1.0f}), "", 0, false), 0);
  const std::vector<float> in = {1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 7.0f};
  std::vector<float> out(6);
  Scratch scratch;
  AdditionalInfo info = Info(3, 1, 2);
  ASSERT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f / 6.0f);   // 1 + 4
  EXPECT_FLOAT_EQ(out[1], 2.0f / 15.0f);  // 1 + 4 + 9
  EXPECT_FLOAT_EQ(out[2], 3.0f / 14.0f);  // 4 + 9
  // alpha 0 leaves its channel unchanged.
  EXPECT_EQ(std::vector<float>(out.begin() + 3, out.end()), std::vector<float>(in.begin() + 3, in.end()));
}

TEST(ResponseNormalization, RefusesBadModelsAndInputs) {
  LayerResponseNormalization<float> layer;
  EXPECT_EQ(layer.Load(NormMessage(4, 4, 2, 3, 3, {1.0f, 0.5f, 1.0f}), "", 0, false), -1);
  EXPECT_EQ(layer.Load(NormMessage(4, 4, 2, 0, 3, {1.0f, 0.5f, 1.0f, 0.5f}), "", 0, false), -1);
  ASSERT_EQ(layer.Load(NormMessage(4, 4, 2, 3, 3, {1.0f, 0.5f, 1.0f, 0.5f}), "", 0, false), 0);
  std::vector<float> in(32, 1.0f), out(32, -7.0f);
  Scratch scratch;
  AdditionalInfo info = Info(4, 4, 3);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), -1);
  info = Info(4, 5, 2);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), -1);
  EXPECT_EQ(out, std::vector<float>(32, -7.0f));
  EXPECT_EQ(layer.Configure(LayerParameters{}), -3);
  LayerResponseNormalization<linquant8> quantised;
  ASSERT_EQ(quantised.Load(NormMessage(4, 4, 2, 3, 3, {1.0f, 0.5f, 1.0f, 0.5f}), "", 0, false), 0);
  info = Info(4, 4, 2);
  EXPECT_EQ(quantised.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), -3);
}

}  // namespace
