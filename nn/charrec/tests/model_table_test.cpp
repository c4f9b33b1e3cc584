// Every model of the test-model script through the flat interface: the
// outputs of layer ranges against PyTorch (float layers, within 1e-5 of the
// largest magnitude) and exact NumPy arithmetic (quantised codes).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "nn/charrec/tests/recognizer_fixture.h"

namespace {

using namespace charrec_testing;

const std::string kData = QZ_SOURCE_DIR "/nn/testdata/perceptron/";

struct Case {
  std::string model, input;
  int first = 0, last = 0;
  std::string type, expected;
  double tolerance = 0;
  int use_layer_table = 0;
};

std::vector<Case> ReadCases() {
  std::ifstream file(kData + "cases.txt");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Case c;
    fields >> c.model >> c.input >> c.first >> c.last >> c.type >> c.expected >> c.tolerance >> c.use_layer_table;
    cases.push_back(c);
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.model << " layers " << c.first << ".." << c.last << " -> " << c.expected;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.expected + "_" + std::to_string(info.param.first) + "_" +
                     std::to_string(info.param.last) + (info.param.use_layer_table ? "_table" : "");
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

template <typename T>
std::vector<T> Values(const std::string& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

class ModelTable : public testing::TestWithParam<Case> {};

TEST_P(ModelTable, LayerRangesGiveTheReferenceOutputs) {
  const Case& c = GetParam();
  Recognizer recognizer(ReadFile(kData + c.model));
  ASSERT_EQ(recognizer.result, 0);
  std::vector<float> input = Values<float>(ReadFile(kData + c.input));
  const MinRecogFloatArray inputs{input.data(), static_cast<std::int32_t>(input.size())};
  MinRecogMLPLayersInfoGuard table;
  if (c.use_layer_table) {
    ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), recognizer.session), 0);
  }
  FloatArray outputs;
  ASSERT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, c.first, c.last, recognizer.session,
                                    c.use_layer_table ? table.get() : nullptr, -1.0f),
            0);
  const std::string expected_bytes = ReadFile(kData + c.expected);
  if (c.type == "u8") {
    const std::vector<std::uint8_t> expected = Values<std::uint8_t>(expected_bytes);
    ASSERT_EQ(static_cast<std::size_t>(outputs.array.count), expected.size());
    const auto* codes = reinterpret_cast<const std::uint8_t*>(outputs.array.data);
    EXPECT_EQ(std::vector<std::uint8_t>(codes, codes + expected.size()), expected);
  } else if (c.type == "i32") {
    const std::vector<std::int32_t> expected = Values<std::int32_t>(expected_bytes);
    ASSERT_EQ(static_cast<std::size_t>(outputs.array.count), expected.size());
    std::vector<std::int32_t> codes(expected.size());
    std::memcpy(codes.data(), outputs.array.data, codes.size() * 4);
    EXPECT_EQ(codes, expected);
  } else {
    const std::vector<float> expected = Values<float>(expected_bytes);
    ASSERT_EQ(static_cast<std::size_t>(outputs.array.count), expected.size());
    const std::vector<float> actual(outputs.array.data, outputs.array.data + outputs.array.count);
    if (c.tolerance == 0) {
      EXPECT_EQ(actual, expected);
    } else {
      float largest = 0.0f;
      for (float v : expected) largest = std::max(largest, std::fabs(v));
      const double bound = c.tolerance * std::max(largest, 1e-30f);
      for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], bound) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Script, ModelTable, testing::ValuesIn(ReadCases()), CaseName);

}  // namespace
