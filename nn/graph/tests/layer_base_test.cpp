// The layer bases: common description keys and their written form, the
// weight-, cost- and window-layer keys, loop positions and the interface's
// defaults.

#include <gtest/gtest.h>

#include <sstream>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/abstract_cost_layer.h"
#include "nn/graph/abstract_weight_layer.h"
#include "nn/graph/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::Emitted;
using testing::ErrorOf;
using testing::Json;

class Probe : public testing::NullLayer<AbstractLayer> {
 public:
  using NullLayer::NullLayer;
  std::size_t calcRequiredMemory_(TensorShape input, const ParallelParams& parallel) const override {
    ++estimates;
    return input.size() * static_cast<std::size_t>(parallel.threads);
  }
  void setGradProducer(bool value) { gradProducer = value; }
  mutable int estimates = 0;
};

struct Made {
  explicit Made(const std::string& text) : json(text), layer(nullptr, json.root, "probe") {}
  Json json;
  Probe layer;
};

TEST(CommonKeys, InputsAndDataTypes) {
  EXPECT_EQ(Made(R"({"type": "t", "inputs": "x"})").layer.getInputNames(), std::vector<std::string>{"x"});
  EXPECT_EQ(Made(R"({"type": "t", "inputs": ["a", "b"]})").layer.getInputNames(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Made(R"({"type": "t"})").layer.getInputNames().empty());

  const Made quantised(R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantI32"})");
  EXPECT_EQ(quantised.layer.getInputDataType(), DataType::LinQuantU8);
  EXPECT_EQ(quantised.layer.getOutputDataType(), DataType::LinQuantI32);
  // Without "dt_src" the constructor leaves both Real32, whatever "dt_dst" says.
  const Made dstOnly(R"({"type": "t", "dt_dst": "LinQuantU8"})");
  EXPECT_EQ(dstOnly.layer.getOutputDataType(), DataType::Real32);
  const Made unknown(R"({"type": "t", "dt_src": "real32", "dt_dst": "Real32"})");
  EXPECT_EQ(static_cast<int>(unknown.layer.getInputDataType()), -1);
  EXPECT_NE(Emitted(unknown.layer).find(R"("dt_src":"Invalid")"), std::string::npos);
  EXPECT_NE(ErrorOf([] { Made(R"({"type": "t", "dt_src": "Real32"})"); }).find("node not a string"),
            std::string::npos);
  EXPECT_NE(ErrorOf([] { Made(R"({"inputs": "x"})"); }).find("node not a string"), std::string::npos);
}

TEST(CommonKeys, FusedActivation) {
  const Made relu(R"({"type": "t", "fused_activation": {"type": "relu"}})");
  EXPECT_EQ(relu.layer.getActivation().type, kActRelu);
  EXPECT_EQ(relu.layer.getActivation().a, 0.0f);
  const Made linear(R"({"type": "t", "fused_activation": {"type": "linear", "a": 2, "b": -0.5}})");
  EXPECT_EQ(linear.layer.getActivation().type, kActLinear);
  EXPECT_EQ(linear.layer.getActivation().a, 2.0f);
  EXPECT_EQ(linear.layer.getActivation().b, -0.5f);
  EXPECT_EQ(Made(R"({"type": "t"})").layer.getActivation().type, kActNone);
  for (const char* kind : {"gelu", "Relu"})
    EXPECT_EQ(ErrorOf([&] { Made(std::string(R"({"type": "t", "fused_activation": {"type": ")") + kind + "\"}}"); }),
              std::string("Assertion failed in setMode") + kind + " not implemented activation type\n");
}

TEST(CommonKeys, WrittenBackInOrder) {
  EXPECT_EQ(Emitted(Made(R"({"type": "t", "to_save": 0})").layer),
            R"({"type":"t","name":"probe","gradProducer":true,"inputs":[],"dt_src":"Real32","dt_dst":"Real32"})");
  const Made full(
      R"({"type": "t", "inputs": ["a", "b"], "to_save": 3, "fullImageY": true, "dt_src": "LinQuantS5",
          "dt_dst": "Real32", "fused_activation": {"type": "sympow", "a": 0.5, "b": 2}})");
  EXPECT_EQ(Emitted(full.layer),
            R"({"type":"t","name":"probe","gradProducer":true,"to_save":3,"fullImageY":true,"inputs":["a","b"],)"
            R"("dt_src":"LinQuantS5","dt_dst":"Real32","fused_activation":{"a":0.5,"b":2.0,"type":"sympow"}})");
}

TEST(LayerInterface, Defaults) {
  Made made(R"({"type": "t"})");
  Probe& layer = made.layer;
  EXPECT_EQ(layer.getTensorName("conv_out"), "probe_conv_out");
  EXPECT_EQ(layer.getGradName(), "probe_grad");
  EXPECT_EQ(AbstractLayer::getGradName("x"), "x_grad");
  EXPECT_FALSE(layer.hasWeights());
  EXPECT_FALSE(layer.isQuantized());
  TensorMap tensors;
  BlockStorage storage;
  PropagationInfo info;
  EXPECT_EQ(ErrorOf([&] { layer.bprop_(tensors, storage, info); }), "Assertion failed in bprop_\n");
  layer.setGradProducer(false);
  EXPECT_EQ(layer.bprop_(tensors, storage, info), 0);
  EXPECT_EQ(ErrorOf([&] { layer.getBatchSize(tensors, info); }), "map::at");
}

TEST(LayerInterface, LoopPosition) {
  Made made(R"({"type": "t"})");
  PropagationInfo info;
  std::int32_t repeats = 0;
  std::int32_t offset = -1;
  float scale = 0.0f;
  made.layer.getLoopPosition(info, repeats, offset, scale);
  EXPECT_EQ(repeats, 1);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(scale, 1.0f);
  // Loops 2 and 0, the first listed varying fastest.
  made.layer.getLoopIds() = {2, 0};
  info.loopIterations = {3, 5, 1};
  info.loopRepeats = {4, 6, 2};
  made.layer.getLoopPosition(info, repeats, offset, scale);
  EXPECT_EQ(offset, 7);
  EXPECT_EQ(repeats, 8);
}

TEST(LayerInterface, ScratchEstimatesAreRemembered) {
  Made made(R"({"type": "t"})");
  const ParallelParams one;
  const ParallelParams four{true, 4};
  EXPECT_EQ(made.layer.calcRequiredMemory(TensorShape(1, 2, 3, 1), one), 6u);
  EXPECT_EQ(made.layer.calcRequiredMemory(TensorShape(1, 2, 3, 1), one), 6u);
  EXPECT_EQ(made.layer.estimates, 1);
  EXPECT_EQ(made.layer.calcRequiredMemory(TensorShape(1, 2, 3, 1), four), 24u);
  EXPECT_EQ(made.layer.calcRequiredMemory(TensorShape(2, 2, 3, 1), one), 12u);
  EXPECT_EQ(made.layer.estimates, 3);
  // Many shapes: the answers stay right when old ones are forgotten.
  for (std::uint64_t w = 1; w <= 20; ++w) EXPECT_EQ(made.layer.calcRequiredMemory(TensorShape(1, 1, w, 1), one), w);
}

class WeightProbe : public testing::NullLayer<AbstractWeightLayer> {
 public:
  using NullLayer::NullLayer;
  bool bias() const { return withBias; }
  std::int32_t train() const { return toTrain; }
  float w() const { return initW; }
  bool wConst() const { return hasInitWConst; }
  float wConstValue() const { return initWConst; }
  bool warmup() const { return hasWarmup; }
};

TEST(WeightLayerKeys, Defaults) {
  const Json json(R"({"type": "t"})");
  const WeightProbe layer(nullptr, json.root, "w");
  EXPECT_TRUE(layer.bias());
  EXPECT_EQ(layer.train(), 1);
  EXPECT_EQ(layer.w(), 1.0f);
  EXPECT_FALSE(layer.wConst());
  EXPECT_FALSE(layer.warmup());
  EXPECT_TRUE(layer.hasWeights());

  const Json constant(R"({"type": "t", "initWConst": 0, "with_bias": false, "to_train": 0})");
  const WeightProbe fixed(nullptr, constant.root, "w");
  EXPECT_TRUE(fixed.wConst());
  EXPECT_EQ(fixed.wConstValue(), 0.0f);
  EXPECT_FALSE(fixed.bias());
  EXPECT_EQ(fixed.train(), 0);
  const Json text(R"({"type": "t", "initWConst": "x"})");
  EXPECT_NE(ErrorOf([&] { WeightProbe(nullptr, text.root, "w"); }).find("node not a"), std::string::npos);
}

TEST(WeightLayerKeys, WarmupChecks) {
  const auto make = [](const std::string& warmup) {
    const Json json(R"({"type": "t", "warmup": )" + warmup + "}");
    WeightProbe layer(nullptr, json.root, "w");
    return layer.warmup();
  };
  EXPECT_TRUE(make(R"({"output_range": [-1, 1], "part": 1.0, "output_mean": [-0.5, 0.5]})"));
  EXPECT_TRUE(make(R"({"output_range": [-1, 1], "part": 0.5, "output_mean": [0.25, 0.25]})"));
  struct Case {
    const char* warmup;
    const char* printed;
  };
  const Case cases[] = {
      {R"({"output_range": [1, 1], "part": 0.5, "output_mean": [0, 0]})",
       "Configuration error: output_min equal or greater than output_max in warmup\n"},
      {R"({"output_range": [-1, 1], "part": 0.5, "output_mean": [0.5, -0.5]})",
       "Configuration error: output_min equal or greater than output_mean in warmup output_max equal or less than "
       "output_mean in warmup\n"},
      {R"({"output_range": [-1, 1], "part": 0, "output_mean": [-0.5, 0.5]})",
       "Configuration error: part in warmup must be less than 1 and greater than 0\n"},
      {R"({"output_range": [-1, 1], "part": 1.5, "output_mean": [-0.5, 0.5]})",
       "Configuration error: part in warmup must be less than 1 and greater than 0\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const std::string error = ErrorOf([&] { make(c.warmup); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.warmup;
    EXPECT_EQ(error, "Assertion failed in AbstractWeightLayer\n");
  }
}

TEST(WeightLayerKeys, MakingParametersNeedsTheLayerKind) {
  const Json json(R"({"type": "mystery"})");
  WeightProbe layer(nullptr, json.root, "w");
  PropagationInfo info;
  EXPECT_EQ(ErrorOf([&] { layer.makeParams(info, json.root); }),
            "Assertion failed in makeWeightslayer mystery make weights is not implemented\n");
}

TEST(CostLayerKeys, DefaultsAndValues) {
  using Cost = testing::NullLayer<AbstractCostLayer>;
  const Json plain(R"({"type": "cost.x"})");
  const Cost layer(nullptr, plain.root, "c");
  EXPECT_EQ(layer.getCoef(), 1.0f);
  EXPECT_EQ(layer.getOrder(), 1);
  EXPECT_EQ(layer.getPowParam(), 2.0f);
  EXPECT_TRUE(layer.getCostValues(nullptr)->empty());
  const std::vector<float> given{1.0f, 2.0f};
  EXPECT_EQ(*layer.getCostValues(&given), given);
  // The written description holds the common keys only.
  const Json keyed(R"({"type": "cost.x", "coef": 3, "order": 2, "pow_param": 1.5})");
  const Cost withKeys(nullptr, keyed.root, "c");
  EXPECT_EQ(withKeys.getPowParam(), 1.5f);
  EXPECT_EQ(Emitted(withKeys),
            R"({"type":"cost.x","name":"c","gradProducer":true,"inputs":[],"dt_src":"Real32","dt_dst":"Real32"})");
}

std::string EmittedWindow(const AbstractConvLikeLayer& layer) {
  std::ostringstream out;
  {
    qz::yajl::Emitter emitter(&out);
    emitter.OpenObject();
    layer.emitConvLikeParams(emitter);
    emitter.CloseObject();
  }
  return out.str();
}

TEST(WindowKeys, ReadAndWrittenBack) {
  const Json given(R"({"fparams": {"p": [1, 2], "s": [1, 1], "f": [3, 5], "n": 8}})");
  const AbstractConvLikeLayer a(given.root);
  EXPECT_EQ(a.getPadding(), (std::array<std::int32_t, 2>{1, 2}));
  EXPECT_EQ(a.getStride(), (std::array<std::int32_t, 2>{1, 1}));
  EXPECT_EQ(a.getFilterSize(), (std::array<std::int32_t, 2>{3, 5}));
  EXPECT_EQ(a.getGroups(), 1);
  EXPECT_EQ(a.getFilterCount(), 8);
  EXPECT_EQ(a.getInChannels(), -1);
  EXPECT_EQ(a.getBordersX(), 0);

  // Four paddings keep elements 0 and 2 and are written back as two; "n" is
  // stored times "g" and written per group.
  const Json groups(R"({"fparams": {"p": [1, 9, 2, 9], "f": [3, 3], "g": 4, "n": 8, "in_c": 16}, "bordersX": 2})");
  const AbstractConvLikeLayer b(groups.root);
  EXPECT_EQ(b.getPadding(), (std::array<std::int32_t, 2>{1, 2}));
  EXPECT_EQ(b.getFilterCount(), 32);
  EXPECT_EQ(EmittedWindow(b),
            R"({"fparams":{"p":[1,2],"s":[1,1],"f":[3,3],"g":4,"n":8,"in_c":16},"bordersX":2,"bordersY":0})");

  // Without "p" and "s": no padding and a stride of 1.
  const Json bare(R"({"fparams": {"f": [2, 2], "n": 1}})");
  const AbstractConvLikeLayer c(bare.root);
  EXPECT_EQ(c.getPadding(), (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(c.getStride(), (std::array<std::int32_t, 2>{1, 1}));

  const Json none(R"({"type": "pool"})");
  const AbstractConvLikeLayer d(none.root);
  EXPECT_EQ(d.getFilterCount(), -1);
  EXPECT_EQ(d.getInChannels(), -1);
}

TEST(WindowKeys, Errors) {
  const Json three(R"({"fparams": {"p": [1, 2, 3], "f": [3, 3], "n": 1}})");
  EXPECT_EQ(ErrorOf([&] { AbstractConvLikeLayer layer(three.root); }),
            "Assertion failed in AbstractConvLikeLayerproblems with padding node\n");
  const Json noFilter(R"({"fparams": {"n": 1}})");
  EXPECT_NE(ErrorOf([&] { AbstractConvLikeLayer layer(noFilter.root); }), "<no exception>");
  const Json overflow(R"({"fparams": {"f": [1, 1], "n": 2000000000, "g": 4}})");
  EXPECT_EQ(ErrorOf([&] { AbstractConvLikeLayer layer(overflow.root); }),
            "Assertion failed in AbstractConvLikeLayerfilter count n x g out of range\n");
}

}  // namespace
}  // namespace nnalgebra
