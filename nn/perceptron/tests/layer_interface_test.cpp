// What every layer shares: the factory, the common reading of a message, the
// description records and the output buffer sizes.

#include <gtest/gtest.h>

#include <climits>

#include "nn/perceptron/internal/layer_common.h"
#include "nn/perceptron/layer_factory.h"
#include "nn/perceptron/neuron_layer.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

TEST(LayerFactory, CreatesTheClassesOfEachKindAndElementType) {
  const struct {
    int kind;
    int type;
  } kinds[] = {{LK_FULLY_CONNECTED, MRLT_FULLY_CONNECTED},
               {LK_NEURON, MRLT_NEURON},
               {LK_POOLING, MRLT_POOLING},
               {LK_SUM, MRLT_SUM},
               {LK_RESPONSE_NORMALIZATION, MRLT_RESPONSE_NORMALIZATION},
               {LK_IIR, MRLT_IIR}};
  const struct {
    int data_type;
    int element_bytes;
  } types[] = {{LDT_FLOAT, 4}, {LDT_LINQUANT32, 4}, {LDT_LINQUANT8, 1}};
  for (const auto& k : kinds) {
    for (const auto& t : types) {
      const auto layer = CreateLayer(k.kind, t.data_type);
      ASSERT_NE(layer, nullptr) << k.kind << " " << t.data_type;
      EXPECT_EQ(layer->GetType(), k.type);
      EXPECT_EQ(layer->GetInputElementBytes(), t.element_bytes);
      EXPECT_EQ(layer->input_width, 0);
      EXPECT_TRUE(layer->name.empty());
      EXPECT_TRUE(layer->inputs.empty());
    }
  }
}

TEST(LayerFactory, GivesNoneOutsideItsTables) {
  const struct {
    int kind;
    int data_type;
  } none[] = {{LK_NEURON, LDT_LINQUANTS5}, {LK_SUM, 5}, {LK_CONVOLUTION, LDT_FLOAT}, {LK_LOCAL, LDT_FLOAT},
              {12, LDT_FLOAT}, {5, LDT_FLOAT}, {6, LDT_FLOAT}, {9, LDT_FLOAT}, {-1, LDT_FLOAT},
              {LK_NEURON, 20}, {LK_NEURON, -1}, {1 << 20, 1 << 20}};
  for (const auto& c : none) EXPECT_EQ(CreateLayer(c.kind, c.data_type), nullptr) << c.kind << " " << c.data_type;
  EXPECT_EQ(CreateConvertLayer(LDT_FLOAT, LDT_LINQUANTS5), nullptr);
  EXPECT_EQ(CreateConvertLayer(LDT_LINQUANTS5, LDT_FLOAT), nullptr);
  EXPECT_EQ(CreateConvertLayer(3, LDT_FLOAT), nullptr);
  EXPECT_EQ(CreateConvertLayer(LDT_FLOAT, 100), nullptr);
  for (int from : {LDT_FLOAT, LDT_LINQUANT32, LDT_LINQUANT8}) {
    for (int to : {LDT_FLOAT, LDT_LINQUANT32, LDT_LINQUANT8}) {
      const auto layer = CreateConvertLayer(from, to);
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->GetType(), MRLT_CONVERT);
      EXPECT_EQ(layer->GetOutputElementBytes(), to == LDT_LINQUANT8 ? 1 : 4);
    }
  }
}

TEST(LayerInputs, InputsTextSplitsAtTheCommasAfterEachPieceStart) {
  const struct {
    const char* text;
    std::vector<std::int32_t> inputs;
  } cases[] = {{"4,7", {4, 7}},
               {"4,", {4}},
               {",4", {0}},
               {"4,,7", {4, 0}},
               {"", {}},
               {" -3,+2", {-3, 2}},
               {"12abc,x", {12, 0}},
               {"99999999999,-99999999999", {INT32_MAX, INT32_MIN}}};
  for (const auto& c : cases) EXPECT_EQ(internal::ParseInputsText(c.text), c.inputs) << c.text;
}

TEST(LayerInputs, MessagesNameTheLayersReadUnlessInputsAreSequential) {
  Layer message = NeuronMessage(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_RELU, 2, 2, 1);
  LayerNeuron<float> first;
  ASSERT_EQ(first.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  first.FillInfo(info);
  EXPECT_TRUE(info.inputs.empty());
  EXPECT_EQ(info.first_input, -1);

  LayerNeuron<float> sixth;
  ASSERT_EQ(sixth.Load(message, "", 5, false), 0);
  EXPECT_EQ(sixth.inputs, std::vector<std::int32_t>{4});

  message.set_inputs("0,2");
  LayerNeuron<float> listed;
  ASSERT_EQ(listed.Load(message, "", 5, false), 0);
  EXPECT_EQ(listed.inputs, (std::vector<std::int32_t>{0, 2}));
  LayerNeuron<float> sequential;
  ASSERT_EQ(sequential.Load(message, "", 5, true), 0);
  EXPECT_EQ(sequential.inputs, std::vector<std::int32_t>{4});
  sequential.FillInfo(info);
  EXPECT_EQ(info.first_input, 4);
  EXPECT_EQ(info.inputs, std::vector<std::int32_t>{4});
}

TEST(LayerInfo, FreshRecordsHoldTheDefaultsOfThePoolingAndNeuronWords) {
  const AdditionalInfo info;
  EXPECT_EQ(info.padding_type, 1);
  EXPECT_EQ(info.activation, 2);
  EXPECT_EQ(info.input_width, 0);
  EXPECT_EQ(info.hough_source_height, 0);
  EXPECT_EQ(info.window_width, 0);
  EXPECT_FALSE(info.parallel);
  EXPECT_TRUE(info.inputs.empty());
}

TEST(LayerInfo, BufferSizeIsTheRangeEndOrTheInputElements) {
  Layer message = NeuronMessage(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_RELU, 10, 8, 3);
  LayerNeuron<float> whole;
  ASSERT_EQ(whole.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  info.parallel = true;
  info.thread_count = 7;
  whole.FillInfo(info);
  EXPECT_EQ(info.buffer_size, 240);
  EXPECT_EQ(info.range_begin, -1);
  EXPECT_FALSE(info.parallel);
  EXPECT_EQ(info.thread_count, 1);
  EXPECT_EQ(info.stride_x, 1);
  EXPECT_EQ(info.regions_y, 1);
  EXPECT_EQ(info.kernel_width, 0);
  message.set_span_end(100);
  LayerNeuron<float> ranged;
  ASSERT_EQ(ranged.Load(message, "", 0, false), 0);
  ranged.FillInfo(info);
  EXPECT_EQ(info.buffer_size, 100);
  EXPECT_EQ(info.range_end, 100);
}

TEST(LayerInfo, OutputBufferSizeCountsTheOutputElementBytes) {
  Layer message = NeuronMessage(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_RELU, 10, 8, 3);
  LayerNeuron<linquant8> bytes;
  LayerNeuron<float> floats;
  ASSERT_EQ(bytes.Load(message, "", 0, false), 0);
  ASSERT_EQ(floats.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  bytes.FillInfo(info);
  EXPECT_EQ(bytes.GetOutputBufferSize(info), 240);
  EXPECT_EQ(floats.GetOutputBufferSize(info), 960);
  // Shapes beyond the int32 interfaces are never counted.
  info.input_width = 1 << 16;
  info.input_height = 1 << 16;
  info.input_channels = 1;
  EXPECT_EQ(floats.GetInputSize(info), -1);
  EXPECT_EQ(floats.GetOutputBufferSize(info), -1);
}

}  // namespace
