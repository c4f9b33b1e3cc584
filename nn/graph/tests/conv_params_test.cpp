// Saving the convolution layers (description keys and weights file) and
// their fresh parameters for training, and the weight layers' default
// parameter shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "nn/graph/conv_layer.h"
#include "nn/graph/local_layer.h"
#include "nn/graph/tests/conv_test_support.h"
#include "nn/tensor/random_source.h"

namespace nnalgebra {
namespace {

using namespace testing;
using D = DataType;
using FloatConv = ConvLayer<D::Real32, D::Real32>;

const char* const kOptimizer =
    R"("epsW": 0.001, "epsB": 0.002, "momW": 0.9, "momB": 0.8, "wc": 0.0005, "beta1": 0.9, "beta2": 0.999,
       "optimizer": "Adam")";

PropagationInfo Distribution(const std::string& name) {
  PropagationInfo info;
  info.initDistribution = name;
  return info;
}

// ---- saving ---------------------------------------------------------------------------------

// A 1x1 layer of 2 input channels and 3 filters with constant parameters.
struct Saved {
  explicit Saved(const std::string& keys)
      : json(R"({"type": "conv", "inputs": "x", "initWConst": 0.5, "initBConst": -1, )" + std::string(kOptimizer) +
             keys + R"(, "fparams": {"f": [1, 1], "n": 3, "in_c": 2}})") {}
  Json json;
};

TEST(ConvSaving, WritesTheBaseKeysThenThePairsThenTheWindow) {
  const Saved saved(R"(, "dt_src": "LinQuantS5", "dt_dst": "LinQuantS5", "sharedUpBiases": false, "input_bins": 31,
                       "weight_bins": 17, "weight_scale": 0.25, "bias_scale": 0.125, "input_bounds": [-1, 2],
                       "output_bins": 7)");
  ConvLayer<D::LinQuantS5, D::LinQuantS5> layer(nullptr, saved.json.root, "c");
  PropagationInfo info = Distribution("uniform");
  layer.makeParams(info, saved.json.root);
  const ScratchDir dir;
  EXPECT_EQ(Emitted(layer, LocalPath(dir.path() + "/weights/c.pb")),
            R"({"type":"conv","name":"c","gradProducer":true,"inputs":["x"],"dt_src":"LinQuantS5",)"
            R"("dt_dst":"LinQuantS5","to_train":1,"epsW":1.000000e-03,"epsB":2.000000e-03,"momW":9.000000e-01,)"
            R"("momB":8.000000e-01,"beta1":9.000000e-01,"beta2":9.990000e-01,"wc":5.000000e-04,"optimizer":"Adam",)"
            R"("sharedUpBiases":false,"input_bins":31,"weight_bins":17,"weight_scale":0.25,)"
            R"("bias_scale":0.125,"input_bounds":[-1.0,2.0],"output_bins":7,)"
            R"("fparams":{"p":[0,0],"s":[1,1],"f":[1,1],"g":1,"n":3,"in_c":2},"bordersX":0,"bordersY":0})");
}

TEST(ConvSaving, PairKeysInTheirOrder) {
  const auto emitted = [](auto& layer, const Saved& saved) {
    PropagationInfo info = Distribution("normal");
    layer.makeParams(info, saved.json.root);
    const ScratchDir dir;
    const std::string text = Emitted(layer, LocalPath(dir.path() + "/c.pb"));
    return text.substr(text.find(R"("optimizer")"));
  };
  const Saved u8s5(R"(, "output_bins": 15)");
  ConvLayer<D::LinQuantU8, D::LinQuantS5> a(nullptr, u8s5.json.root, "c");
  EXPECT_EQ(emitted(a, u8s5).substr(0, 40), R"("optimizer":"Adam","output_bins":15,"fpa)");
  const Saved plain("");
  FloatConv b(nullptr, plain.json.root, "c");
  EXPECT_EQ(emitted(b, plain).substr(0, 30), R"("optimizer":"Adam","fparams":{)");
  const Saved local(R"(, "sharedUpBiases": false, "blocksX": 2)");
  LocalLayer<D::Real32, D::Real32> l(nullptr, local.json.root, "l");
  EXPECT_EQ(ErrorOf([&] { emitted(l, local); }), "Assertion failed in makeWeights\n");
}

TEST(ConvSaving, TheWeightsFileHoldsEveryEntryOnceAndKeepsOthers) {
  const Saved saved("");
  FloatConv layer(nullptr, saved.json.root, "c");
  PropagationInfo info = Distribution("normal");
  layer.makeParams(info, saved.json.root);
  const ScratchDir dir;
  // Missing folders are made; the file is what protoc encodes from the
  // entries' text.
  const std::string path = dir.path() + "/model/weights/c.pb";
  Emitted(layer, LocalPath(path));
  const std::string expected = ReadBytes(ConvFixture("saved_conv.pb"));
  EXPECT_EQ(ReadBytes(path), expected);
  // A second save replaces the entries rather than adding a second set.
  Emitted(layer, LocalPath(dir.path() + "/model//weights/c.pb"));
  EXPECT_EQ(ReadBytes(path), expected);
  // Entries of other names stay.
  {
    pb::MatrixVector message;
    message.ParseFromString(expected);
    FloatTensor(TensorShape(1, 1, 1, 1), {7.0f})->saveToMatrixVector(message, "other");
    std::ofstream(path, std::ios::binary) << message.SerializeAsString();
  }
  Emitted(layer, LocalPath(path));
  pb::MatrixVector back;
  ASSERT_TRUE(back.ParseFromString(ReadBytes(path)));
  ASSERT_EQ(back.matrices_size(), 9);
  EXPECT_EQ(back.matrices(8).name(), "other");
  // A file that cannot be written is reported and leaves nothing behind.
  std::ofstream(dir.path() + "/plain") << "x";
  EXPECT_NE(ErrorOf([&] { Emitted(layer, LocalPath(dir.path() + "/plain/c.pb")); }), "<no exception>");
  EXPECT_EQ(ReadBytes(dir.path() + "/plain"), "x");
}

TEST(ConvSaving, NonFiniteBoundsAreRefused) {
  // 1e39 is beyond float: the bound reads as infinity.
  const Saved saved(R"(, "input_bins": 31, "weight_bins": 17, "input_bounds": [-1e39, 1])");
  ConvLayer<D::LinQuantS5, D::LinQuantI32> layer(nullptr, saved.json.root, "c");
  PropagationInfo info = Distribution("normal");
  layer.makeParams(info, saved.json.root);
  const ScratchDir dir;
  EXPECT_EQ(ErrorOf([&] { Emitted(layer, LocalPath(dir.path() + "/c.pb")); }), "Cannot serialize JSON with NaNs");
  const Saved warm(R"(, "warmup": {"output_range": [-1e39, 1], "part": 0.5, "output_mean": [-0.5, 0.5]})");
  FloatConv warmed(nullptr, warm.json.root, "c");
  warmed.makeParams(info, warm.json.root);
  EXPECT_EQ(ErrorOf([&] { Emitted(warmed, LocalPath(dir.path() + "/c.pb")); }), "Cannot serialize JSON with NaNs");
}

// ---- fresh parameters -----------------------------------------------------------------------

struct Moments {
  double mean = 0, variance = 0, min = 1e30, max = -1e30;
};

Moments Of(const IMatrix2& t) {
  Moments m;
  const std::vector<float> v = Values(t);
  for (float x : v) {
    m.mean += x;
    m.min = std::min<double>(m.min, x);
    m.max = std::max<double>(m.max, x);
  }
  m.mean /= static_cast<double>(v.size());
  for (float x : v) m.variance += (x - m.mean) * (x - m.mean);
  m.variance /= static_cast<double>(v.size());
  return m;
}

// 3x3 filters over 16 of 32 channels (groups 2), 64 filters: 144 x 64
// weights, spread 2 / 12.
struct Initialised {
  explicit Initialised(const std::string& keys = "", const std::string& initW = "2")
      : json(R"({"type": "conv", "inputs": "x", "initW": )" + initW + ", " + std::string(kOptimizer) + keys +
             R"(, "fparams": {"f": [3, 3], "n": 32, "g": 2, "in_c": 32}})"),
        layer(nullptr, json.root, "c") {}
  Json json;
  FloatConv layer;
};

TEST(ConvInitialisation, ConstantsFillExactlyWhateverTheDistribution) {
  Initialised made(R"(, "initWConst": 0.25, "initBConst": -3)");
  PropagationInfo info = Distribution("mystery");
  made.layer.makeParams(info, made.json.root);
  const Weights& w = *made.layer.getWeightsRecord();
  EXPECT_EQ(w.value->shape(), TensorShape(144, 1, 1, 64));
  EXPECT_EQ(Of(*w.value).min, 0.25);
  EXPECT_EQ(Of(*w.value).max, 0.25);
  EXPECT_EQ(Of(*made.layer.getBiasesRecord()->value).max, -3.0);
  // Zero optimizer state of the parameter's extents, and the keys read.
  ASSERT_NE(w.grad, nullptr);
  EXPECT_EQ(w.grad->shape(), w.value->shape());
  for (const IMatrix2* state : {w.inc.get(), w.gradM.get(), w.gradV.get()}) {
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->shape(), w.value->shape());
    EXPECT_EQ(Of(*state).max, 0.0);
    EXPECT_EQ(Of(*state).min, 0.0);
  }
  EXPECT_EQ(w.optimizer, "Adam");
  EXPECT_EQ(w.eps, 0.001f);
  EXPECT_EQ(w.mom, 0.9f);
  EXPECT_EQ(made.layer.getBiasesRecord()->eps, 0.002f);
  EXPECT_EQ(made.layer.getBiasesRecord()->mom, 0.8f);
}

TEST(ConvInitialisation, UniformAndNormalValuesHaveTheirSpread) {
  SeedRandomGenerator(12345);
  const double spread = 2.0 / 12.0;
  {
    Initialised made;
    PropagationInfo info = Distribution("uniform");
    made.layer.makeParams(info, made.json.root);
    const Moments w = Of(*made.layer.getWeightsRecord()->value);
    EXPECT_GE(w.min, -spread);
    EXPECT_LE(w.max, spread);
    EXPECT_NEAR(w.mean, 0.0, 4 * spread / std::sqrt(3.0 * 9216));
    EXPECT_NEAR(w.variance, spread * spread / 3, 0.05 * spread * spread / 3);
    const double biasSpread = 2.0 / 8.0;
    const Moments b = Of(*made.layer.getBiasesRecord()->value);
    EXPECT_GE(b.min, -biasSpread);
    EXPECT_LE(b.max, biasSpread);
    EXPECT_GT(b.max - b.min, biasSpread);
  }
  {
    Initialised made;
    PropagationInfo info = Distribution("normal");
    made.layer.makeParams(info, made.json.root);
    const Moments w = Of(*made.layer.getWeightsRecord()->value);
    EXPECT_NEAR(w.mean, 0.0, 4 * spread / std::sqrt(9216.0));
    EXPECT_NEAR(std::sqrt(w.variance), spread, 0.05 * spread);
    const Moments b = Of(*made.layer.getBiasesRecord()->value);
    EXPECT_EQ(b.min, 0.0);
    EXPECT_EQ(b.max, 0.0);
  }
  // Without biases they end at zero even when a constant is given.
  Initialised unbiased(R"(, "with_bias": false, "initBConst": 2)");
  PropagationInfo info = Distribution("uniform");
  unbiased.layer.makeParams(info, unbiased.json.root);
  EXPECT_EQ(Of(*unbiased.layer.getBiasesRecord()->value).max, 0.0);
}

TEST(ConvInitialisation, Refusals) {
  Initialised made;
  PropagationInfo mystery = Distribution("mystery");
  EXPECT_EQ(ErrorOf([&] { made.layer.makeWeights(mystery, made.json.root); }), "Assertion failed in makeWeights\n");
  EXPECT_EQ(ErrorOf([&] { made.layer.makeBiases(mystery, made.json.root); }),
            "Assertion failed in makeBiasesUnknown init_weights_distribution\n");
  EXPECT_EQ(made.layer.getWeightsRecord(), nullptr);
  Initialised negative("", "-1");
  PropagationInfo uniform = Distribution("uniform");
  EXPECT_EQ(ErrorOf([&] { negative.layer.makeWeights(uniform, negative.json.root); }),
            "Assertion failed in makeWeightsNot implemented\n");
  const Json noInC(R"({"type": "conv", "inputs": "x", "fparams": {"f": [3, 3], "n": 2}})");
  FloatConv unknownChannels(nullptr, noInC.root, "c");
  EXPECT_EQ(ErrorOf([&] { unknownChannels.makeWeights(uniform, noInC.root); }), "Assertion failed in makeWeights\n");
  const Json noKeys(R"({"type": "conv", "inputs": "x", "fparams": {"f": [3, 3], "n": 2, "in_c": 1}})");
  FloatConv keyless(nullptr, noKeys.root, "c");
  EXPECT_NE(ErrorOf([&] { keyless.makeWeights(uniform, noKeys.root); }).find("epsW"), std::string::npos);
}

// ---- the weight layers' default shapes ----------------------------------------------------------

class Typed : public NullLayer<AbstractWeightLayer> {
 public:
  using NullLayer::NullLayer;
};

struct Shaped {
  // A layer of that type reading "x" of {2, 3, 4}, writing {5, 3, 4}.
  explicit Shaped(const std::string& type, const std::string& keys = "")
      : json(R"({"type": ")" + type + R"(", "inputs": "x", )" + std::string(kOptimizer) + keys + "}"),
        layer(nullptr, json.root, "t") {
    infos.reset(1);
    infos.emplace("t");
    infos.at(std::size_t{0}).outputShape = std::make_shared<TensorShape>(5, 3, 4, 1);
    info.runtimeInfos = &infos;
    info.fixedShapes["x"] = TensorShape(2, 3, 4, 1);
    info.initDistribution = "uniform";
  }
  Json json;
  Typed layer;
  RuntimeInfos infos;
  PropagationInfo info;
};

TEST(DefaultParameters, ShapesByLayerType) {
  const struct {
    const char* type;
    TensorShape weights, biases;
  } cases[] = {
      {"fc", {5, 1, 1, 24}, {5, 1, 1, 1}},       {"sbn", {5, 1, 1, 1}, {5, 1, 1, 1}},
      {"layernorm", {5, 1, 1, 1}, {5, 1, 1, 1}}, {"rnorm", {5, 1, 1, 5}, {}},
      {"extra_token", {5, 1, 1, 1}, {1, 1, 1, 1}}, {"position_encode", {1, 1, 1, 1}, {60, 1, 1, 1}},
      {"bias", {}, {5, 1, 1, 1}},                {"embedding", {}, {1, 1, 1, 1}},
      {"fgsm", {}, {12, 1, 1, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Shaped s(c.type);
    if (c.weights.C != 0) {
      s.layer.makeWeights(s.info, s.json.root);
      EXPECT_EQ(s.layer.getWeightsRecord()->value->shape(), c.weights);
    } else {
      EXPECT_EQ(ErrorOf([&] { s.layer.makeWeights(s.info, s.json.root); }),
                std::string("Assertion failed in makeWeightslayer ") + c.type + " make weights is not implemented\n");
    }
    if (c.biases.C != 0) {
      s.layer.makeBiases(s.info, s.json.root);
      EXPECT_EQ(s.layer.getBiasesRecord()->value->shape(), c.biases);
    } else {
      EXPECT_EQ(ErrorOf([&] { s.layer.makeBiases(s.info, s.json.root); }),
                std::string("Assertion failed in makeBiaseslayer ") + c.type + " make biases is not implemented\n");
    }
  }
  // "fc" weights: initW / sqrt(input channels).
  Shaped fc("fc", R"(, "initW": 4)");
  fc.layer.makeWeights(fc.info, fc.json.root);
  const Moments m = Of(*fc.layer.getWeightsRecord()->value);
  EXPECT_GE(m.min, -4 / std::sqrt(2.0));
  EXPECT_LE(m.max, 4 / std::sqrt(2.0));
  EXPECT_GT(m.max, 1.0);
  // "prelu" has no weight shape: the empty one is refused.
  Shaped prelu("prelu");
  EXPECT_EQ(ErrorOf([&] { prelu.layer.makeWeights(prelu.info, prelu.json.root); }),
            "Assertion failed in makeWeights\n");
  // Layers without biases keep their record as it is.
  Shaped stylebank("stylebank");
  stylebank.layer.makeBiases(stylebank.info, stylebank.json.root);
  EXPECT_EQ(stylebank.layer.getBiasesRecord(), nullptr);
  Shaped constant("sbn", R"(, "initWConst": 1.5, "initBConst": 0)");
  constant.layer.makeParams(constant.info, constant.json.root);
  EXPECT_EQ(Of(*constant.layer.getWeightsRecord()->value).min, 1.5);
  EXPECT_EQ(Of(*constant.layer.getBiasesRecord()->value).max, 0.0);
}

}  // namespace
}  // namespace nnalgebra
