// Convert layers: the worked conversions of codes and quantisation records.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "nn/perceptron/convert_layer.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

template <typename In, typename Out>
std::vector<CodeOf<Out>> Convert(const std::vector<CodeOf<In>>& in, AdditionalInfo& info) {
  LayerConvert<In, Out> layer;
  info.input_width = static_cast<int>(in.size());
  info.input_height = 1;
  info.input_channels = 1;
  std::vector<CodeOf<Out>> out(in.size());
  Scratch scratch;
  EXPECT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, -1.0f), 0);
  EXPECT_EQ(info.output_width, info.input_width);
  return out;
}

TEST(ConvertLayer, FloatToLinquant8TakesARangeThatHoldsZero) {
  AdditionalInfo info;
  EXPECT_EQ((Convert<float, linquant8>({-1.0f, 0.0f, 3.0f}, info)), (std::vector<std::uint8_t>{0, 63, 254}));
  EXPECT_EQ(info.quant_scale, 4.0f / 255.0f);
  EXPECT_EQ(info.quant_zero_point, 63);

  EXPECT_EQ((Convert<float, linquant8>({0.5f, 2.0f}, info)), (std::vector<std::uint8_t>{63, 254}));
  EXPECT_EQ(info.quant_zero_point, 0);

  EXPECT_EQ((Convert<float, linquant8>({0.0f, 0.0f, 0.0f}, info)), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(info.quant_scale, 1.0f);
  EXPECT_EQ(info.quant_zero_point, 0);

  EXPECT_EQ((Convert<float, linquant8>({-1e-11f, 0.0f, -5e-12f}, info)), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(info.quant_scale, 1.0f);
  EXPECT_EQ(info.quant_zero_point, 0);

  // Sixteen codes at a time and the tail agree: 35 values of one ramp.
  std::vector<float> ramp;
  for (int i = 0; i < 35; ++i) ramp.push_back(static_cast<float>(i) * 0.25f - 2.0f);
  const std::vector<std::uint8_t> codes = Convert<float, linquant8>(ramp, info);
  for (int i = 0; i < 35; ++i) {
    const float y = ramp[i] * (1.0f / info.quant_scale) + static_cast<float>(info.quant_zero_point);
    EXPECT_EQ(codes[i], static_cast<int>(std::trunc(y))) << i;
  }
}

TEST(ConvertLayer, FloatToLinquant32KeepsTheRangeAsItIs) {
  AdditionalInfo info;
  info.quant_zero_point = 9;
  EXPECT_EQ((Convert<float, linquant32>({1.0f, 1.0f, 1.0f}, info)), (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(info.quant_scale, 1.0f);
  EXPECT_EQ((Convert<float, linquant32>({10.0f, 265.0f}, info)), (std::vector<std::int32_t>{10, 265}));
  EXPECT_EQ(info.quant_scale, 1.0f);
  EXPECT_EQ(info.quant_zero_point, 9);
  // A range of one step makes codes far beyond int32: they follow the one
  // conversion rule (-2^31), never an undefined cast; so does NaN.
  const std::vector<std::int32_t> far =
      Convert<float, linquant32>({100.0f, std::nextafter(100.0f, 200.0f), NAN, 100.0f, 100.0f}, info);
  for (std::int32_t code : far) EXPECT_EQ(code, INT32_MIN);
}

TEST(ConvertLayer, Linquant32ToLinquant8Requantises) {
  AdditionalInfo info;
  info.quant_scale = 0.5f;
  EXPECT_EQ((Convert<linquant32, linquant8>({-10, 0, 245}, info)), (std::vector<std::uint8_t>{0, 10, 255}));
  EXPECT_EQ(info.quant_scale, 0.5f);
  EXPECT_EQ(info.quant_zero_point, 10);

  info.quant_scale = 0.25f;
  EXPECT_EQ((Convert<linquant32, linquant8>({0, 0}, info)), (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(info.quant_scale, 0.25f);
  EXPECT_EQ(info.quant_zero_point, 0);

  // The widest span of codes does not overflow.
  info.quant_scale = 1.0f;
  EXPECT_EQ((Convert<linquant32, linquant8>({INT32_MIN, 0, INT32_MAX}, info)),
            (std::vector<std::uint8_t>{0, 127, 254}));
  EXPECT_EQ(info.quant_zero_point, 127);
}

TEST(ConvertLayer, CodesMoveBetweenTypesAndToFloats) {
  AdditionalInfo info;
  info.quant_scale = 0.5f;
  info.quant_zero_point = 128 + 256;  // only the low 8 bits count
  EXPECT_EQ((Convert<linquant8, linquant32>({0, 128, 255}, info)), (std::vector<std::int32_t>{-128, 0, 127}));
  EXPECT_EQ(info.quant_zero_point, 0);
  EXPECT_EQ(info.quant_scale, 0.5f);

  info.quant_scale = 0.25f;
  info.quant_zero_point = 100;
  EXPECT_EQ((Convert<linquant8, float>({200}, info)), std::vector<float>{25.0f});
  EXPECT_EQ(info.quant_scale, 0.0f);
  EXPECT_EQ(info.quant_zero_point, 100);

  info.quant_scale = 0.5f;
  EXPECT_EQ((Convert<linquant32, float>({-3, 0, 7, 1, 2}, info)),
            (std::vector<float>{-1.5f, 0.0f, 3.5f, 0.5f, 1.0f}));
  EXPECT_EQ(info.quant_scale, 0.0f);
}

TEST(ConvertLayer, SameTypeConvertersCopyAndKeepTheRecord) {
  AdditionalInfo info;
  info.quant_scale = 0.125f;
  info.quant_zero_point = 17;
  EXPECT_EQ((Convert<linquant8, linquant8>({1, 2, 250}, info)), (std::vector<std::uint8_t>{1, 2, 250}));
  EXPECT_EQ((Convert<linquant32, linquant32>({-1, 5}, info)), (std::vector<std::int32_t>{-1, 5}));
  EXPECT_EQ((Convert<float, float>({1.5f}, info)), std::vector<float>{1.5f});
  EXPECT_EQ(info.quant_scale, 0.125f);
  EXPECT_EQ(info.quant_zero_point, 17);
}

TEST(ConvertLayer, LoadsTheShapeOfTheLayerItStandsBefore) {
  Layer message = Message("next", pb::Recognizer_NeuralNetworkLayer_LayerType_NEURON);
  message.set_channels(3);
  SetSize(message.mutable_input_size(), 4, 2);
  message.set_span_begin(5);
  LayerConvert<float, linquant8> layer;
  ASSERT_EQ(layer.Load(message, "", 1, false), 0);
  EXPECT_EQ(layer.name, "convert_layer");
  EXPECT_EQ(layer.input_width, 4);
  EXPECT_EQ(layer.output_height, 2);
  EXPECT_EQ(layer.output_channels, 3);
  EXPECT_EQ(layer.range_begin, -1);
  EXPECT_EQ(layer.inputs, std::vector<std::int32_t>{0});
  LayerConvert<float, float> unsized;
  ASSERT_EQ(unsized.Load(Message("x", pb::Recognizer_NeuralNetworkLayer_LayerType_SUM), "", 0, false), 0);
  EXPECT_EQ(unsized.input_width, -1);
  EXPECT_EQ(unsized.input_channels, -1);
  EXPECT_EQ(layer.Configure(LayerParameters{}), -3);
}

TEST(ConvertLayer, MissingPointersWriteNothing) {
  LayerConvert<float, linquant8> layer;
  AdditionalInfo info;
  info.input_width = info.input_height = info.input_channels = 1;
  float in = 1.0f;
  std::uint8_t out = 7;
  Scratch scratch;
  EXPECT_EQ(layer.Apply(nullptr, &out, scratch.storage, &info, 0.0f), -1);
  EXPECT_EQ(layer.Apply(&in, nullptr, scratch.storage, &info, 0.0f), -1);
  EXPECT_EQ(layer.Apply(&in, &out, scratch.storage, nullptr, 0.0f), -1);
  EXPECT_EQ(out, 7);
  EXPECT_EQ(info.quant_scale, 0.0f);
}

}  // namespace
