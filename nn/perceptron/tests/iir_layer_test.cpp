// Recursive filter layers: the worked rows, directions and refusals. Larger
// filters are checked against scipy.signal.lfilter by the script's models
// (nn/testdata/perceptron).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nn/perceptron/iir_layer.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;

// One channel, one filter, a 1 x 1 feed-forward kernel b = 1 and a 1 x 1
// feedback kernel a = -0.5 at lag 1, over a width x height plane.
Layer IirMessage(const std::string& direction, int width, int height) {
  Layer layer = Message("iir", pb::Recognizer_NeuralNetworkLayer_LayerType_IIR);
  layer.set_channels(1);
  layer.set_filters_per_group(1);
  layer.set_groups(1);
  layer.set_direction(direction);
  layer.set_feedback_offset(1);
  SetSize(layer.mutable_filter_size(), 1, 1);
  SetSize(layer.mutable_feedback_size(), 1, 1);
  SetSize(layer.mutable_weights_size_xy(), 1, 1);
  SetSize(layer.mutable_feedback_weights_size_xy(), 1, 1);
  layer.add_weights(1.0f);
  layer.add_feedback_weights(-0.5f);
  SetSize(layer.mutable_input_size(), width, height);
  return layer;
}

std::vector<float> Filter(const Layer& message, const std::vector<float>& in, int width, int height) {
  LayerIIR<float> layer;
  EXPECT_EQ(layer.Load(message, "", 0, false), 0);
  std::vector<float> out(in.size(), -7.0f);
  Scratch scratch;
  AdditionalInfo info;
  info.input_width = width;
  info.input_height = height;
  info.input_channels = 1;
  EXPECT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), 0);
  return out;
}

TEST(IirLayer, WorkedRowsInEveryDirection) {
  const std::vector<float> impulse = {1, 0, 0, 0};
  const std::vector<float> decay = {1, 0.5f, 0.25f, 0.125f};
  EXPECT_EQ(Filter(IirMessage("LR", 4, 1), impulse, 4, 1), decay);
  EXPECT_EQ(Filter(IirMessage("RL", 4, 1), {0, 0, 0, 1}, 4, 1), (std::vector<float>{0.125f, 0.25f, 0.5f, 1}));
  EXPECT_EQ(Filter(IirMessage("TB", 1, 4), impulse, 1, 4), decay);
  // Any other text scans bottom to top.
  EXPECT_EQ(Filter(IirMessage("up", 1, 4), {0, 0, 0, 1}, 1, 4), (std::vector<float>{0.125f, 0.25f, 0.5f, 1}));
  LayerIIR<float> layer;
  ASSERT_EQ(layer.Load(IirMessage("RL", 4, 1), "", 0, false), 0);
  EXPECT_TRUE(layer.horizontal);
  EXPECT_EQ(layer.GetType(), MRLT_IIR);
}

TEST(IirLayer, RefusesInconsistentModels) {
  struct Case {
    const char* what;
    void (*change)(Layer&);
  };
  const Case cases[] = {
      {"no input size", [](Layer& l) { l.clear_input_size(); }},
      {"no direction", [](Layer& l) { l.clear_direction(); }},
      {"lag 0", [](Layer& l) { l.set_feedback_offset(0); }},
      {"groups 0", [](Layer& l) { l.set_groups(0); }},
      {"two filters for one channel", [](Layer& l) { l.set_filters_per_group(2); }},
      {"table beyond its list", [](Layer& l) { SetSize(l.mutable_weights_size_xy(), 2, 1); }},
      {"feedback too short for its taps", [](Layer& l) { SetSize(l.mutable_feedback_size(), 2, 1); }},
      {"empty kernel", [](Layer& l) { SetSize(l.mutable_filter_size(), 0, 1); }},
  };
  for (const Case& c : cases) {
    Layer message = IirMessage("LR", 4, 1);
    c.change(message);
    LayerIIR<float> layer;
    EXPECT_EQ(layer.Load(message, "", 0, false), -1) << c.what;
  }
}

TEST(IirLayer, ApplyRefusesAnotherShapeAndQuantisedTypes) {
  LayerIIR<float> layer;
  ASSERT_EQ(layer.Load(IirMessage("LR", 4, 1), "", 0, false), 0);
  std::vector<float> in(8, 1.0f), out(8, -7.0f);
  Scratch scratch;
  AdditionalInfo info;
  info.input_width = 8;
  info.input_height = 1;
  info.input_channels = 1;
  EXPECT_EQ(layer.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), -1);
  EXPECT_EQ(out, std::vector<float>(8, -7.0f));
  LayerIIR<linquant8> quantised;
  ASSERT_EQ(quantised.Load(IirMessage("LR", 4, 1), "", 0, false), 0);
  info.input_width = 4;
  EXPECT_EQ(quantised.Apply(in.data(), out.data(), scratch.storage, &info, 1.0f), -3);
}

}  // namespace
