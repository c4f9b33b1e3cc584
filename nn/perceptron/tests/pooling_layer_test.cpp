// Pooling layers: output shapes, window placement, the reductions of each
// element type and the refusals of models and inputs.

#include <gtest/gtest.h>

#include <vector>

#include "nn/perceptron/pooling_layer.h"
#include "nn/perceptron/tests/layer_messages.h"
#include "piximg/cpu_features.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

LayerParameters PoolingParameters(int width, int height, int window_x, int window_y, int stride_x, int stride_y,
                                  const char* kind, int pad_x = 0, int pad_y = 0) {
  LayerParameters p;
  p.channels = 1;
  p.input_width = width;
  p.input_height = height;
  p.window_width = window_x;
  p.window_height = window_y;
  p.stride_x = stride_x;
  p.stride_y = stride_y;
  p.pad_x = pad_x;
  p.pad_y = pad_y;
  p.pooling_kind = kind;
  return p;
}

template <typename T>
std::vector<CodeOf<T>> Pool(const PoolingLayerBase& layer, AdditionalInfo& info, const std::vector<CodeOf<T>>& in,
                            int expected_result = 0) {
  std::vector<CodeOf<T>> out(static_cast<std::size_t>(std::max<std::int64_t>(layer.GetOutputBufferSize(info), 0)) /
                             sizeof(CodeOf<T>));
  BlockStorage storage;
  EXPECT_EQ(storage.Reserve(layer.GetWorkspaceSize(info), 9, 32), 0);
  EXPECT_EQ(layer.Apply(in.data(), out.data(), storage, &info, 0.0f), expected_result);
  return out;
}

template <typename T>
std::vector<CodeOf<T>> Configured(const LayerParameters& params, const std::vector<CodeOf<T>>& in) {
  LayerPooling<T> layer;
  EXPECT_EQ(layer.Configure(params), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  return Pool<T>(layer, info, in);
}

TEST(PoolingLayer, MaximaOfTheQuadrants) {
  LayerPooling<float> layer;
  ASSERT_EQ(layer.Load(PoolingMessage(4, 4, 1, 2, 2, 2, 2), "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  const std::vector<float> in = {1, 9, 2, 3,  //
                                 4, 5, 8, 7,  //
                                 6, 0, 1, 1,  //
                                 2, 3, 4, 2};
  EXPECT_EQ(Pool<float>(layer, info, in), (std::vector<float>{9, 8, 6, 4}));
  EXPECT_EQ(info.output_width, 2);
  EXPECT_EQ(info.output_height, 2);
  EXPECT_EQ(layer.GetType(), MRLT_POOLING);
}

TEST(PoolingLayer, PaddingTypesRoundTheOutputDownOrUp) {
  const std::vector<float> in = {1, 2, 3, 4, 5};
  LayerParameters params = PoolingParameters(5, 1, 2, 1, 2, 1, "max");
  EXPECT_EQ(Configured<float>(params, in), (std::vector<float>{2, 4}));
  params.padding_type = PPT_CEIL;
  EXPECT_EQ(Configured<float>(params, in), (std::vector<float>{2, 4, 5}));
}

TEST(PoolingLayer, AveragesCountOnlyTheElementsInsideTheInput) {
  const std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<float> out = Configured<float>(PoolingParameters(3, 3, 3, 3, 1, 1, "avg", 1, 1), in);
  EXPECT_EQ(out, (std::vector<float>{(1 + 2 + 4 + 5) / 4.0f, (1 + 2 + 3 + 4 + 5 + 6) / 6.0f, (2 + 3 + 5 + 6) / 4.0f,
                                     (1 + 2 + 4 + 5 + 7 + 8) / 6.0f, 45 / 9.0f, (2 + 3 + 5 + 6 + 8 + 9) / 6.0f,
                                     (4 + 5 + 7 + 8) / 4.0f, (4 + 5 + 6 + 7 + 8 + 9) / 6.0f, (5 + 6 + 8 + 9) / 4.0f}));
  // A one-column window of two rows averages each column pair.
  EXPECT_EQ(Configured<linquant32>(PoolingParameters(3, 2, 1, 2, 1, 1, "avg"), {1, 2, -3, 2, 7, -4}),
            (std::vector<std::int32_t>{2, 5, -4}));
}

TEST(PoolingLayer, WindowsAreClippedToTheActualInput) {
  LayerPooling<float> layer;
  ASSERT_EQ(layer.Configure(PoolingParameters(8, 8, 8, 8, 1, 1, "avg")), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  info.input_width = info.input_height = 6;
  std::vector<float> in(36);
  for (int i = 0; i < 36; ++i) in[i] = static_cast<float>(i);
  EXPECT_EQ(Pool<float>(layer, info, in), std::vector<float>{17.5f});
  EXPECT_EQ(info.window_width, 6);
  EXPECT_EQ(info.window_height, 6);
}

TEST(PoolingLayer, IntegerAveragesRoundHalvesAwayFromZero) {
  EXPECT_EQ(Configured<linquant32>(PoolingParameters(2, 2, 2, 2, 2, 2, "avg"), {1, 2, 1, 2}), std::vector<std::int32_t>{2});
  EXPECT_EQ(Configured<linquant32>(PoolingParameters(2, 2, 2, 2, 2, 2, "avg"), {-1, -2, -1, -2}),
            std::vector<std::int32_t>{-2});
  EXPECT_EQ(Configured<linquant32>(PoolingParameters(3, 3, 3, 3, 3, 3, "avg"), {1, 1, 1, 1, 0, 0, 0, 0, 0}),
            std::vector<std::int32_t>{1});
  EXPECT_EQ(Configured<linquant32>(PoolingParameters(3, 1, 1, 1, 1, 1, "avg"), {7, -7, 0}),
            (std::vector<std::int32_t>{7, -7, 0}));
  EXPECT_EQ(Configured<linquant8>(PoolingParameters(2, 2, 2, 2, 2, 2, "avg"), {200, 200, 200, 200}),
            std::vector<std::uint8_t>{200});
  EXPECT_EQ(Configured<linquant8>(PoolingParameters(2, 2, 2, 2, 2, 2, "sum"), {200, 200, 200, 200}),
            std::vector<std::uint8_t>{32});
  EXPECT_EQ(Configured<linquant8>(PoolingParameters(3, 2, 2, 2, 1, 1, "min"), {9, 3, 200, 4, 8, 1}),
            (std::vector<std::uint8_t>{3, 1}));
}

TEST(PoolingLayer, GroupsReduceTheirChannelsTogether) {
  Layer message = PoolingMessage(2, 2, 6, 2, 2, 2, 2);
  message.set_groups(3);
  LayerPooling<float> layer;
  ASSERT_EQ(layer.Load(message, "", 0, false), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  std::vector<float> in(24);
  for (int i = 0; i < 24; ++i) in[i] = static_cast<float>((i * 7) % 24);
  const std::vector<float> out = Pool<float>(layer, info, in);
  ASSERT_EQ(info.output_channels, 3);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(out[g], *std::max_element(in.begin() + 8 * g, in.begin() + 8 * g + 8));
}

TEST(PoolingLayer, VectorAndPlainRowPassesAgree) {
  LayerPooling<float> layer;
  ASSERT_EQ(layer.Configure(PoolingParameters(37, 9, 3, 4, 2, 2, "avg", 1, 1)), 0);
  std::vector<float> in(37 * 9);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((i * 37) % 101) * 0.1f - 3.0f;
  for (const char* kind : {"avg", "max", "min", "sum"}) {
    LayerPooling<float> each;
    LayerParameters params = PoolingParameters(37, 9, 3, 4, 2, 2, kind, 1, 1);
    ASSERT_EQ(each.Configure(params), 0);
    AdditionalInfo info;
    each.FillInfo(info);
    const std::vector<float> wide = Pool<float>(each, info, in);
    piximg_testing::ForceNoAvx2(true);
    const std::vector<float> narrow = Pool<float>(each, info, in);
    piximg_testing::ForceNoAvx2(false);
    EXPECT_EQ(wide, narrow) << kind;
  }
}

TEST(PoolingLayer, ModelsAreRefusedWithTheirMessages) {
  const struct {
    const char* what;
    Layer message;
    const char* error;
  } cases[] = {
      {"no padding type", [] { Layer m = PoolingMessage(4, 4, 1, 2, 2, 2, 2); m.clear_pooling_padding(); return m; }(),
       "Unsupported pooling padding type\n"},
      {"padding type 1",
       [] {
         Layer m = PoolingMessage(4, 4, 1, 2, 2, 2, 2);
         m.set_pooling_padding(pb::Recognizer_NeuralNetworkLayer_PoolingPadding_POOLING_PADDING_1);
         return m;
       }(),
       "Unsupported pooling padding type\n"},
      {"6 channels, 4 groups", [] { Layer m = PoolingMessage(4, 4, 6, 2, 2, 2, 2); m.set_groups(4); return m; }(),
       "In pooling channels must be divisible by groups like in convolutions\n"},
      {"stride 0", PoolingMessage(4, 4, 1, 2, 2, 0, 2), "Wrong stride\n"},
      {"no kind", [] { Layer m = PoolingMessage(4, 4, 1, 2, 2, 2, 2); m.clear_pooling_kind(); return m; }(), ""},
      {"no window", [] { Layer m = PoolingMessage(4, 4, 1, 2, 2, 2, 2); m.clear_window_size(); return m; }(), ""},
      {"groups 0", [] { Layer m = PoolingMessage(4, 4, 2, 2, 2, 2, 2); m.set_groups(0); return m; }(), ""},
      {"channels 0", PoolingMessage(4, 4, 0, 2, 2, 2, 2), ""},
      {"window 0", PoolingMessage(4, 4, 1, 0, 2, 2, 2), ""},
      {"padding as wide as the window", PoolingMessage(4, 4, 1, 2, 2, 1, 1, 2, 0), ""},
  };
  for (const auto& c : cases) {
    LayerPooling<float> layer;
    testing::internal::CaptureStderr();
    EXPECT_EQ(layer.Load(c.message, "", 0, false), -1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.what;
  }
  Layer three_groups = PoolingMessage(4, 4, 6, 2, 2, 2, 2);
  three_groups.set_groups(3);
  LayerPooling<float> layer;
  ASSERT_EQ(layer.Load(three_groups, "", 0, false), 0);
  EXPECT_EQ(layer.output_channels, 3);
}

TEST(PoolingLayer, AnUnknownPaddingTypeLeavesTheOutputShape) {
  LayerParameters params = PoolingParameters(5, 1, 2, 1, 2, 1, "max");
  params.padding_type = 2;
  LayerPooling<float> layer;
  ASSERT_EQ(layer.Configure(params), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  info.output_width = 11;
  info.output_height = 12;
  testing::internal::CaptureStderr();
  layer.ComputeOutputShape(info);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown pooling type\n");
  EXPECT_EQ(info.output_width, 11);
  EXPECT_EQ(info.output_height, 12);
  EXPECT_EQ(info.window_width, 2);
  EXPECT_EQ(LayerPooling<float>().Configure(PoolingParameters(5, 1, 2, 1, 2, 1, "median")), -1);
}

TEST(PoolingLayer, WindowsLeftEmptyByASmallerInputAreRefused) {
  // A 3 x 3 window with padding 1 on an actual input of width 1: the window
  // shrinks to 1 column, which padding alone would fill.
  LayerPooling<linquant32> layer;
  ASSERT_EQ(layer.Configure(PoolingParameters(6, 6, 3, 3, 1, 1, "avg", 1, 1)), 0);
  AdditionalInfo info;
  layer.FillInfo(info);
  info.input_width = 1;
  const std::vector<std::int32_t> in(6, 1);
  Pool<linquant32>(layer, info, in, -1);
  // Inputs that do not divide into the groups are refused too.
  layer.FillInfo(info);
  info.input_channels = 0;
  Pool<linquant32>(layer, info, std::vector<std::int32_t>(36, 1), -1);
}

}  // namespace
