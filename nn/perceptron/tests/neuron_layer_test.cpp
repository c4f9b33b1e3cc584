// Neuron layers: the worked values of the activations, float and quantised.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nn/perceptron/neuron_layer.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

template <typename T>
std::vector<CodeOf<T>> Activate(const NeuronParameters& params, const std::vector<CodeOf<T>>& in, float scale = -1.0f,
                                float quant_scale = 1.0f, int zero_point = 0) {
  LayerNeuron<T> layer;
  layer.parameters = params;
  AdditionalInfo info;
  info.input_width = static_cast<int>(in.size());
  info.input_height = info.input_channels = 1;
  info.quant_scale = quant_scale;
  info.quant_zero_point = zero_point;
  std::vector<CodeOf<T>> out(in.size());
  Scratch scratch;
  EXPECT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, scale), 0);
  EXPECT_EQ(info.quant_scale, quant_scale);
  EXPECT_EQ(info.quant_zero_point, zero_point);
  return out;
}

NeuronParameters Kind(int kind, float a = 1.0f, float b = 1.0f, float c = 0.0f) { return {kind, a, b, c}; }

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

TEST(NeuronLayer, FloatSoftmaxGainComesFromTheScaleWhenPositive) {
  ExpectNear(Activate<float>(Kind(AK_SOFTMAX), {1, 2, 3}, -1.0f), {0.0900f, 0.2447f, 0.6652f}, 1e-4f);
  ExpectNear(Activate<float>(Kind(AK_SOFTMAX), {1, 2, 3}, 0.0f), {0.0900f, 0.2447f, 0.6652f}, 1e-4f);
  ExpectNear(Activate<float>(Kind(AK_SOFTMAX), {1, 2, 3}, 2.0f), {0.0159f, 0.1173f, 0.8668f}, 1e-4f);
  EXPECT_EQ(Activate<float>(Kind(AK_SOFTMAX), {5.0f}), std::vector<float>{1.0f});
}

TEST(NeuronLayer, FloatActivationsGiveTheirWorkedValues) {
  EXPECT_EQ(Activate<float>(Kind(AK_POWER_SOFTSIGN, 1, 2, 1), {-3.0f})[0], 0.9f);
  EXPECT_EQ(Activate<float>(Kind(AK_POWER_SOFTSIGN, 1, 3, 1), {-3.0f})[0], -27.0f / 28.0f);
  EXPECT_TRUE(std::isnan(Activate<float>(Kind(AK_POWER_SOFTSIGN, 1, 2.5f, 1), {-3.0f})[0]));
  EXPECT_EQ(Activate<float>(Kind(AK_POWER_SOFTSIGN, 1, 1.000001f, 1), {-3.0f})[0], -3.0f / 4.0f);
  EXPECT_EQ(Activate<float>(Kind(AK_CLIPPED_RELU, 1, 6), {-1, 3, 10}), (std::vector<float>{0, 3, 6}));
  EXPECT_EQ(Activate<float>(Kind(AK_SIGN_MIX, 1, 0.5f), {1, 0.2f, -0.2f, -3, 0}),
            (std::vector<float>{1, 0.6f, -0.6f, -1, 0}));
  EXPECT_EQ(Activate<float>(Kind(AK_HARD_TANH), {-2, 0.5f, 3, NAN}), (std::vector<float>{-1, 0.5f, 1, 1}));
  EXPECT_EQ(Activate<float>(Kind(AK_SIGNED_LOG), {-1.0f, 0.0f})[0], -std::log(2.0f));
  EXPECT_EQ(Activate<float>(Kind(AK_SIGNED_LOG), {-1.0f, 0.0f})[1], 0.0f);
  EXPECT_EQ(Activate<float>(Kind(AK_RELU), {-1, NAN, 2}), (std::vector<float>{0, 0, 2}));
  // Without parameters the linear kind is the identity and the clipped ReLU caps at 1.
  EXPECT_EQ(Activate<float>(Kind(AK_LINEAR), {-1.5f, 2.25f}), (std::vector<float>{-1.5f, 2.25f}));
  EXPECT_EQ(Activate<float>(Kind(AK_CLIPPED_RELU), {0.5f, 3}), (std::vector<float>{0.5f, 1}));
  EXPECT_EQ(Activate<float>(Kind(AK_SIGNED_POWER, 1, 2), {1.0f, -1.0f}), (std::vector<float>{1.5f, -1.5f}));
}

TEST(NeuronLayer, EmptyInputWritesNothing) {
  LayerNeuron<float> layer;
  AdditionalInfo info;
  info.input_width = 0;
  info.input_height = info.input_channels = 1;
  float out = 7.0f, in = 1.0f;
  Scratch scratch;
  EXPECT_EQ(layer.Apply(&in, &out, scratch.storage, &info, 0.0f), 0);
  EXPECT_EQ(out, 7.0f);
  EXPECT_EQ(layer.Apply(nullptr, &out, scratch.storage, &info, 0.0f), -1);
  EXPECT_EQ(layer.Apply(&in, &out, scratch.storage, nullptr, 0.0f), -1);
}

TEST(NeuronLayer, QuantisedCodesFollowTheirExactForms) {
  // Softmax of linquant32 codes 10 and 20 at scale 0.1.
  EXPECT_EQ(Activate<linquant32>(Kind(AK_SOFTMAX), {10, 20}, -1.0f, 0.1f), (std::vector<std::int32_t>{3, 7}));
  EXPECT_EQ(Activate<linquant8>(Kind(AK_RELU), {10, 128, 200}, -1.0f, 0.5f, 128), (std::vector<std::uint8_t>{128, 128, 200}));
  EXPECT_EQ(Activate<linquant8>(Kind(AK_ABS), {100}, -1.0f, 0.5f, 128), std::vector<std::uint8_t>{156});
  EXPECT_EQ(Activate<linquant8>(Kind(AK_ABS), {0}, -1.0f, 0.5f, 200), std::vector<std::uint8_t>{255});
  // Hard tanh with zero point 0 and scale 0.5 keeps codes within 0 and 2.
  EXPECT_EQ(Activate<linquant8>(Kind(AK_HARD_TANH), {0, 1, 2, 3, 200}, -1.0f, 0.5f, 0),
            (std::vector<std::uint8_t>{0, 1, 2, 2, 2}));
  EXPECT_EQ(Activate<linquant32>(Kind(AK_HARD_TANH), {-9, -1, 3, 9}, -1.0f, 0.25f), (std::vector<std::int32_t>{-4, -1, 3, 4}));
  EXPECT_EQ(Activate<linquant32>(Kind(AK_ABS), {INT32_MIN, -5}), (std::vector<std::int32_t>{INT32_MIN, 5}));
  EXPECT_EQ(Activate<linquant32>(Kind(AK_CLIPPED_RELU, 1, 2), {-3, 5, 9}, -1.0f, 0.5f), (std::vector<std::int32_t>{0, 4, 4}));
}

TEST(NeuronLayer, QuantisedSignMixAndSignedLogAreComputed) {
  // v = (q - z) * s; code = z + trunc(f(v) / s).
  const float s = 0.125f;
  const std::vector<std::uint8_t> in = {100, 120, 128, 140, 200};
  const std::vector<std::uint8_t> mixed = Activate<linquant8>(Kind(AK_SIGN_MIX, 1, 0.5f), in, -1.0f, s, 128);
  const std::vector<std::uint8_t> logs = Activate<linquant8>(Kind(AK_SIGNED_LOG), in, -1.0f, s, 128);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float v = static_cast<float>(in[i] - 128) * s;
    const float mix = v < 0 ? std::max(v * 0.5f - 0.5f, -1.0f) : (v > 0 ? std::min(v * 0.5f + 0.5f, 1.0f) : 0.0f);
    const float log = v > 0 ? std::log(v + 1.0f) : (v < 0 ? -std::log(1.0f - v) : 0.0f);
    EXPECT_EQ(mixed[i], 128 + static_cast<int>(std::trunc(mix * (1.0f / s)))) << i;
    EXPECT_EQ(logs[i], 128 + static_cast<int>(std::trunc(log * (1.0f / s)))) << i;
  }
  const std::vector<std::int32_t> mixed32 = Activate<linquant32>(Kind(AK_SIGN_MIX, 1, 0.5f), {-16, 0, 4}, -1.0f, s);
  EXPECT_EQ(mixed32, (std::vector<std::int32_t>{-8, 0, 6}));
}

TEST(NeuronLayer, ResultsBeyondTheCodeRangeFollowTheConversionRule) {
  // exp(80) / 1e-3 and log(-1) leave int32: -2^31 for linquant32, code 0 for linquant8.
  EXPECT_EQ(Activate<linquant32>(Kind(AK_EXP), {80000}, -1.0f, 1e-3f)[0], INT32_MIN);
  EXPECT_EQ(Activate<linquant32>(Kind(AK_LOG), {-5}, -1.0f, 0.5f)[0], INT32_MIN);
  EXPECT_EQ(Activate<linquant8>(Kind(AK_EXP), {255}, -1.0f, 1.0f, 0)[0], 0);
  EXPECT_EQ(Activate<linquant8>(Kind(AK_LOG), {0}, -1.0f, 1.0f, 10)[0], 0);
}

TEST(NeuronLayer, LoadStoresTheKindOfTheModelCode) {
  Layer message = NeuronMessage(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_HARD_TANH, 4, 1, 1);
  LayerNeuron<float> layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  EXPECT_EQ(layer.parameters.activation, AK_HARD_TANH);
  AdditionalInfo info;
  layer.FillInfo(info);
  EXPECT_EQ(info.activation, 11);
  EXPECT_EQ(info.quant_scale, 0.0f);
  EXPECT_EQ(layer.GetType(), MRLT_NEURON);
  EXPECT_EQ(layer.parameters.param_a, 1.0f);
  EXPECT_EQ(layer.parameters.param_b, 1.0f);
  EXPECT_EQ(layer.parameters.param_c, 0.0f);

  message.set_neuron_b(0.25f);
  message.set_neuron_function(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_SIGNED_LOG1P);
  LayerNeuron<linquant8> quantised;
  ASSERT_EQ(quantised.Load(message, "", 0, false), 0);
  EXPECT_EQ(quantised.parameters.activation, AK_SIGNED_LOG);
  EXPECT_EQ(quantised.parameters.param_b, 0.25f);
}

TEST(NeuronLayer, LoadRefusesMessagesWithoutNameOrFunctionOrWithEmptyShapes) {
  Layer message = NeuronMessage(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_TANH, 4, 1, 1);
  LayerNeuron<float> layer;
  Layer nameless = message;
  nameless.clear_name();
  EXPECT_EQ(layer.Load(nameless, "", 0, false), -1);
  Layer functionless = message;
  functionless.clear_neuron_function();
  EXPECT_EQ(layer.Load(functionless, "", 0, false), -1);
  Layer empty = message;
  empty.set_channels(0);
  EXPECT_EQ(layer.Load(empty, "", 0, false), -1);
  Layer huge = message;
  SetSize(huge.mutable_input_size(), 1 << 20, 1 << 20);
  EXPECT_EQ(layer.Load(huge, "", 0, false), -4);
  // Without a shape the layer takes the buffer's.
  Layer shapeless = Message("n", pb::Recognizer_NeuralNetworkLayer_LayerType_NEURON);
  shapeless.set_neuron_function(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_TANH);
  ASSERT_EQ(layer.Load(shapeless, "", 0, false), 0);
  EXPECT_EQ(layer.input_width, -1);
  EXPECT_EQ(layer.input_channels, -1);
}

TEST(NeuronLayer, ConfigureRefusesKindsWithoutAFunction) {
  LayerNeuron<float> layer;
  LayerParameters params;
  params.activation = 10;
  EXPECT_EQ(layer.Configure(params), -1);
  params.activation = 17;
  EXPECT_EQ(layer.Configure(params), -1);
  params.activation = AK_SIGNED_POWER;
  params.param_b = 2.0f;
  params.channels = 1;
  EXPECT_EQ(layer.Configure(params), 0);
  EXPECT_EQ(layer.parameters.param_b, 2.0f);
  EXPECT_EQ(layer.parameters.param_a, 1.0f);
}

}  // namespace
