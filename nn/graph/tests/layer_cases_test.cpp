// The layer cases made by nn/testdata/make_models.py: one-layer and small
// networks whose outputs come from PyTorch or from a NumPy emulation of the
// layers' arithmetic; and every case's description written back by the
// layers, read again, giving the same network.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "nn/graph/tests/layer_support.h"

namespace nnalgebra {
namespace {

using testing::ExpectMatches;
using testing::LayerFixture;
using testing::LoadModel;
using testing::Applied;
using testing::Values;

struct LayerCase {
  std::string name;
  TensorShape input;
  double tolerance = 0.0;
  std::vector<std::pair<std::string, TensorShape>> outputs;
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

std::vector<LayerCase> ReadCases() {
  std::vector<LayerCase> cases;
  std::ifstream in(LayerFixture("cases.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    LayerCase c;
    std::uint64_t C = 0, H = 0, W = 0;
    fields >> c.name >> C >> H >> W >> c.tolerance;
    c.input = TensorShape(C, H, W, 1);
    std::string output;
    while (fields >> output) {
      const auto eq = output.find('=');
      TensorShape s;
      std::sscanf(output.c_str() + eq + 1, "%lu,%lu,%lu,%lu", &s.C, &s.H, &s.W, &s.N);
      c.outputs.emplace_back(output.substr(0, eq), s);
    }
    cases.push_back(c);
  }
  return cases;
}

std::vector<std::string> OutputNames(const LayerCase& c) {
  std::vector<std::string> names;
  for (const auto& [name, shape] : c.outputs) names.push_back(name);
  return names;
}

std::unique_ptr<IMatrix2> Input(const LayerCase& c) {
  return testing::FloatTensor(c.input, testing::ReadArray<float>(LayerFixture(c.name + ".in")));
}

class LayerCases : public ::testing::TestWithParam<LayerCase> {};

TEST_P(LayerCases, EqualTheirReference) {
  const LayerCase& c = GetParam();
  const auto network = LoadModel(LayerFixture(c.name + "/nn_info.json"));
  Applied run(*network, OutputNames(c), Input(c));
  run.Pass();
  for (const auto& [name, shape] : c.outputs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run.Saved(name).shape(), shape);
    ExpectMatches(Values(run.Saved(name)), testing::ReadArray<float>(LayerFixture(c.name + "." + name + ".out")),
                c.tolerance);
  }
}

// The description of every layer as the layers write it, with the model's
// shape map and alphabets; weight layers write their files under dir.
std::string Describe(const VazidaDivudad2& network, const std::string& dir) {
  std::string text = "{\"shape_map\": {";
  bool first = true;
  for (const auto& [name, e] : network.getShapeMap()) {
    text += (first ? "\"" : ", \"") + name + "\": [" + std::to_string(e[0]) + ", " + std::to_string(e[1]) + ", " +
            std::to_string(e[2]) + "]";
    first = false;
  }
  text += "}";
  const auto alphabets = network.getAlphabets();
  if (!alphabets.empty()) {
    text += ", \"alphabet\": [";
    for (std::size_t i = 0; i < alphabets.size(); ++i) {
      text += i == 0 ? "[" : ", [";
      for (std::size_t k = 0; k < alphabets[i].size(); ++k) text += (k ? ", " : "") + std::to_string(alphabets[i][k]);
      text += "]";
    }
    text += "]";
  }
  text += ", \"layers\": [";
  for (const auto& layer : network.getLayers()) {
    const auto weights = testing::LocalPath(dir + "/weights/" + layer->getName() + ".pb");
    text += (layer->getIndex() == 0 ? "" : ", ") + testing::Emitted(*layer, weights);
  }
  return text + "]}";
}

TEST_P(LayerCases, WrittenDescriptionsReadBackAsTheSameNetwork) {
  const LayerCase& c = GetParam();
  const auto network = LoadModel(LayerFixture(c.name + "/nn_info.json"));
  testing::ScratchDir first, second;
  const std::string text = Describe(*network, first.path());
  {
    std::ofstream(first.path() + "/nn_info.json") << text;
  }
  const auto reread = LoadModel(first.path() + "/nn_info.json");
  EXPECT_EQ(Describe(*reread, second.path()), text);
  Applied a(*network, OutputNames(c), Input(c));
  Applied b(*reread, OutputNames(c), Input(c));
  a.Pass();
  b.Pass();
  for (const auto& [name, shape] : c.outputs) ExpectMatches(Values(b.Saved(name)), Values(a.Saved(name)), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Made, LayerCases, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nnalgebra
