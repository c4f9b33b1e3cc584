// The convolution layer's reading of a model message, its shapes and codes,
// and the threaded pass. The arithmetic is checked against PyTorch by the
// script's models (nn/testdata/perceptron, run through the network).

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "nn/perceptron/convolution_layer.h"
#include "nn/perceptron/layer_factory.h"
#include "nn/perceptron/tests/layer_messages.h"
#include "piximg/cpu_features.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;
using Conv = LayerConvolution<float, float>;

// A float convolution message: channels x (width x height) input, filters
// per group, groups, kernel, stride, padding; the weights count up from 1
// (scaled by 0.01) and the biases are 0.5 each.
Layer ConvMessage(int channels, int width, int height, int filters_per_group, int groups, int kw, int kh, int sx,
                  int sy, int px, int py) {
  Layer layer = Message("conv", pb::Recognizer_NeuralNetworkLayer_LayerType_CONVOLUTION);
  layer.set_channels(channels);
  layer.set_filters_per_group(filters_per_group);
  if (groups != 1) layer.set_groups(groups);
  SetSize(layer.mutable_padding(), px, py);
  SetSize(layer.mutable_stride(), sx, sy);
  SetSize(layer.mutable_input_size(), width, height);
  SetSize(layer.mutable_filter_size(), kw, kh);
  const int filters = filters_per_group * groups;
  const int depth = channels / (groups > 0 ? groups : 1) * kw * kh;
  SetSize(layer.mutable_weights_size_xy(), filters, depth);
  for (int i = 0; i < filters * depth; ++i) layer.add_weights(0.01f * static_cast<float>(i + 1));
  for (int f = 0; f < filters; ++f) layer.add_biases(0.5f);
  layer.set_output_data_type(pb::Recognizer_NeuralNetworkLayer_DataType_FLOAT);
  return layer;
}

AdditionalInfo InputInfo(int width, int height, int channels, int threads = 1) {
  AdditionalInfo info;
  info.input_width = width;
  info.input_height = height;
  info.input_channels = channels;
  info.thread_count = threads;
  return info;
}

// Runs the layer with a storage of its own workspace estimate.
int RunLayer(const Conv& layer, const std::vector<float>& in, std::vector<float>& out, AdditionalInfo& info) {
  AdditionalInfo shape = info;
  const std::int64_t bytes = layer.GetOutputBufferSize(shape);
  out.assign(static_cast<std::size_t>(bytes / 4), -7.0f);
  BlockStorage storage;
  EXPECT_EQ(storage.Reserve(layer.GetWorkspaceSize(info), 40, 32), 0);
  return layer.Apply(in.data(), out.data(), storage, &info, 1.0f);
}

std::vector<float> RandomInput(std::size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> in(count);
  for (float& v : in) v = value(engine);
  return in;
}

TEST(ConvolutionLayer, FactoryBuildsNoPairOutsideItsList) {
  EXPECT_NE(CreateFilterLayer(LK_CONVOLUTION, LDT_FLOAT, LDT_FLOAT), nullptr);
  EXPECT_EQ(CreateFilterLayer(LK_CONVOLUTION, LDT_FLOAT, LDT_LINQUANT8), nullptr);
  EXPECT_EQ(CreateFilterLayer(LK_POOLING, LDT_FLOAT, LDT_FLOAT), nullptr);
}

TEST(ConvolutionLayer, PairsWithALinquantS5SideAreRefused) {
  const Layer good = ConvMessage(2, 8, 8, 2, 1, 3, 3, 1, 1, 1, 1);
  Layer stride0 = good;
  SetSize(stride0.mutable_stride(), 0, 1);
  LayerConvolution<linquant8, linquantS5> u8_to_s5;
  EXPECT_EQ(u8_to_s5.Load(good, "", 0, false), -8);
  EXPECT_EQ(u8_to_s5.name, "conv");  // read before the refusal
  EXPECT_EQ(u8_to_s5.Load(stride0, "", 0, false), -1);
  LayerConvolution<linquantS5, linquant8> s5_to_u8;
  EXPECT_EQ(s5_to_u8.Load(Layer{}, "", 0, false), -8);
  LayerConvolution<linquantS5, linquant32> s5_to_i32;
  EXPECT_EQ(s5_to_i32.Load(good, "", 0, false), -8);
  LayerConvolution<linquantS5, linquantS5> s5_to_s5;
  EXPECT_EQ(s5_to_s5.Load(good, "", 0, false), -8);
  EXPECT_NE(CreateFilterLayer(LK_CONVOLUTION, LDT_LINQUANTS5, LDT_LINQUANT8), nullptr);
}

TEST(ConvolutionLayer, OutputSizeRoundsTheSpanUp) {
  struct Case {
    int width, height, kw, kh, sx, sy, px, py, out_width, out_height;
  };
  const Case cases[] = {
      {10, 7, 3, 3, 2, 2, 1, 0, 5, 3},    // span 10 and 5
      {10, 7, 3, 3, 4, 1, 0, 0, 2, 5},    // span 8 over stride 4
      {10, 7, 3, 3, 3, 1, 0, 0, 3, 5},    // span 8 over stride 3
      {28, 28, 5, 5, 2, 2, 0, 0, 12, 12},
      {28, 28, 5, 5, 1, 1, 2, 2, 28, 28},
  };
  for (const Case& c : cases) {
    Conv layer;
    ASSERT_EQ(layer.Load(ConvMessage(2, c.width, c.height, 3, 1, c.kw, c.kh, c.sx, c.sy, c.px, c.py), "", 0, false),
              0);
    EXPECT_EQ(layer.output_width, c.out_width) << c.width << " " << c.sx;
    EXPECT_EQ(layer.output_height, c.out_height) << c.height << " " << c.sy;
    EXPECT_EQ(layer.output_channels, 3);
    AdditionalInfo info;
    layer.FillInfo(info);
    EXPECT_EQ(info.kernel_width, c.kw);
    EXPECT_EQ(info.stride_x, c.sx);
    EXPECT_EQ(info.pad_x, c.px);
    EXPECT_EQ(info.first_input, -1);
    EXPECT_EQ(info.buffer_size, 2 * c.width * c.height);
    EXPECT_EQ(layer.GetType(), MRLT_CONVOLUTION);
  }
}

TEST(ConvolutionLayer, WeightTableColumnsAreFilters) {
  // weights_size (2, 3) holding 1..6: filter 0 has 1, 3, 5 and filter 1 has
  // 2, 4, 6, seen through a 1 x 1 input of three channels.
  Layer message = ConvMessage(3, 1, 1, 2, 1, 1, 1, 1, 1, 0, 0);
  message.clear_weights();
  for (int i = 1; i <= 6; ++i) message.add_weights(static_cast<float>(i));
  message.clear_biases();
  message.add_biases(0.0f);
  message.add_biases(0.0f);
  Conv layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  AdditionalInfo info = InputInfo(1, 1, 3);
  std::vector<float> out;
  ASSERT_EQ(RunLayer(layer, {1.0f, 10.0f, 100.0f}, out, info), 0);
  EXPECT_EQ(out, (std::vector<float>{531.0f, 642.0f}));
  EXPECT_EQ(info.quant_scale, 1.0f);
}

TEST(ConvolutionLayer, ChannelsAreReorderedUnderTheKernel) {
  // Two channels, a 2 x 1 kernel, one filter: the message holds channel 0's
  // columns, then channel 1's.
  Layer message = ConvMessage(2, 2, 1, 1, 1, 2, 1, 1, 1, 0, 0);
  message.clear_weights();
  for (const float w : {1.0f, 2.0f, 3.0f, 4.0f}) message.add_weights(w);
  message.clear_biases();
  message.add_biases(0.0f);
  Conv layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  AdditionalInfo info = InputInfo(2, 1, 2);
  std::vector<float> out;
  // planar input: channel 0 = (1, 10), channel 1 = (100, 1000)
  ASSERT_EQ(RunLayer(layer, {1.0f, 10.0f, 100.0f, 1000.0f}, out, info), 0);
  EXPECT_EQ(out, (std::vector<float>{1.0f * 1 + 10.0f * 2 + 100.0f * 3 + 1000.0f * 4}));
}

TEST(ConvolutionLayer, BadMessagesAreRefused) {
  struct Case {
    const char* what;
    Layer message;
    int expected;
  };
  auto with = [](Layer layer, auto change) {
    change(layer);
    return layer;
  };
  const Layer good = ConvMessage(4, 8, 8, 3, 2, 3, 3, 1, 1, 1, 1);
  const Case cases[] = {
      {"no name", with(good, [](Layer& l) { l.clear_name(); }), -1},
      {"no filter size", with(good, [](Layer& l) { l.clear_filter_size(); }), -1},
      {"no padding", with(good, [](Layer& l) { l.clear_padding(); }), -1},
      {"stride 0", with(good, [](Layer& l) { SetSize(l.mutable_stride(), 1, 0); }), -1},
      {"groups 0", with(good, [](Layer& l) { l.set_groups(0); }), -1},
      {"groups not dividing", with(good, [](Layer& l) { l.set_groups(3); }), -1},
      {"no filters", with(good, [](Layer& l) { l.set_filters_per_group(0); }), -1},
      {"negative padding", with(good, [](Layer& l) { SetSize(l.mutable_padding(), -1, 1); }), -1},
      {"one row too many", with(good, [](Layer& l) { SetSize(l.mutable_weights_size_xy(), 6, 19); }), -6},
      {"one filter too few", with(good, [](Layer& l) { SetSize(l.mutable_weights_size_xy(), 5, 18); }), -6},
      {"short weights", with(good, [](Layer& l) { l.mutable_weights()->RemoveLast(); }), -6},
      {"short biases", with(good, [](Layer& l) { l.mutable_biases()->RemoveLast(); }), -6},
      {"bytes without zero point", with(good, [](Layer& l) { l.set_weights_u8(std::string(108, '\1')); }), -1},
  };
  for (const Case& c : cases) {
    Conv layer;
    EXPECT_EQ(layer.Load(c.message, "", 0, false), c.expected) << c.what;
  }
  Conv layer;
  EXPECT_EQ(layer.Load(good, "", 0, false), 0);
}

TEST(ConvolutionLayer, HugeDeclaredTablesAreRefusedBeforeReserving) {
  Layer message = ConvMessage(1, 4, 4, 1, 1, 1, 1, 1, 1, 0, 0);
  message.set_channels(1000000);
  message.set_filters_per_group(1000000);
  SetSize(message.mutable_weights_size_xy(), 1000000, 1000000);
  Conv layer;
  EXPECT_EQ(layer.Load(message, "", 0, false), -6);
}

TEST(ConvolutionLayer, WorkspaceNeedsALoadedLayer) {
  Conv layer;
  try {
    (void)layer.GetWorkspaceSize(InputInfo(8, 8, 1));
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Incorrect LayerConvolution setup");
  }
}

TEST(ConvolutionLayer, ApplyChecksItsInput) {
  Conv layer;
  ASSERT_EQ(layer.Load(ConvMessage(2, 6, 6, 2, 1, 3, 3, 1, 1, 1, 1), "", 0, false), 0);
  std::vector<float> in(3 * 36, 1.0f), out(2 * 36, -7.0f);
  BlockStorage storage;
  ASSERT_EQ(storage.Reserve(1 << 16, 16, 32), 0);
  AdditionalInfo info = InputInfo(6, 6, 3);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), storage, &info, 1.0f), -1);
  EXPECT_EQ(out, std::vector<float>(2 * 36, -7.0f));  // untouched
  info = InputInfo(6, 6, 2);
  EXPECT_EQ(layer.Apply(nullptr, out.data(), storage, &info, 1.0f), -1);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), storage, nullptr, 1.0f), -1);
  // Too small for the kernel after padding.
  info = InputInfo(1, 0, 2);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), storage, &info, 1.0f), -1);
}

TEST(ConvolutionLayer, PaddingTooLargeForItsModeIsRefused) {
  Layer message = ConvMessage(1, 4, 4, 1, 1, 3, 3, 1, 1, 4, 0);
  message.set_padding_mode_x(2);  // mirror needs a pad below the width
  Conv layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  std::vector<float> in(16, 1.0f), out;
  AdditionalInfo info = InputInfo(4, 4, 1);
  EXPECT_EQ(RunLayer(layer, in, out, info), -1);
  info = InputInfo(5, 4, 1);
  in.assign(20, 1.0f);
  EXPECT_EQ(RunLayer(layer, in, out, info), 0);
}

TEST(ConvolutionLayer, OutputFollowsTheActualInputSize) {
  Conv layer;
  ASSERT_EQ(layer.Load(ConvMessage(1, 8, 8, 1, 1, 3, 3, 1, 1, 0, 0), "", 0, false), 0);
  // A 5 x 4 plane of ones: each output is 0.5 plus the sum of the 9 weights.
  std::vector<float> out;
  AdditionalInfo info = InputInfo(5, 4, 1);
  ASSERT_EQ(RunLayer(layer, std::vector<float>(20, 1.0f), out, info), 0);
  EXPECT_EQ(info.output_width, 3);
  EXPECT_EQ(info.output_height, 2);
  ASSERT_EQ(out.size(), 6u);
  for (const float v : out) EXPECT_NEAR(v, 0.5f + 0.45f, 1e-5f);
}

TEST(ConvolutionLayer, ThreadsSplitPositionsNotSums) {
  for (const auto& [stride, pad] : {std::pair{1, 1}, std::pair{2, 0}}) {
    Conv layer;
    ASSERT_EQ(layer.Load(ConvMessage(16, 16, 16, 16, 2, 3, 3, stride, stride, pad, pad), "", 0, false), 0);
    const std::vector<float> in = RandomInput(16 * 16 * 16, 7);
    std::vector<float> single;
    AdditionalInfo info = InputInfo(16, 16, 16, 1);
    ASSERT_EQ(RunLayer(layer, in, single, info), 0);
    for (const int threads : {2, 4, 8}) {
      std::vector<float> threaded;
      AdditionalInfo parallel = InputInfo(16, 16, 16, threads);
      ASSERT_EQ(RunLayer(layer, in, threaded, parallel), 0);
      ASSERT_EQ(threaded.size(), single.size());
      EXPECT_EQ(std::memcmp(threaded.data(), single.data(), single.size() * sizeof(float)), 0) << threads;
    }
  }
}

// Runs a loaded quantised layer on codes and returns the output codes.
template <typename Out>
std::vector<CodeOf<Out>> RunQuantised(const LayerConvolution<linquant8, Out>& layer, const std::vector<std::uint8_t>& in,
                                      int width, int height, int channels, AdditionalInfo& info) {
  info = InputInfo(width, height, channels);
  info.quant_scale = 0.02f;
  info.quant_zero_point = 120;
  AdditionalInfo shape = info;
  std::vector<CodeOf<Out>> out(static_cast<std::size_t>(layer.GetOutputBufferSize(shape) / sizeof(CodeOf<Out>)));
  BlockStorage storage;
  EXPECT_EQ(storage.Reserve(layer.GetWorkspaceSize(info), 40, 32), 0);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), storage, &info, 1.0f), 0);
  return out;
}

TEST(ConvolutionLayer, QuantisedCodesDoNotDependOnTheVectorLevel) {
  Layer message = ConvMessage(4, 9, 7, 5, 2, 3, 3, 1, 2, 1, 1);
  for (int i = 0; i < message.weights_size(); ++i) message.set_weights(i, (i % 7 - 3) * 0.1f);
  std::vector<std::uint8_t> in(4 * 9 * 7);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 37 % 256);
  std::vector<std::uint8_t> codes8[2];
  std::vector<std::int32_t> codes32[2];
  AdditionalInfo info8, info32;
  for (const bool force : {false, true}) {
    piximg_testing::ForceNoAvx2(force);
    LayerConvolution<linquant8, linquant8> to8;
    LayerConvolution<linquant8, linquant32> to32;
    ASSERT_EQ(to8.Load(message, "", 0, false), 0);
    ASSERT_EQ(to32.Load(message, "", 0, false), 0);
    codes8[force] = RunQuantised(to8, in, 9, 7, 4, info8);
    codes32[force] = RunQuantised(to32, in, 9, 7, 4, info32);
  }
  piximg_testing::ForceNoAvx2(false);
  EXPECT_EQ(codes8[0], codes8[1]);
  EXPECT_EQ(codes32[0], codes32[1]);
  // linquant8 results stand for [-1, 1]; linquant32 ones keep the products'
  // scale.
  EXPECT_EQ(info8.quant_scale, 1.0f / 127.0f);
  EXPECT_EQ(info8.quant_zero_point, 127);
  LayerConvolution<linquant8, linquant32> probe;
  ASSERT_EQ(probe.Load(message, "", 0, false), 0);
  EXPECT_EQ(info32.quant_scale, 0.02f * probe.weight_scale);
  EXPECT_EQ(info32.quant_zero_point, 0);
}

TEST(ConvolutionLayer, RangeQuantisationOfWeights) {
  std::uint8_t codes[3];
  float scale = 0.0f;
  std::int32_t zero = -1;
  const float halves[] = {0.5f, 0.5f, 0.5f};
  ASSERT_TRUE(QuantizeRangeU8(halves, 3, codes, scale, zero));
  EXPECT_EQ(scale, 0.5f / 255.0f);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(codes[0], 254);  // 0.5 / scale is 254.99998 in single precision
  const float zeros[] = {0.0f, 0.0f};
  ASSERT_TRUE(QuantizeRangeU8(zeros, 2, codes, scale, zero));
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(codes[0], 0);
  EXPECT_FALSE(QuantizeRangeU8(zeros, 0, codes, scale, zero));
}

}  // namespace
