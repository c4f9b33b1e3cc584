// The convolution layers' configuration, output shapes, scratch estimates,
// choice of multipliers and their refusals of models that cannot be computed.

#include <gtest/gtest.h>

#include <regex>
#include <typeinfo>

#include "nn/graph/conv_layer.h"
#include "nn/graph/local_layer.h"
#include "nn/graph/tests/conv_test_support.h"
#include "nn/matmul/create_multiplier.h"
#include "piximg/cpu_features.h"

namespace nnalgebra {
namespace {

using namespace testing;
using D = DataType;
using FloatConv = ConvLayer<D::Real32, D::Real32>;

const char* const kCallFailure =
    R"(Call of \[prepareWeights_\(\)\] from \[.*inference_.*:[0-9]+\] failed with error )";

bool MatchesCallFailure(const std::string& text, const std::string& code) {
  return std::regex_search(text, std::regex(std::string(kCallFailure) + code));
}

std::string ConvLayerJson(const std::string& fparams, const std::string& more = "",
                          const std::string& input = "input") {
  return R"({"name": "c", "type": "conv", "inputs": ")" + input + R"(", "fparams": )" + fparams + more + "}";
}

TensorShape OutputShape(const AbstractLayer& layer, const TensorShape& input) {
  RuntimeInfo entry;
  entry.inputShapes["x"] = std::make_shared<TensorShape>(input);
  PropagationInfo info;
  std::shared_ptr<TensorShape> output;
  layer.calcOutputDims(entry, output, info);
  return *output;
}

// ---- output shapes -------------------------------------------------------------------------

TEST(ConvOutputShape, FollowsPaddingStrideAndFilter) {
  struct Case {
    const char* fparams;
    TensorShape input, output;
  } cases[] = {
      // 3x3, stride 1, padding 1 keeps height and width.
      {R"({"p": [1, 1], "s": [1, 1], "f": [3, 3], "n": 8})", {3, 10, 12, 1}, {8, 10, 12, 1}},
      // Filter 3, stride 2, no padding, H = 8: (8 - 3) / 2 + 1 = 3.
      {R"({"p": [0, 0], "s": [2, 2], "f": [3, 3], "n": 8})", {3, 8, 9, 2}, {8, 3, 4, 2}},
      // H + 2 py = fy - 1: no rows; F = n x g whatever the input's channels.
      {R"({"p": [0, 0], "s": [1, 1], "f": [3, 3], "n": 4, "g": 2})", {5, 2, 7, 1}, {8, 0, 5, 1}},
      // A padded input shorter than the filter gives 0, never a wrapped extent.
      {R"({"p": [0, 1], "s": [1, 3], "f": [9, 9], "n": 1})", {1, 2, 2, 1}, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fparams);
    const Json json(std::string(R"({"type": "conv", "inputs": "x", "fparams": )") + c.fparams + "}");
    const FloatConv layer(nullptr, json.root, "c");
    EXPECT_EQ(OutputShape(layer, c.input), c.output);
  }
  const Json local(R"({"type": "local", "inputs": "x", "appsX": 2, "appsY": 3,
                       "fparams": {"p": [1, 1], "s": [1, 1], "f": [3, 3], "n": 2, "in_c": 1}})");
  const LocalLayer<D::Real32, D::Real32> layer(nullptr, local.root, "l");
  EXPECT_EQ(OutputShape(layer, {1, 10, 10, 1}), TensorShape(2, 30, 20, 1));
  RuntimeInfo none;
  std::shared_ptr<TensorShape> output;
  PropagationInfo info;
  EXPECT_EQ(ErrorOf([&] { layer.calcOutputDims(none, output, info); }), "map::at");
}

// ---- keys of the pairs ---------------------------------------------------------------------

TEST(ConvKeys, ReadByPair) {
  const std::string fp = R"({"p": [1, 1], "s": [1, 1], "f": [3, 3], "n": 8, "in_c": 2})";
  {
    // <2,4> ignores the keys of LinQuantS5 input.
    const Json json(ConvLayerJson(fp, R"(, "input_bounds": [5, 6], "input_bins": 7, "sharedUpBiases": false)"));
    const ConvLayer<D::LinQuantU8, D::LinQuantI32> layer(nullptr, json.root, "c");
    EXPECT_EQ(layer.getInputBins(), 255);
    EXPECT_EQ(layer.getLayerWeightBins(), 255);
    EXPECT_EQ(layer.getInputBounds()[0], 0.0f);
    EXPECT_FALSE(layer.getSharedUpBiases());
    EXPECT_TRUE(layer.isQuantized());
    EXPECT_EQ(layer.getChunkLength(), -1);
  }
  {
    const Json json(ConvLayerJson(fp, R"(, "input_bounds": [-1, 1], "input_bins": 31, "weight_bins": 17,
                                          "weight_scale": 0.5, "output_bins": 9)"));
    const ConvLayer<D::LinQuantS5, D::LinQuantS5> layer(nullptr, json.root, "c");
    EXPECT_EQ(layer.getInputBounds(), (std::array<float, 2>{-1.0f, 1.0f}));
    EXPECT_EQ(layer.getInputBins(), 31);
    EXPECT_EQ(layer.getLayerWeightBins(), 17);
    EXPECT_EQ(layer.getWeightsScale(), 0.5f);
    EXPECT_EQ(layer.getBiasesScale(), 1.0f);
    EXPECT_EQ(layer.getOutputBins(), 9);
  }
  const Json noBounds(ConvLayerJson(fp, R"(, "input_bins": 31, "weight_bins": 17)"));
  EXPECT_EQ(ErrorOf([&] { ConvLayer<D::LinQuantS5, D::LinQuantI32>(nullptr, noBounds.root, "c"); }),
            "Assertion failed in ConvLayer\n");
  const Json noBins(ConvLayerJson(fp));
  EXPECT_NE(ErrorOf([&] { ConvLayer<D::LinQuantU8, D::LinQuantS5>(nullptr, noBins.root, "c"); }).find("output_bins"),
            std::string::npos);
}

TEST(ConvKeys, PairsWithoutALayerAreRefusedByTheFactory) {
  EXPECT_EQ(ErrorOf([] {
              LoadText(Description("[1, 4, 4]", R"({"name": "c", "type": "conv", "inputs": "input",
                                                   "dt_src": "Real32", "dt_dst": "LinQuantU8",
                                                   "fparams": {"f": [1, 1], "n": 1, "in_c": 1}})"));
            }),
            "Assertion failed in CreateConvLayerError in template conv layer create. \n\n");
  EXPECT_EQ(ErrorOf([] {
              LoadText(Description("[1, 4, 4]", R"({"name": "l", "type": "local", "inputs": "input",
                                                   "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8",
                                                   "fparams": {"f": [1, 1], "n": 1, "in_c": 1}})"));
            }),
            "Assertion failed in CreateLocalLayerError in template local layer create. \n\n");
}

// A window the pass cannot compute is refused when the model loads, naming
// the layer and the key.
TEST(ConvKeys, WindowsThatCannotBeComputedAreRefused) {
  const std::string conv = R"({"name": "c", "type": "conv", "inputs": "input", )";
  const std::string local = R"({"name": "l", "type": "local", "inputs": "input", )";
  const struct {
    std::string layer;
    std::string error;
  } cases[] = {
      {conv + R"("fparams": {"s": [0, 0], "f": [3, 3], "n": 1}})", R"(Layer "c": key "s" must be at least 1 (got 0))"},
      {conv + R"("fparams": {"p": [-1, -1], "f": [3, 3], "n": 1}})",
       R"(Layer "c": key "p" must be at least 0 (got -1))"},
      {conv + R"("fparams": {"f": [3, 3], "n": 1, "g": 0}})", R"(Layer "c": key "g" must be at least 1 (got 0))"},
      {conv + R"("fparams": {"f": [3, 3], "n": 0}})", R"(Layer "c": key "n" must be at least 1 (got 0))"},
      {conv + R"("bordersX": 0})", R"(Layer "c": key "f" must be at least 1 (got 0))"},
      {conv + R"("fparams": {"f": [3, 3], "n": 2, "g": 2, "in_c": 3}})",
       R"(Layer "c": key "in_c" 3 is not divisible by the groups (2))"},
      {conv + R"("fparams": {"f": [65536, 65536], "n": 1, "in_c": 1}})",
       R"(Layer "c": key "f" gives a patch of 4294967296 elements)"},
      {local + R"("blocksX": 0, "fparams": {"f": [3, 3], "n": 1, "in_c": 1}})",
       R"(Layer "l": key "blocksX" must be at least 1 (got 0))"},
      {local + R"("appsY": -2, "fparams": {"f": [3, 3], "n": 1, "in_c": 1}})",
       R"(Layer "l": key "appsY" must be at least 1 (got -2))"},
      {local + R"("fparams": {"s": [1, 0], "f": [3, 3], "n": 1, "in_c": 1}})",
       R"(Layer "l": Wrong stride: key "s" must be at least 1 (got 0))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(ErrorOf([&] { LoadText(Description("[1, 8, 8]", c.layer)); }), c.error);
  }
}

// ---- scratch estimates ---------------------------------------------------------------------

template <D In, D Out>
std::size_t MultiplierScratch(std::int64_t rows, std::int64_t depth) {
  const auto level = static_cast<SIMDType>(DetectSimdLevel());
  std::unique_ptr<MultiplierInterface<In, Out>> m;
  if constexpr (Out == D::LinQuantI32 || Out == D::Real32) {
    m = internal::CreateMultiplier<In, Out>(level, true);
  } else {
    m = internal::CreateMultiplier<In, Out>(level, Out == D::LinQuantU8 ? 255 : 23, true, -1.0f, 1.0f);
  }
  return m->GetScratchSize(m->GetDefaultParameters(rows, depth));
}

TEST(ConvScratchEstimate, CoversPatchBuffersImagesAndBiases) {
  // C = 3, H = W = 4, 3x3 filters, padding 1, F = 8: per worker the
  // multiplier's scratch and 240 patches of 27 values, once the padded and
  // the interleaved image (36 + 16 pixels of 3 channels).
  const std::string fp = R"({"p": [1, 1], "s": [1, 1], "f": [3, 3], "n": 8, "in_c": 3})";
  const TensorShape input(3, 4, 4, 1);
  const Json plain(ConvLayerJson(fp));
  const FloatConv real(nullptr, plain.root, "c");
  const std::size_t s = MultiplierScratch<D::Real32, D::Real32>(8, 27);
  EXPECT_EQ(real.calcRequiredMemory(input, Threads(1)), s + 26544);
  EXPECT_EQ(real.calcRequiredMemory(input, Threads(0)), s + 26544);
  EXPECT_EQ(real.calcRequiredMemory(input, Threads(-3)), s + 26544);
  EXPECT_EQ(real.calcRequiredMemory(input, Threads(4)), 4 * (s + 4 * 27 * 240) + 4 * 3 * 52);
  const ConvLayer<D::LinQuantU8, D::LinQuantU8> u8(nullptr, plain.root, "c");
  EXPECT_EQ(u8.calcRequiredMemory(input, Threads(1)), (MultiplierScratch<D::LinQuantU8, D::LinQuantU8>(8, 27) + 6668));
  const Json s5json(ConvLayerJson(fp, R"(, "input_bounds": [-1, 1], "input_bins": 31, "weight_bins": 17,
                                          "output_bins": 5)"));
  const ConvLayer<D::LinQuantS5, D::LinQuantS5> s5(nullptr, s5json.root, "c");
  EXPECT_EQ(s5.calcRequiredMemory(input, Threads(1)), (MultiplierScratch<D::LinQuantS5, D::LinQuantS5>(8, 27) + 6636));

  // The locally connected layer: 4 x (52 + 32 + 16 x 9 + 640) bytes.
  const Json local(R"({"type": "local", "inputs": "x",
                       "fparams": {"p": [1, 1], "s": [1, 1], "f": [3, 3], "n": 2, "in_c": 1}})");
  const LocalLayer<D::Real32, D::Real32> l(nullptr, local.root, "l");
  EXPECT_EQ(l.calcRequiredMemory(TensorShape(1, 4, 4, 1), Threads(1)), 3472u);
}

// ---- SIMD level and the multipliers made for it ---------------------------------------------

constexpr std::uint32_t kSse42 = 1u << 20, kOsXsave = 1u << 27, kAvx = 1u << 28;
constexpr std::uint32_t kAvx2 = 1u << 5, kAvx512F = 1u << 16;

TEST(SimdLevel, FromTheProcessorsReading) {
  const struct {
    CpuIdReading reading;
    int level;
  } cases[] = {
      {{0, kSse42, kAvx2, 0x7}, 0},                                      // no leaf 1
      {{1, 0, 0, 0}, 0},                                                 // no SSE4
      {{1, 1u << 19, 0, 0}, 1},                                          // SSE4.1
      {{6, kSse42 | kOsXsave | kAvx, kAvx2, 0x7}, 1},                    // no leaf 7
      {{7, kSse42 | kOsXsave | kAvx, kAvx2, 0x7}, 2},                    // AVX2, YMM state saved
      {{7, kSse42 | kAvx, kAvx2, 0}, 1},                                 // AVX2 without OSXSAVE
      {{7, kSse42 | kOsXsave | kAvx, kAvx2, 0x3}, 1},                    // YMM state not saved
      {{13, kSse42 | kOsXsave | kAvx, kAvx2 | kAvx512F, 0xE7}, 3},       // AVX-512F with ZMM state
      {{13, kSse42 | kOsXsave | kAvx, kAvx2 | kAvx512F, 0x7}, 2},        // ZMM state not saved
  };
  for (const auto& c : cases) EXPECT_EQ(SimdLevelOf(c.reading), c.level);
}

template <int Level>
CpuIdReading Reading() {
  switch (Level) {
    case 0: return {1, 0, 0, 0};
    case 1: return {7, kSse42, 0, 0};
    case 2: return {7, kSse42 | kOsXsave | kAvx, kAvx2, 0x7};
    default: return {13, kSse42 | kOsXsave | kAvx, kAvx2 | kAvx512F, 0xE7};
  }
}

class InjectedReading {
 public:
  explicit InjectedReading(CpuIdReading (*reader)()) { SetCpuIdReaderForTesting(reader); }
  ~InjectedReading() { SetCpuIdReaderForTesting(nullptr); }
};

// A 1x1 layer of two channels and two filters with float weights.
template <D In, D Out>
const ConvLayer<In, Out>& Loaded(std::shared_ptr<VazidaDivudad2>& network, const std::string& keys) {
  const std::string layer = R"({"name": "c", "type": "conv", "inputs": "input", "dt_src": ")" +
                            std::string(DataTypeDescriptionName(In)) + R"(", "dt_dst": ")" +
                            DataTypeDescriptionName(Out) +
                            R"(", "fparams": {"f": [1, 1], "n": 2, "in_c": 2})" + keys + "}";
  network = LoadText(Description("[2, 3, 3]", layer),
                     {{"m/weights/c.pb", FloatWeights({0.5f, -0.25f, 0.125f, 1.0f}, 2, 2, {0.0f, 0.5f})}});
  return dynamic_cast<const ConvLayer<In, Out>&>(*network->getLayerByName("c"));
}

template <int Level, D In, D Out>
void ExpectMultiplierOf(int flavour, const std::string& keys = "", int levels = 255) {
  SCOPED_TRACE(Level);
  const InjectedReading injected(&Reading<Level>);
  ASSERT_EQ(DetectSimdLevel(), Level);
  std::shared_ptr<VazidaDivudad2> network;
  const ConvLayer<In, Out>& layer = Loaded<In, Out>(network, keys);
  std::unique_ptr<MultiplierInterface<In, Out>> expected;
  if constexpr (Out == D::LinQuantI32 || Out == D::Real32) {
    expected = internal::CreateMultiplier<In, Out>(static_cast<SIMDType>(flavour), false);
  } else {
    expected = internal::CreateMultiplier<In, Out>(static_cast<SIMDType>(flavour), levels, false, -1.0f, 1.0f);
  }
  ASSERT_EQ(layer.getMultipliers().size(), 1u);
  EXPECT_EQ(typeid(*layer.getMultipliers().front()), typeid(*expected));
}

TEST(SimdLevel, ChoosesTheMultipliersOfItsLevel) {
  ExpectMultiplierOf<0, D::Real32, D::Real32>(0);
  ExpectMultiplierOf<1, D::Real32, D::Real32>(1);
  ExpectMultiplierOf<0, D::LinQuantU8, D::LinQuantU8>(0);
  ExpectMultiplierOf<1, D::LinQuantU8, D::LinQuantI32>(1);
  const std::string s5 = R"(, "input_bounds": [-1, 1], "input_bins": 31, "weight_bins": 17, "weight_scale": 0.25,
                            "bias_scale": 0.125, "output_bins": 3)";
  ExpectMultiplierOf<1, D::LinQuantS5, D::LinQuantS5>(1, s5, 31);
  if (!piximg::CpuHasAvx2()) GTEST_SKIP() << "levels 2 and 3 need AVX2";
  ExpectMultiplierOf<2, D::Real32, D::Real32>(2);
  ExpectMultiplierOf<2, D::LinQuantS5, D::LinQuantU8>(2, s5);
  // AVX-512F is served by the AVX2 kernels.
  ExpectMultiplierOf<3, D::Real32, D::Real32>(2);
  ExpectMultiplierOf<3, D::LinQuantU8, D::LinQuantS5>(2, R"(, "output_bins": 7)", 7);
}

// ---- preparation -----------------------------------------------------------------------------

std::string LoadError(const std::string& layer, const std::string& weights, const std::string& name = "c") {
  return ErrorOf([&] { LoadText(Description("[2, 4, 4]", layer), {{"m/weights/" + name + ".pb", weights}}); });
}

TEST(ConvPreparation, RefusesStoredMatricesOfOtherShapes) {
  const std::string layer = ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})");
  const std::string weights = FloatWeights(std::vector<float>(6, 1.0f), 2, 3, {1, 2, 3});
  EXPECT_EQ(LoadError(layer, weights), "<no exception>");
  // Two biases for three filters: every pass would read a third.
  EXPECT_TRUE(MatchesCallFailure(LoadError(layer, FloatWeights(std::vector<float>(6), 2, 3, {1, 2})), "NOT_SUPPORTED"));
  // Four columns for three filters.
  EXPECT_TRUE(
      MatchesCallFailure(LoadError(layer, FloatWeights(std::vector<float>(8), 2, 4, {1, 2, 3})), "NOT_SUPPORTED"));
  EXPECT_EQ(LoadError(ConvLayerJson(R"({"f": [1, 1], "n": 3})"), weights), "Assertion failed in inference_\n");
}

TEST(ConvPreparation, LevelCountsWithoutAMultiplier) {
  const std::string weights = QuantWeights(2, {1, 2, 3, 4, 5, 6}, 2, 3, {7, 8, 9});
  const auto u8s5 = [&](int bins) {
    return LoadError(ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                                   R"(, "dt_src": "LinQuantU8", "dt_dst": "LinQuantS5", "output_bins": )" +
                                       std::to_string(bins) + R"(, "weights_linear_quantized_scale": 0.5,
                                       "weights_linear_quantized_offset": 1, "biases_linear_quantized_scale": 0.5,
                                       "biases_linear_quantized_offset": 0)"),
                     weights);
  };
  EXPECT_TRUE(MatchesCallFailure(u8s5(2), "BAD_ARGS")) << u8s5(2);
  EXPECT_TRUE(MatchesCallFailure(u8s5(128), "NOT_SUPPORTED")) << u8s5(128);
  EXPECT_EQ(u8s5(4), "<no exception>");
  const std::string s5weights = QuantWeights(3, {1, 2, 3, -4, -5, -6}, 2, 3, {1, 0, -1});
  const auto s5s5 = [&](int bins) {
    return LoadError(ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                                   R"(, "dt_src": "LinQuantS5", "dt_dst": "LinQuantS5", "output_bins": 31,
                                       "input_bounds": [-1, 1], "weight_bins": 17, "input_bins": )" +
                                       std::to_string(bins) + R"(, "weights_linear_quantized_scale": 0.5,
                                       "weights_linear_quantized_offset": 0, "biases_linear_quantized_scale": 0.5,
                                       "biases_linear_quantized_offset": 0)"),
                     s5weights);
  };
  EXPECT_TRUE(MatchesCallFailure(s5s5(2), "BAD_ARGS")) << s5s5(2);
  EXPECT_TRUE(MatchesCallFailure(s5s5(128), "NOT_SUPPORTED")) << s5s5(128);
}

TEST(ConvPreparation, QuantisationScalesThatGiveNoIntegerBiases) {
  const std::string u8 = QuantWeights(2, {1, 2, 3, 4, 5, 6}, 2, 3, {7, 8, 9});
  const auto u8layer = [](const char* weightScale, const char* biasScale) {
    return ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                         std::string(R"(, "dt_src": "LinQuantU8", "dt_dst": "LinQuantI32",
                                     "weights_linear_quantized_offset": 0, "biases_linear_quantized_offset": 0,
                                     "weights_linear_quantized_scale": )") +
                             weightScale + R"(, "biases_linear_quantized_scale": )" + biasScale);
  };
  EXPECT_EQ(LoadError(u8layer("0", "0.5"), u8),
            R"(Layer "c": the weights' quantisation scale 0.000000 is not a positive number)");
  EXPECT_EQ(LoadError(u8layer("0.5", "-2"), u8),
            R"(Layer "c": the biases' quantisation scale -2.000000 is not a positive number)");
  const auto s5layer = [](const char* bounds, const char* biasScale) {
    return ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                         std::string(R"(, "dt_src": "LinQuantS5", "dt_dst": "LinQuantI32", "input_bins": 31,
                                     "weight_bins": 17, "weight_scale": 0.5, "input_bounds": )") +
                             bounds + R"(, "bias_scale": )" + biasScale);
  };
  const std::string floats = FloatWeights(std::vector<float>(6, 0.5f), 2, 3, {0.5f, 1.0f, -1.0f});
  EXPECT_EQ(LoadError(s5layer("[-1, 1]", "0.25"), floats), "<no exception>");
  EXPECT_EQ(LoadError(s5layer("[0.5, 0.5]", "0.25"), floats),
            R"(Layer "c": "input_bounds" [0.500000, 0.500000] give no input scale)");
  EXPECT_EQ(LoadError(s5layer("[1, -1]", "0.25"), floats),
            R"(Layer "c": "input_bounds" [1.000000, -1.000000] give no input scale)");
  EXPECT_NE(LoadError(s5layer("[-1, 1]", "1e30"), floats).find("the bias ratio"), std::string::npos);
}

// ---- passes that cannot run ------------------------------------------------------------------

std::string RunError(const std::string& shape, const std::string& layer, const std::string& weights,
                     int threads = 1) {
  return ErrorOf([&] {
    const auto network = LoadText(Description(shape, layer), {{"m/weights/c.pb", weights}});
    const auto& e = network->getShapeMap().at("input");
    RunOn(*network, std::vector<float>(static_cast<std::size_t>(e[0] * e[1] * e[2]), 0.5f), {"c"}, threads);
  });
}

TEST(ConvPass, InputsThatDoNotFitThePreparedWeightsFail) {
  const std::string failed = R"(Layer "c" (conv) failed with error BAD_ARGS (-1))";
  const std::string one = FloatWeights(std::vector<float>(9, 1.0f), 9, 1, {0.0f});
  const std::string conv3x3 = ConvLayerJson(R"({"p": [1, 1], "f": [3, 3], "n": 1, "in_c": 1})");
  EXPECT_EQ(RunError("[1, 4, 4]", conv3x3, one), "<no exception>");
  // Three channels into a network of one.
  EXPECT_EQ(RunError("[3, 4, 4]", conv3x3, one), failed);
  // A channel count that the groups do not divide.
  const std::string grouped = ConvLayerJson(R"({"f": [1, 1], "n": 1, "g": 2, "in_c": 4})");
  const std::string groupedWeights = FloatWeights({1, 1, 1, 1}, 2, 2, {0, 0});
  EXPECT_EQ(RunError("[4, 3, 3]", grouped, groupedWeights), "<no exception>");
  EXPECT_EQ(RunError("[3, 3, 3]", grouped, groupedWeights), failed);
  // Mirror padding must stay below the width, wrap padding not above it.
  const auto padded = [](int pad, int border) {
    return ConvLayerJson(R"({"p": [)" + std::to_string(pad) + R"(, 0], "f": [3, 3], "n": 1, "in_c": 1})",
                         R"(, "bordersX": )" + std::to_string(border));
  };
  EXPECT_EQ(RunError("[1, 4, 4]", padded(3, 2), one), "<no exception>");
  EXPECT_EQ(RunError("[1, 4, 4]", padded(4, 2), one, 4), failed);
  EXPECT_EQ(RunError("[1, 4, 4]", padded(4, 1), one), "<no exception>");
  EXPECT_EQ(RunError("[1, 4, 4]", padded(5, 1), one), failed);
}

TEST(ConvPass, RefusedLinQuantS5OperandsFailEveryPass) {
  const std::string s5 = QuantWeights(3, {1, 2, 3, -4, -5, -6}, 2, 3, {1, 0, -1});
  const auto model = [&](int weightBins, const char* dst, int outputBins) {
    return R"({"name": "q", "type": "convert", "inputs": "input", "dt_src": "Real32", "dt_dst": "LinQuantS5",
               "output_bins": 31, "input_bounds": [-1, 1]}, )" +
           ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                         std::string(R"(, "dt_src": "LinQuantS5", "dt_dst": ")") + dst +
                             R"(", "input_bins": 31, "input_bounds": [-1, 1], "output_bins": )" +
                             std::to_string(outputBins) + R"(, "weight_bins": )" + std::to_string(weightBins) +
                             R"(, "weights_linear_quantized_scale": 0.5, "weights_linear_quantized_offset": 0,
                                 "biases_linear_quantized_scale": 0.5, "biases_linear_quantized_offset": 0)",
                         "q");
  };
  const std::string failed = R"(Layer "c" (conv) failed with error BAD_ARGS (-1))";
  EXPECT_EQ(RunError("[2, 3, 3]", model(17, "LinQuantI32", 5), s5), "<no exception>");
  // 15 x 15 = 225 is beyond what the 16-bit sums of the multiplier allow.
  EXPECT_EQ(RunError("[2, 3, 3]", model(31, "LinQuantI32", 5), s5), failed);
  EXPECT_EQ(RunError("[2, 3, 3]", model(31, "LinQuantI32", 5), s5, 4), failed);
}

TEST(ConvPass, AnEvenLinQuantS5OutputLevelCountFailsEveryPass) {
  const std::string layers =
      R"({"name": "q", "type": "convert", "inputs": "input", "dt_src": "Real32", "dt_dst": "LinQuantU8"}, )" +
      ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                    R"(, "dt_src": "LinQuantU8", "dt_dst": "LinQuantS5", "output_bins": 4)", "q");
  EXPECT_EQ(RunError("[2, 3, 3]", layers, FloatWeights(std::vector<float>(6, 0.5f), 2, 3, {0.5f, 1.0f, -1.0f})),
            R"(Layer "c" (conv) failed with error BAD_ARGS (-1))");
}

TEST(ConvPass, AQuantisedPairReadsOnlyItsTensorClass) {
  const std::string floatInput = ConvLayerJson(R"({"f": [1, 1], "n": 3, "in_c": 2})",
                                               R"(, "dt_src": "LinQuantU8", "dt_dst": "LinQuantI32")");
  EXPECT_EQ(RunError("[2, 3, 3]", floatInput, FloatWeights(std::vector<float>(6, 0.5f), 2, 3, {0.5f, 1.0f, -1.0f})),
            "std::bad_cast");
}

// ---- training operations -----------------------------------------------------------------------

TEST(ConvTraining, ForwardDoesNothingAndBackwardOnlyLooksTensorsUp) {
  const Json json(ConvLayerJson(R"({"f": [1, 1], "n": 1, "in_c": 1})"));
  ConvLayer<D::LinQuantU8, D::LinQuantU8> requantising(nullptr, json.root, "c");
  ConvLayer<D::LinQuantU8, D::LinQuantI32> accumulating(nullptr, json.root, "c");
  TensorMap tensors{{"input", nullptr}, {"c_grad", nullptr}};
  BlockStorage storage;
  PropagationInfo info;
  RuntimeInfos infos;
  infos.reset(1);
  infos.emplace("c");
  infos.at(std::size_t{0}).inputShapes["input"] = std::make_shared<TensorShape>();
  info.runtimeInfos = &infos;
  EXPECT_EQ(requantising.train_fprop_(tensors, storage, info), 0);
  EXPECT_EQ(accumulating.bprop_(tensors, storage, info), 0);
  EXPECT_EQ(ErrorOf([&] { requantising.bprop_(tensors, storage, info); }), "map::at");
  tensors["c_conv_out"] = nullptr;
  tensors["c"] = nullptr;
  tensors["c_conv_out_grad"] = nullptr;
  EXPECT_EQ(requantising.bprop_(tensors, storage, info), 0);

  const Json local(R"({"type": "local", "inputs": "x", "fparams": {"f": [1, 1], "n": 1, "in_c": 1}})");
  LocalLayer<D::Real32, D::Real32> l(nullptr, local.root, "l");
  EXPECT_EQ(ErrorOf([&] { l.train_fprop_(tensors, storage, info); }), "Assertion failed in train_fprop_\n");
  EXPECT_EQ(ErrorOf([&] { l.bprop_(tensors, storage, info); }), "Assertion failed in bprop_\n");
  EXPECT_EQ(ErrorOf([&] { l.makeWeights(info, local.root); }), "Assertion failed in makeWeights\n");
  EXPECT_EQ(ErrorOf([&] { l.makeBiases(info, local.root); }), "Assertion failed in makeBiases\n");
}

// ---- the locally connected layer's stored matrices --------------------------------------------

TEST(LocalPreparation, RefusesStoredMatricesOfOtherSizes) {
  // 2 x 1 blocks of a 1x1 filter over 2 channels: 4 rows; 3 filters x 2
  // applications: 6 columns; 2 x 3 biases.
  const std::string layer = R"({"name": "l", "type": "local", "inputs": "input", "blocksX": 2, "appsX": 2,
                                "fparams": {"f": [1, 1], "n": 3, "in_c": 2}})";
  const auto load = [&](std::uint64_t rows, std::uint64_t cols, std::size_t biases) {
    return LoadError(layer, FloatWeights(std::vector<float>(rows * cols, 1.0f), rows, cols,
                                         std::vector<float>(biases, 0.0f)),
                     "l");
  };
  EXPECT_EQ(load(4, 6, 6), "<no exception>");
  EXPECT_NE(load(2, 6, 6).find(R"(Layer "l": Wrong filter size)"), std::string::npos);
  EXPECT_NE(load(4, 3, 6).find(R"(Layer "l": Wrong filter count)"), std::string::npos);
  EXPECT_NE(load(4, 6, 3).find(R"(Layer "l": Wrong bias count)"), std::string::npos);
}

}  // namespace
}  // namespace nnalgebra
