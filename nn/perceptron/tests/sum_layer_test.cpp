// Sum layers: blocks counted from the range, and their element-wise sum.

#include <gtest/gtest.h>

#include <vector>

#include "nn/perceptron/sum_layer.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

Layer SumMessage(int width, int height, int channels) {
  Layer layer = Message("sum", pb::Recognizer_NeuralNetworkLayer_LayerType_SUM);
  layer.set_channels(channels);
  SetSize(layer.mutable_input_size(), width, height);
  return layer;
}

TEST(SumLayer, TheRangeHoldsWholeBlocks) {
  const struct {
    int begin, end;  // -2: absent
    int result;
    int count;
  } cases[] = {{0, 600, 0, 3}, {0, 500, -1, 0}, {-2, 399, 0, 2}, {-2, -2, 0, 0}, {200, 600, 0, 2}};
  for (const auto& c : cases) {
    Layer message = SumMessage(10, 10, 2);
    if (c.begin != -2) message.set_span_begin(c.begin);
    if (c.end != -2) message.set_span_end(c.end);
    LayerSum<float> layer;
    EXPECT_EQ(layer.Load(message, "", 0, false), c.result) << c.begin << ".." << c.end;
    if (c.result == 0) {
      EXPECT_EQ(layer.input_count, c.count) << c.begin << ".." << c.end;
    }
  }
}

TEST(SumLayer, LoadNeedsAPositiveBlock) {
  EXPECT_EQ(LayerSum<float>().Load(SumMessage(4, 4, 0), "", 0, false), -1);
  EXPECT_EQ(LayerSum<float>().Load(SumMessage(0, 4, 1), "", 0, false), -1);
  Layer no_size = SumMessage(4, 4, 1);
  no_size.clear_input_size();
  EXPECT_EQ(LayerSum<float>().Load(no_size, "", 0, false), -1);
  Layer no_channels = SumMessage(4, 4, 1);
  no_channels.clear_channels();
  EXPECT_EQ(LayerSum<float>().Load(no_channels, "", 0, false), -1);
}

TEST(SumLayer, AddsTheBlocksInOrder) {
  Layer message = SumMessage(4, 4, 1);
  message.set_span_begin(0);
  message.set_span_end(48);
  LayerSum<float> layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  EXPECT_EQ(layer.GetInputSize(info), 48);
  EXPECT_EQ(layer.GetOutputSize(info), 16);
  std::vector<float> in(48), out(16);
  for (int i = 0; i < 48; ++i) in[i] = static_cast<float>(i % 16) + 0.5f * static_cast<float>(i / 16);
  Scratch scratch;
  ASSERT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, 0.0f), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], static_cast<float>(3 * i) + 1.5f);

  // A range that does not hold exactly input_count blocks is refused.
  info.range_end = 32;
  std::vector<float> untouched(16, 9.0f);
  EXPECT_EQ(layer.Apply(in.data(), untouched.data(), scratch.storage, &info, 0.0f), -1);
  EXPECT_EQ(untouched, std::vector<float>(16, 9.0f));
}

TEST(SumLayer, WithoutARangeTheOutputIsZero) {
  LayerSum<float> layer;
  ASSERT_EQ(layer.Load(SumMessage(2, 2, 1), "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  info.range_begin = info.range_end = 0;
  std::vector<float> out(4, 5.0f);
  const float in = 1.0f;
  Scratch scratch;
  ASSERT_EQ(layer.Apply(&in, out.data(), scratch.storage, &info, 0.0f), 0);
  EXPECT_EQ(out, std::vector<float>(4, 0.0f));
}

TEST(SumLayer, QuantisedLayersLoadButDoNotApply) {
  Layer message = SumMessage(2, 2, 1);
  message.set_span_end(7);
  LayerSum<linquant8> layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  EXPECT_EQ(layer.GetOutputBufferSize(info), 4);
  Scratch scratch;
  std::uint8_t in[8] = {}, out[4] = {};
  EXPECT_EQ(layer.Apply(in, out, scratch.storage, &info, 0.0f), -3);
  EXPECT_EQ(layer.Configure(LayerParameters{}), -3);
}

}  // namespace
