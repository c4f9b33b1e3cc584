// The convolution and locally connected layers against independent
// computations of the same models: PyTorch's conv2d (float layers, exported
// by nn/testdata/make_models.py), OpenCV's filter2D (one channel), a NumPy
// reference of the locally connected layer, and a NumPy integer emulation of
// the quantised pairs.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "nn/graph/tests/conv_test_support.h"

namespace nnalgebra {
namespace {

using namespace testing;

// ---- float convolutions exported from PyTorch --------------------------------------------------

class FloatConvolution : public ::testing::TestWithParam<const char*> {};

TEST_P(FloatConvolution, MatchesPyTorchSeriallyAndWithFourThreads) {
  const std::string name = GetParam();
  const std::vector<float> expected = ReadArray<float>(ConvFixture(name + ".expected.f32"));
  const std::vector<float> serial = RunModel(name, "input32.f32", "conv", 1);
  ExpectClose(serial, expected, 1e-5);
  const std::vector<float> parallel = RunModel(name, "input32.f32", "conv", 4);
  ExpectClose(parallel, expected, 1e-5);
  ExpectClose(parallel, serial, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatConvolution,
                         ::testing::Values("k3_g1_p1_zero", "k3_g2_p1_wrap_s2", "k3_dw_p2_mirror", "k5_g2_p2_mirror",
                                           "k1_g1_p0", "k3_mirror_across_zero_down",
                                           "k5x3_g4_zero_across_wrap_down_s2"));

TEST(FloatConvolutionChain, FourLayersMatchPyTorch) {
  const std::vector<float> expected = ReadArray<float>(ConvFixture("chain.expected.f32"));
  ExpectClose(RunModel("chain", "chain_input.f32", "c4", 1), expected, 1e-4);
  ExpectClose(RunModel("chain", "chain_input.f32", "c4", 4), expected, 1e-4);
}

// One channel, one filter of 5 x 5 with padding 2: cv::filter2D with the same
// kernel, anchor at its centre and the bias as delta.
TEST(FloatConvolutionOneChannel, MatchesOpenCVFilter2D) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  cv::Mat image(23, 31, CV_32F), kernel(5, 5, CV_32F);
  for (int i = 0; i < image.rows * image.cols; ++i) image.ptr<float>()[i] = value(random);
  for (int i = 0; i < 25; ++i) kernel.ptr<float>()[i] = value(random);
  const float bias = 0.375f;
  const std::vector<float> weights(kernel.ptr<float>(), kernel.ptr<float>() + 25);
  const std::vector<float> input(image.ptr<float>(), image.ptr<float>() + image.total());
  for (const auto& [border, cvBorder] : {std::pair{0, cv::BORDER_CONSTANT}, std::pair{2, cv::BORDER_REFLECT_101}}) {
    SCOPED_TRACE(border);
    const std::string layer = R"({"name": "conv", "type": "conv", "inputs": "input", "bordersX": )" +
                              std::to_string(border) + R"(, "bordersY": )" + std::to_string(border) +
                              R"(, "fparams": {"p": [2, 2], "s": [1, 1], "f": [5, 5], "n": 1, "in_c": 1}})";
    const auto network = LoadText(Description("[1, 23, 31]", layer),
                                  {{"m/weights/conv.pb", FloatWeights(weights, 25, 1, {bias})}});
    cv::Mat reference;
    cv::filter2D(image, reference, CV_32F, kernel, cv::Point(-1, -1), bias, cvBorder);
    const std::vector<float> expected(reference.ptr<float>(), reference.ptr<float>() + reference.total());
    ExpectClose(RunOn(*network, input, {"conv"}).at("conv"), expected, 1e-5);
  }
}

// ---- the locally connected layer ------------------------------------------------------------

class LocalConnection : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalConnection, MatchesItsNumPyReference) {
  const std::string name = GetParam();
  ExpectClose(RunModel(name, name + ".input.f32", "local"), ReadArray<float>(ConvFixture(name + ".expected.f32")),
              1e-5);
}

// 2 x 2 blocks, 2 x 1 applications, 2 groups; 3 x 1 blocks of 310 positions
// (two chunks) with 1 x 2 applications and 10 output rows; patches of 685
// values (two depth blocks).
INSTANTIATE_TEST_SUITE_P(Cases, LocalConnection,
                         ::testing::Values("local_b2x2_a2x1_g2", "local_b3x1_a1x2_chunks", "local_depth685"));

TEST(LocalConnectionOneBlock, EqualsTheConvolutionOnTheSameWeights) {
  ExpectClose(RunModel("local_as_k3_g2_p1_wrap_s2", "input32.f32", "local"),
              RunModel("k3_g2_p1_wrap_s2", "input32.f32", "conv"), 1e-5);
}

// ---- quantised pairs ---------------------------------------------------------------------------

struct QuantCase {
  std::string layer;
  float step = 0.0f;
};

std::vector<QuantCase> ReadCases(const std::string& model) {
  std::istringstream in(ReadBytes(ConvFixture(model + ".cases")));
  std::vector<QuantCase> cases;
  std::string layer;
  std::uint32_t bits = 0;
  while (in >> layer >> bits) cases.push_back({layer, FromBits(bits)});
  return cases;
}

class QuantizedConvolution : public ::testing::TestWithParam<const char*> {};

// input -> LinQuantU8 or LinQuantS5 -> three layers of that input type (32-bit,
// LinQuantU8 and LinQuantS5 outputs), dequantised as a kept output saves it.
TEST_P(QuantizedConvolution, EqualsTheIntegerEmulationAndStaysNearTheFloatConvolution) {
  const std::string model = GetParam();
  const std::vector<QuantCase> cases = ReadCases(model);
  ASSERT_EQ(cases.size(), 3u);
  std::vector<std::string> outputs;
  for (const QuantCase& c : cases) outputs.push_back(c.layer);
  const auto network = LoadModel(ConvFixture(model + "/nn_info.json"));
  const std::vector<float> input = ReadArray<float>(ConvFixture("quant_input.f32"));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const auto results = RunOn(*network, input, outputs, threads);
    for (const QuantCase& c : cases) {
      SCOPED_TRACE(c.layer);
      const std::vector<float> exact = ReadArray<float>(ConvFixture(model + "." + c.layer + ".exact.f32"));
      const std::vector<float>& actual = results.at(c.layer);
      ASSERT_EQ(actual.size(), exact.size());
      EXPECT_EQ(std::memcmp(actual.data(), exact.data(), exact.size() * sizeof(float)), 0);
      const std::vector<float> reference = ReadArray<float>(ConvFixture(model + "." + c.layer + ".float.f32"));
      ASSERT_EQ(reference.size(), actual.size());
      for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_LE(std::fabs(actual[i] - reference[i]), 2.0 * c.step) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, QuantizedConvolution,
                         ::testing::Values("u8_stored", "u8_float", "s5_stored", "s5_float"));

}  // namespace
}  // namespace nnalgebra
