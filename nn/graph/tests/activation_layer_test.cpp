// The activation layer: its description, the values the texts of its kinds
// name, its LinQuantI32 instance against the emulation of its integer forms
// (with the LinQuantI32 pooling, fed the same way), and its refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "nn/graph/activation_layer.h"
#include "nn/graph/tests/layer_support.h"

namespace nnalgebra {
namespace {

using testing::Applied;
using testing::ErrorOf;
using testing::FloatTensor;
using testing::LayerFixture;
using testing::Network;
using testing::Values;

std::string OneLayer(const std::string& keys, const std::string& shape = "[1, 1, 5]") {
  return "{\"shape_map\": {\"input\": " + shape + "}, \"layers\": [{\"name\": \"out\", \"inputs\": \"input\", " + keys +
         "}]}";
}

std::vector<float> Activate(const std::string& neuron, const std::vector<float>& x) {
  const auto network = Network(OneLayer("\"type\": \"neuron\", \"neuron\": " + neuron,
                                        "[1, 1, " + std::to_string(x.size()) + "]"));
  Applied run(*network, {"out"}, FloatTensor(TensorShape(1, 1, x.size(), 1), x));
  return Values(run.Pass().Saved("out"));
}

TEST(ActivationLayer, ValuesOfTheKinds) {
  struct Case {
    const char* neuron;
    std::vector<float> in, out;
  };
  const Case cases[] = {
      {R"({"type": "symrelu"})", {-3, -1, 0.5f, 1, 7}, {-1, -1, 0.5f, 1, 1}},
      {R"({"type": "rf", "a": 1, "b": 1})", {3}, {0.75f}},
      {R"({"type": "rf", "a": 2, "b": 0})", {-2}, {1}},
      {R"({"type": "rf", "a": 0, "b": 3})", {-7, 5}, {0.25f, 0.25f}},
      {R"({"type": "sympow", "a": 1})", {3, -2}, {3, -2}},
      {R"({"type": "sympow", "a": 2})", {1, -1}, {1.5f, -1.5f}},
      {R"({"type": "linear", "a": 2, "b": 1})", {3}, {7}},
      // Where expf leaves the float range: the limits, never NaN.
      {R"({"type": "tanh"})", {100, -100, 89, -89}, {1, -1, 1, -1}},
      {R"({"type": "softrelu"})", {100}, {100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.neuron);
    EXPECT_EQ(Activate(c.neuron, c.in), c.out);
  }
  // relu keeps -0 and NaN as they are.
  const std::vector<float> relu = Activate(R"({"type": "relu"})", {-0.0f, NAN, -2.0f});
  EXPECT_TRUE(std::signbit(relu[0]));
  EXPECT_TRUE(std::isnan(relu[1]));
  EXPECT_FALSE(std::signbit(relu[2]));
  // a = -2 takes powf, not the repeated squaring of a huge unsigned exponent.
  EXPECT_EQ(Activate(R"({"type": "rf", "a": -2, "b": 0})", {2}), std::vector<float>{::powf(2, -2) / ::powf(2, -2)});
}

TEST(ActivationLayer, DescriptionIsWrittenBack) {
  const auto network = Network(OneLayer(R"("type": "neuron", "neuron": {"type": "linear", "a": 2, "b": 0.5})"));
  const std::string text = testing::Emitted(*network->getLayerByName("out"));
  EXPECT_NE(text.find(R"("fused_activation":{"a":2.0,"b":0.5,"type":"linear"})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("neuron":{"type":"linear","a":2.0,"b":0.5})"), std::string::npos) << text;
}

TEST(ActivationLayer, Refusals) {
  EXPECT_EQ(ErrorOf([] { Network(OneLayer(R"("type": "neuron", "neuron": {"type": "foo"})")); }),
            "Assertion failed in ActivationLayer\n");
  EXPECT_NE(ErrorOf([] { Network(OneLayer(R"("type": "neuron")")); }).find("calling MaybeChild(a) from non-existing node"),
            std::string::npos);
  EXPECT_NE(ErrorOf([] { Network(OneLayer(R"("type": "neuron", "neuron": {"a": 1})")); }), "<no exception>");
  // Accepted names without a computation fail at the first step.
  for (const char* kind : {"threshold", "pow", "sqrt"}) {
    const auto network = Network(OneLayer(std::string(R"("type": "neuron", "neuron": {"type": ")") + kind + "\"}"));
    EXPECT_EQ(ErrorOf([&] { Applied(*network, {"out"}, FloatTensor(TensorShape(1, 1, 5, 1), {1, 2, 3, 4, 5})).Pass(); }),
              "Assertion failed in activate_cpu_<nnalgebra::DataType::Real32, nnalgebra::DataType::Real32>"
              "ActFunction::activate_cpu_: Unknown activation type\n");
  }
  // The one-channel backward step: nothing without an input gradient, a
  // refusal with one.
  const auto network = Network(OneLayer(R"("type": "neuron", "neuron": {"type": "relu"})"));
  auto& layer = const_cast<AbstractLayer&>(*network->getLayerByName("out"));
  TensorMap tensors{{"input", new CPUMatrixFloat(TensorShape(1, 1, 5, 1))},
                    {"out", new CPUMatrixFloat(TensorShape(1, 1, 5, 1))},
                    {"out_grad", new CPUMatrixFloat(TensorShape(1, 1, 5, 1))}};
  TensorMapGuard guard(tensors);
  BlockStorage storage;
  PropagationInfo info;
  EXPECT_EQ(layer.bprop_(tensors, storage, info), 0);
  tensors["input_grad"] = new CPUMatrixFloat(TensorShape(1, 1, 5, 1));
  EXPECT_EQ(ErrorOf([&] { layer.bprop_(tensors, storage, info); }),
            "Assertion failed in computeGradActFunction::computeGrad: Unable to backprop\n");
}

TEST(ActivationLayer, OutputSmallerThanTheInputIsRefused) {
  const CPUMatrixFloat in(TensorShape(1, 1, 4, 1));
  CPUMatrixFloat out(TensorShape(1, 1, 3, 1));
  EXPECT_NE(ErrorOf([&] { activate<DataType::Real32>(ActFunction{kActRelu, 0, 0}, in, out); }).find("activate"),
            std::string::npos);
}

std::unique_ptr<IMatrix2> Codes(const TensorShape& shape, const std::vector<std::int32_t>& codes, float scale) {
  std::unique_ptr<IMatrix2> t(IMatrix::create(false, DataType::LinQuantI32));
  t->resize(shape);
  std::memcpy(t->data<std::int32_t>(), codes.data(), codes.size() * 4);
  t->linquant32Scales()[0].scale = scale;
  return t;
}

TEST(LinQuantI32Layers, EqualTheEmulationOfTheirIntegerForms) {
  std::ifstream list(LayerFixture("i32_cases.txt"));
  std::string line;
  int count = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t C, H, W;
    std::uint32_t scaleBits;
    fields >> name >> C >> H >> W >> scaleBits;
    SCOPED_TRACE(name);
    const float scale = testing::FromBits(scaleBits);
    const auto network = testing::LoadModel(LayerFixture(name + "/nn_info.json"));
    Applied run(*network, {"out"},
                Codes(TensorShape(C, H, W, 1), testing::ReadArray<std::int32_t>(LayerFixture(name + ".in")), scale));
    run.Pass();
    const IMatrix2& out = *run.tensors.at("out");
    const std::int32_t* got = out.data<std::int32_t>();
    EXPECT_EQ(std::vector<std::int32_t>(got, got + out.size()),
              testing::ReadArray<std::int32_t>(LayerFixture(name + ".out")));
    EXPECT_EQ(out.linquant32Scales()[0].scale, scale);
    ++count;
  }
  EXPECT_EQ(count, 11);
}

TEST(LinQuantI32Layers, ValuesOfTheKinds) {
  const auto run = [](const std::string& neuron, std::vector<std::int32_t> q, float s) {
    const auto network = Network(OneLayer(R"("type": "neuron", "dt_src": "LinQuantI32", "dt_dst": "LinQuantI32",
                                             "neuron": )" + neuron,
                                          "[1, 1, " + std::to_string(q.size()) + "]"));
    Applied applied(*network, {"out"}, Codes(TensorShape(1, 1, q.size(), 1), q, s));
    applied.Pass();
    const std::int32_t* p = applied.tensors.at("out")->data<std::int32_t>();
    return std::vector<std::int32_t>(p, p + q.size());
  };
  EXPECT_EQ(run(R"({"type": "symrelu"})", {-500, -100, 3, 100, 101}, 0.01f),
            (std::vector<std::int32_t>{-100, -100, 3, 100, 100}));
  EXPECT_EQ(run(R"({"type": "exp"})", {2}, 0.5f), std::vector<std::int32_t>{5});
  // A float-only kind fails at the first step, after the output's scale is set.
  const auto network = Network(OneLayer(R"("type": "neuron", "dt_src": "LinQuantI32", "dt_dst": "LinQuantI32",
                                           "neuron": {"type": "tanh"})"));
  Applied applied(*network, {"out"}, Codes(TensorShape(1, 1, 5, 1), {1, 2, 3, 4, 5}, 0.25f));
  EXPECT_EQ(ErrorOf([&] { applied.Pass(); }),
            "Assertion failed in activate_cpu_<nnalgebra::DataType::LinQuantI32, nnalgebra::DataType::LinQuantI32>"
            "ActFunction::activate_cpu_: Unknown activation type\n");
  EXPECT_EQ(applied.tensors.at("out")->linquant32Scales()[0].scale, 0.25f);
}

}  // namespace
}  // namespace nnalgebra
