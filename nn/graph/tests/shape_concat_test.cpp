// Batch normalisation, softmax, the shape layers, concatenation, sums and
// products: the cases their descriptions name, and what they refuse.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "nn/graph/combine_layers.h"
#include "nn/graph/tests/layer_support.h"

namespace nnalgebra {
namespace {

using testing::Applied;
using testing::ErrorOf;
using testing::FloatTensor;
using testing::Network;
using testing::Model;
using testing::Values;

std::vector<float> Apply(const std::string& shape, const std::string& layers, const std::vector<float>& x,
                         const TensorShape& input, const std::string& output = "out") {
  const auto network = Network(Model(shape, layers));
  Applied run(*network, {output}, FloatTensor(input, x));
  return Values(run.Pass().Saved(output));
}

TEST(BatchNormLayer, NeedsItsRunningStatistics) {
  const std::string sbn = R"({"name": "bn", "type": "sbn", "inputs": "input"})";
  const std::string noVars =
      testing::WeightsBytes({{"weights", {1}}, {"biases", {0}}, {"running_means", {0}}});
  EXPECT_EQ(ErrorOf([&] { Network(Model("[1, 1, 2]", sbn), {{"m/weights/bn.pb", noVars}}); }),
            "Assertion failed in loadWeightsFailed to find running means and running vars matrices for layer: bn\n");
  // Parameters of another channel count are refused at the first step.
  const std::string two = testing::WeightsBytes(
      {{"weights", {1, 1}}, {"biases", {0, 0}}, {"running_means", {0, 0}}, {"running_vars", {1, 1}}});
  const auto network = Network(Model("[3, 1, 2]", sbn), {{"m/weights/bn.pb", two}});
  EXPECT_NE(ErrorOf([&] { Applied(*network, {"bn"}, FloatTensor(TensorShape(3, 1, 2, 1), std::vector<float>(6))).Pass(); })
                .find("parameters do not hold one float per channel of its 3 channels"),
            std::string::npos);
}

TEST(BatchNormLayer, DescriptionKeepsOnlyChangedSettings) {
  const std::string weights = testing::WeightsBytes(
      {{"weights", {1}}, {"biases", {0}}, {"running_means", {0}}, {"running_vars", {1}}});
  testing::ScratchDir dir;
  for (const auto& [keys, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {R"(, "eps": 0.001, "track_running_stats": false)",
                      R"("track_running_stats":false,"eps":1.000000e-03)"}}) {
    const auto network =
        Network(Model("[1, 1, 2]", R"({"name": "bn", "type": "sbn", "inputs": "input")" + keys + "}"),
                {{"m/weights/bn.pb", weights}});
    const std::string text =
        testing::Emitted(*network->getLayerByName("bn"), testing::LocalPath(dir.path() + "/weights/bn.pb"));
    EXPECT_EQ(text.find("\"mom\""), std::string::npos) << text;
    if (expected.empty())
      EXPECT_EQ(text.find("\"eps\""), std::string::npos) << text;
    else
      EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
}

TEST(SoftmaxLayers, ValuesOfTheDescription) {
  const std::string softmax = R"({"name": "out", "type": "softmax", "inputs": "input"})";
  const std::string logsoftmax = R"({"name": "out", "type": "logsoftmax", "inputs": "input"})";
  const std::vector<float> a = Apply("[2, 1, 1]", softmax, {0, std::log(3.0f)}, TensorShape(2, 1, 1, 1));
  EXPECT_NEAR(a[0], 0.25f, 1e-7f);
  EXPECT_NEAR(a[1], 0.75f, 1e-7f);
  EXPECT_EQ(Apply("[2, 1, 1]", softmax, {1000, 1001}, TensorShape(2, 1, 1, 1)),
            Apply("[2, 1, 1]", softmax, {0, 1}, TensorShape(2, 1, 1, 1)));
  // One channel: over the positions.
  EXPECT_EQ(Apply("[1, 2, 2]", softmax, {0, 0, 0, 0}, TensorShape(1, 2, 2, 1)), std::vector<float>(4, 0.25f));
  EXPECT_EQ(Apply("[2, 1, 1]", logsoftmax, {3, 3}, TensorShape(2, 1, 1, 1)), std::vector<float>(2, -std::log(2.0f)));
  const auto network = Network(Model("[2, 1, 1]", R"({"name": "out", "type": "softmax", "inputs": "input",
                                                       "coef": 0.5, "sm_trust": 2})"));
  EXPECT_NE(testing::Emitted(*network->getLayerByName("out")).find(R"("balance_grad":0,"coef":0.5,"sm_trust":2.0)"),
            std::string::npos);
}

TEST(ShapeLayers, CropBounds) {
  std::vector<float> row(10);
  for (int i = 0; i < 10; ++i) row[i] = static_cast<float>(i);
  struct Case {
    const char* bounds;
    std::vector<float> kept;
  };
  const Case cases[] = {{R"(, "boundsX": [2, -2])", {2, 3, 4, 5, 6, 7}},
                        {R"(, "boundsX": [0, 0])", row},
                        {R"(, "boundsX": [3, 5])", {3, 4}},
                        {"", row}};
  for (const Case& c : cases)
    EXPECT_EQ(Apply("[1, 1, 10]", std::string(R"({"name": "out", "type": "crop", "inputs": "input")") + c.bounds + "}",
                    row, TensorShape(1, 1, 10, 1)),
              c.kept)
        << c.bounds;
  // Boxes outside the input are refused with the shapes; a short bounds
  // array by the description reader.
  for (const char* bounds : {"[5, 3]", "[-1, 0]", "[0, -12]", "[10, 0]"}) {
    const auto network = Network(Model("[1, 1, 10]", std::string(R"({"name": "out", "type": "crop", "inputs": "input",
                                                                     "boundsX": )") + bounds + "}"));
    EXPECT_NE(ErrorOf([&] { testing::Configure(*network, {"input"}, {"out"}); }).find("leaves the input of 10 x 1 x 1"),
              std::string::npos)
        << bounds;
  }
  EXPECT_NE(ErrorOf([] { Network(Model("[1, 1, 10]", R"({"name": "out", "type": "crop", "inputs": "input",
                                                          "boundsX": [2]})")); })
                .find("incorrect index: 1"),
            std::string::npos);
  // The quantised instances cannot crop.
  const auto u8 = Network(Model("[1, 1, 10]", R"({"name": "q", "type": "convert", "inputs": "input", "dt_src": "Real32",
                                                  "dt_dst": "LinQuantU8"},
                                                 {"name": "out", "type": "crop", "inputs": "q", "dt_src": "LinQuantU8",
                                                  "dt_dst": "LinQuantU8", "boundsX": [1, 0]})"));
  Applied run(*u8, {"out"}, FloatTensor(TensorShape(1, 1, 10, 1), row));
  EXPECT_EQ(run.infos.at("out").outputShape->W, 9u);
  EXPECT_EQ(ErrorOf([&] { run.Pass(); }), "Assertion failed in zeroFill\n");
}

TEST(ShapeLayers, UpsampleAndGetPart) {
  EXPECT_EQ(ErrorOf([] { Network(Model("[1, 1, 2]", R"({"name": "out", "type": "upsample", "inputs": "input",
                                                         "appsX": 0, "appsY": 1})")); }),
            "Layer \"out\" (upsample): factors 0x1 are not positive");
  EXPECT_EQ(ErrorOf([] { Network(Model("[1, 1, 2]", R"({"name": "out", "type": "getpart", "inputs": "input",
                                                         "n_parts": 0, "i_part": 0})")); }),
            "Layer \"out\" (getpart): parts n_parts 0, i_part 0, c_parts 1 (n_parts and c_parts must be positive, i_part "
            "not negative)");
  const auto part = [](int n, int nParts, int iPart, int cParts) {
    const auto network = Network(Model("[1, 1, 1]", R"({"name": "out", "type": "getpart", "inputs": "input", "n_parts": )" +
                                                        std::to_string(nParts) + ", \"i_part\": " + std::to_string(iPart) +
                                                        ", \"c_parts\": " + std::to_string(cParts) + "}"));
    std::vector<float> items(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(i)] = static_cast<float>(i);
    Applied run(*network, {"out"}, FloatTensor(TensorShape(1, 1, 1, static_cast<std::uint64_t>(n)), items), n);
    return Values(run.Pass().Saved("out"));
  };
  EXPECT_EQ(part(8, 4, 1, 2), (std::vector<float>{2, 3, 4, 5}));
  EXPECT_EQ(part(7, 2, 1, 1), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(ErrorOf([&] { part(7, 2, 0, 2); }), "Assertion failed in copyFromTensors have different shapes!\n");
  EXPECT_EQ(ErrorOf([&] { part(7, 2, 1, 2); }), "Assertion failed in checkBounds_\n");
}

TEST(ShapeLayers, WindowMaximum) {
  std::vector<float> plane(100, 0.0f);
  plane[1 * 10 + 3] = 5.0f;
  const auto window = [&](const std::string& fill) {
    return Apply("[1, 10, 10]",
                 R"({"name": "out", "type": "window_max", "inputs": "input", "window": [3, 3], "fill_mode": ")" + fill +
                     "\"}",
                 plane, TensorShape(1, 10, 10, 1));
  };
  const std::vector<float> lowest = window("neg_inf");
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(lowest[y * 10 + x], x >= 1 && x <= 4 && y <= 2 ? plane[y * 10 + x] : -FLT_MAX) << x << "," << y;
  EXPECT_EQ(ErrorOf([&] { window("nan"); }),
            "Assertion failed in applyMaxWindowCPUUnrecognized fill type in applyMaxWindow\n");
  EXPECT_EQ(ErrorOf([] {
              Apply("[2, 1, 2]", R"({"name": "out", "type": "window_max", "inputs": "input", "window": [1, 1]})",
                    {1, 2, 3, 4}, TensorShape(2, 1, 2, 1));
            }),
            "Assertion failed in applyMaxWindowCPUNumber of channels should be 1!\n");
  EXPECT_EQ(ErrorOf([] { Network(Model("[1, 1, 2]", R"({"name": "out", "type": "window_max", "inputs": "input",
                                                         "window": [0, 1]})")); }),
            "Layer \"out\" (window_max): window 0x1 is empty");
  const auto network = Network(Model("[1, 1, 2]", R"({"name": "out", "type": "window_max", "inputs": "input",
                                                       "window": [3, 2], "fill_mode": "neg_inf"})"));
  const std::string text = testing::Emitted(*network->getLayerByName("out"));
  EXPECT_NE(text.find(R"("window":[3,2])"), std::string::npos);
  EXPECT_EQ(text.find("fill_mode"), std::string::npos);
}

TEST(ConcatLayer, Refusals) {
  // Inputs that disagree in an extent that is not joined.
  const auto rows = Network(Model("[1, 2, 3]", R"({"name": "k", "type": "crop", "inputs": "input", "boundsY": [0, 1]},
                                                  {"name": "out", "type": "concat", "inputs": ["input", "k"],
                                                   "joinType": "joinX"})"));
  EXPECT_EQ(ErrorOf([&] { Applied(*rows, {"out"}, FloatTensor(TensorShape(1, 2, 3, 1), std::vector<float>(6))).Pass(); }),
            "Assertion failed in infer_fprop_: layer out: input input does not fit the output beside the inputs before "
            "it\n");
  // LinQuantU8 inputs of differing quantisation need a batch of one.
  const auto u8 = Network(Model("[1, 1, 2]", R"({"name": "a", "type": "convert", "inputs": "input", "dt_src": "Real32",
                                                 "dt_dst": "LinQuantU8"},
                                                {"name": "l", "type": "neuron", "inputs": "input",
                                                 "neuron": {"type": "linear", "a": 3}},
                                                {"name": "b", "type": "convert", "inputs": "l", "dt_src": "Real32",
                                                 "dt_dst": "LinQuantU8"},
                                                {"name": "out", "type": "concat", "inputs": ["a", "b"], "joinType": "joinC",
                                                 "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8"})"));
  EXPECT_EQ(ErrorOf([&] {
              Applied(*u8, {"out"}, FloatTensor(TensorShape(1, 1, 2, 2), {1, 2, 3, 4}), 2).Pass();
            }),
            "Assertion failed in infer_fprop_\n");
  const auto joinZ = Network(Model("[1, 1, 2]", R"({"name": "out", "type": "concat", "inputs": ["input"],
                                                    "joinType": "joinZ"})"));
  Applied unknown(*joinZ, {"out"}, FloatTensor(TensorShape(1, 1, 2, 1), {1, 2}));
  EXPECT_EQ(*unknown.infos.at("out").outputShape, TensorShape(0, 0, 0, 1));
  EXPECT_EQ(ErrorOf([&] { unknown.Pass(); }), "Assertion failed in infer_fprop_\n");
}

TEST(CombineLayers, BroadcastCodes) {
  struct Case {
    TensorShape a, b;
    int code;
  };
  const Case cases[] = {
      {{2, 3, 4, 1}, {2, 3, 4, 5}, 4}, {{2, 1, 1, 1}, {2, 3, 1, 1}, 3}, {{1, 1, 1, 1}, {1, 3, 4, 1}, 3},
      {{1, 1, 1, 1}, {5, 1, 1, 1}, 0}, {{2, 3, 1, 1}, {2, 3, 4, 1}, 2}, {{2, 1, 4, 1}, {2, 3, 4, 1}, 1},
      {{1, 3, 4, 1}, {2, 3, 4, 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(compareSize(c.a, c.b), c.code);
  EXPECT_EQ(ErrorOf([] { compareSize({1, 1, 1, 1}, {2, 3, 4, 1}); }), "Assertion failed in compareSize\n");
  EXPECT_EQ(ErrorOf([] { compareSize({2, 3, 3, 1}, {2, 3, 4, 1}); }), "Assertion failed in compareSize\n");
}

TEST(CombineLayers, SpreadingOverTheColumnsAloneIsRefused) {
  const std::string rows = R"({"name": "cols", "type": "pool", "inputs": "input", "pool": "max", "fullImageX": true,
                               "fparams": {"f": [1, 1], "n": 2}},)";
  EXPECT_EQ(ErrorOf([&] {
              Apply("[2, 3, 4]", rows + R"({"name": "out", "type": "sum", "inputs": ["input", "cols"]})",
                    std::vector<float>(24), TensorShape(2, 3, 4, 1));
            }),
            "Assertion failed in get_sum_out\n");
  EXPECT_EQ(ErrorOf([&] {
              Apply("[2, 3, 4]", rows + R"({"name": "out", "type": "mult", "inputs": ["input", "cols"]})",
                    std::vector<float>(24), TensorShape(2, 3, 4, 1));
            }),
            "Assertion failed in get_product_out\n");
}

TEST(CombineLayers, ExtendBatchOfDifferentBatchCounts) {
  const auto network = Network(Model("[1, 1, 1]", R"({"name": "two", "type": "getpart", "inputs": "input", "n_parts": 3,
                                                      "i_part": 0},
                                                     {"name": "three", "type": "getpart", "inputs": "input",
                                                      "n_parts": 2, "i_part": 1},
                                                     {"name": "out", "type": "extendbatch", "inputs": ["two", "three"]})"));
  Applied run(*network, {"out"}, FloatTensor(TensorShape(1, 1, 1, 6), {0, 1, 2, 3, 4, 5}), 6);
  EXPECT_EQ(Values(run.Pass().Saved("out")), (std::vector<float>{0, 1, 3, 4, 5}));
}

// Backward steps, called on tensors of the test's own making.
TEST(CombineLayers, GradientsReachEveryInput) {
  const auto network = Network(Model("[2, 1, 2]", R"({"name": "c0", "type": "crop", "inputs": "input",
                                                      "boundsC": [0, 1]},
                                                     {"name": "s", "type": "sum", "inputs": ["input", "c0"]},
                                                     {"name": "m", "type": "mult", "inputs": ["input", "input", "c0"]})"));
  const auto configured = testing::Configure(*network, {"input"}, {"s", "m"});
  RuntimeInfos infos;
  infos = configured.infos;
  PropagationInfo info;
  info.runtimeInfos = &infos;
  info.batchSize = 1;
  info.fixedShapes["input"] = TensorShape(2, 1, 2, 1);
  network->calcShapes(info, false);
  TensorMap t{{"input", FloatTensor({2, 1, 2, 1}, {1, 2, 3, 4}).release()},
              {"c0", FloatTensor({1, 1, 2, 1}, {1, 2}).release()},
              {"s_grad", FloatTensor({2, 1, 2, 1}, {1, 10, 100, 1000}).release()},
              {"m_grad", FloatTensor({2, 1, 2, 1}, {1, 1, 1, 1}).release()},
              {"input_grad", FloatTensor({2, 1, 2, 1}, {0, 0, 0, 0}).release()},
              {"c0_grad", FloatTensor({1, 1, 2, 1}, {0, 0}).release()}};
  TensorMapGuard guard(t);
  BlockStorage storage;
  const_cast<AbstractLayer*>(network->getLayerByName("s"))->bprop_(t, storage, info);
  EXPECT_EQ(Values(*t.at("input_grad")), (std::vector<float>{1, 10, 100, 1000}));
  EXPECT_EQ(Values(*t.at("c0_grad")), (std::vector<float>{101, 1010}));  // summed over the channels
  const_cast<AbstractLayer*>(network->getLayerByName("m"))->bprop_(t, storage, info);
  // d(x * x * c)/dx, counted once per listing of x: each listing gets c
  // alone (the other listing has the same name); dc = sum over channels of x*x.
  EXPECT_EQ(Values(*t.at("input_grad")), (std::vector<float>{1 + 2 * 1, 10 + 2 * 2, 100 + 2 * 1, 1000 + 2 * 2}));
  EXPECT_EQ(Values(*t.at("c0_grad")), (std::vector<float>{101 + 1 + 9, 1010 + 4 + 16}));
}

}  // namespace
}  // namespace nnalgebra
