// Loading a weight layer's parameters: float and quantised entries, their
// conversion to the layer's input type, and the errors of bad files.

#include <gtest/gtest.h>

#include <sstream>

#include "nn/graph/abstract_weight_layer.h"
#include "nn/graph/tests/test_support.h"
#include "nn/graph/weights_file.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace nnalgebra {
namespace {

using testing::ErrorOf;
using testing::Fixture;
using testing::FromBits;
using testing::Json;
using testing::LocalPath;

using WeightLayer = testing::NullLayer<AbstractWeightLayer>;

struct Loaded {
  Loaded(const std::string& description, const std::string& file, bool inferenceOnly = true)
      : json(description), layer(nullptr, json.root, "w") {
    layer.loadWeights(json.root, file.empty() ? qz::arch::FilePath() : LocalPath(Fixture("weights/" + file)),
                      inferenceOnly);
  }
  Json json;
  WeightLayer layer;
};

std::string Load(const std::string& description, const std::string& file) {
  return ErrorOf([&] { Loaded(description, file); });
}

// One line of a .expect file: name, scale bits, zero point, codes.
struct Expected {
  float scale = 0;
  int zero = 0;
  std::vector<int> codes;
};

std::map<std::string, Expected> ReadExpected(const std::string& name) {
  std::istringstream in(testing::ReadBytes(Fixture("weights/" + name)));
  std::map<std::string, Expected> result;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    std::uint32_t bits = 0;
    Expected e;
    fields >> key >> bits >> e.zero;
    e.scale = FromBits(bits);
    for (int code; fields >> code;) e.codes.push_back(code);
    result[key] = e;
  }
  return result;
}

template <typename T>
std::vector<int> Codes(const IMatrix2& t) {
  const T* p = t.data<T>();
  return std::vector<int>(p, p + t.size());
}

TEST(LoadWeights, FloatEntriesForAFloatLayer) {
  const Loaded loaded(R"({"type": "t"})", "float.pb");
  const Weights& w = *loaded.layer.getWeightsRecord();
  EXPECT_FALSE(w.quantised);
  EXPECT_EQ(w.value->dataType(), DataType::Real32);
  EXPECT_EQ(w.value->shape(), TensorShape(3, 1, 1, 2));
  EXPECT_EQ(loaded.layer.getBiasesRecord()->value->shape(), TensorShape(2, 1, 1, 1));
}

TEST(LoadWeights, FloatEntriesQuantisedWhileLoading) {
  const Loaded u8(R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantI32"})", "float.pb");
  auto expected = ReadExpected("float_as_u8.expect");
  for (const auto& [key, record] : {std::pair{"weights", u8.layer.getWeightsRecord()},
                                    std::pair{"biases", u8.layer.getBiasesRecord()}}) {
    const Expected& e = expected[key];
    ASSERT_EQ(record->value->dataType(), DataType::LinQuantU8);
    EXPECT_TRUE(record->quantised) << key;
    EXPECT_EQ(Codes<std::uint8_t>(*record->value), e.codes) << key;
    EXPECT_EQ(record->value->linquant8Records()[0].scale, e.scale) << key;
    EXPECT_EQ(record->scale, e.scale) << key;
    EXPECT_EQ(record->offset, e.zero) << key;
  }
  EXPECT_EQ(u8.layer.getWeightsScale(), expected["weights"].scale);
  EXPECT_EQ(u8.layer.getBiasesZeroPoint(), expected["biases"].zero);

  const Loaded s5(
      R"({"type": "t", "dt_src": "LinQuantS5", "dt_dst": "LinQuantI32", "weight_scale": 0.125,
          "bias_scale": 0.0625, "weight_bins": 15})",
      "float.pb");
  expected = ReadExpected("float_as_s5.expect");
  EXPECT_EQ(Codes<std::int8_t>(*s5.layer.getWeightsRecord()->value), expected["weights"].codes);
  EXPECT_EQ(Codes<std::int8_t>(*s5.layer.getBiasesRecord()->value), expected["biases"].codes);
  const LinQuantS5Params& record = s5.layer.getBiasesRecord()->value->linquantS5Records()[0];
  EXPECT_EQ(record.scale, 0.0625f);
  EXPECT_EQ(record.levels, 15);
  EXPECT_EQ(s5.layer.getWeightsZeroPoint(), 0);
  EXPECT_EQ(s5.layer.getBiasesScale(), 0.0625f);
  EXPECT_NE(Load(R"({"type": "t", "dt_src": "LinQuantS5", "dt_dst": "LinQuantI32", "weight_bins": 15})", "float.pb")
                .find("[weight_scale]: node not a float"),
            std::string::npos);
}

TEST(LoadWeights, QuantisedEntries) {
  // Only the low byte of the offset reaches the record (300 acts as 44).
  const Loaded u8(
      R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8", "weights_linear_quantized_scale": 0.5,
          "weights_linear_quantized_offset": 300, "biases_linear_quantized_scale": 0.25,
          "biases_linear_quantized_offset": 7})",
      "u8.pb");
  const Weights& w = *u8.layer.getWeightsRecord();
  EXPECT_EQ(Codes<std::uint8_t>(*w.value), (std::vector<int>{1, 2, 250, 4}));
  EXPECT_EQ(w.value->linquant8Records()[1].zero_point, 44);
  EXPECT_EQ(w.value->linquant8Records()[0].scale, 0.5f);
  EXPECT_EQ(u8.layer.getWeightsZeroPoint(), 300);
  EXPECT_EQ(u8.layer.getBiasesRecord()->value->linquant8Records()[0].zero_point, 7);
  EXPECT_EQ(u8.layer.getBiasesScale(), 0.25f);

  const Loaded s5(
      R"({"type": "t", "dt_src": "LinQuantS5", "dt_dst": "LinQuantS5", "weights_linear_quantized_scale": 0.5,
          "weights_linear_quantized_offset": 0, "biases_linear_quantized_scale": 2,
          "biases_linear_quantized_offset": 0, "weight_bins": 31})",
      "s5.pb");
  EXPECT_EQ(Codes<std::int8_t>(*s5.layer.getWeightsRecord()->value), (std::vector<int>{-15, 0, 15}));
  EXPECT_EQ(s5.layer.getWeightsRecord()->value->linquantS5Records()[2].levels, 31);
  EXPECT_EQ(s5.layer.getWeightBins(), 31);

  // Entries without elements have no records to set.
  const Loaded empty(
      R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8", "weights_linear_quantized_scale": 0.5,
          "weights_linear_quantized_offset": 3, "biases_linear_quantized_scale": 0.25,
          "biases_linear_quantized_offset": 7})",
      "zero_rows_u8.pb");
  EXPECT_EQ(empty.layer.getWeightsRecord()->value->size(), 0u);
  EXPECT_EQ(empty.layer.getWeightsZeroPoint(), 3);

  // Quantised entries are never converted.
  const std::string keys =
      R"("weights_linear_quantized_scale": 1, "weights_linear_quantized_offset": 0,
         "biases_linear_quantized_scale": 1, "biases_linear_quantized_offset": 0, "weight_bins": 31})";
  EXPECT_EQ(Load(R"({"type": "t", "dt_src": "LinQuantS5", "dt_dst": "LinQuantS5", )" + keys, "u8.pb"),
            "Assertion failed in loadWeightsWeight and input type does not match for layer: w\n");
  EXPECT_EQ(Load(R"({"type": "t", )" + keys, "u8.pb"),
            "Assertion failed in loadWeightsWeight and input type does not match for layer: w\n");
  EXPECT_EQ(Load(R"({"type": "t", "dt_src": "LinQuantI32", "dt_dst": "LinQuantI32"})", "float.pb"),
            "Assertion failed in loadWeights\n");
  EXPECT_NE(Load(R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8"})", "u8.pb")
                .find("[weights_linear_quantized_scale]: node not a float"),
            std::string::npos);
}

TEST(LoadWeights, NoFileGivesEmptyParameters) {
  const Loaded loaded(R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8"})", "");
  EXPECT_EQ(loaded.layer.getWeightsRecord()->value->dataType(), DataType::Real32);
  EXPECT_EQ(loaded.layer.getWeightsRecord()->value->size(), 0u);
  EXPECT_FALSE(loaded.layer.getBiasesRecord()->quantised);
}

TEST(LoadWeights, TrainingForm) {
  const Loaded loaded(R"({"type": "t", "epsW": 0.1, "epsB": 0.2, "momW": 0.9, "momB": 0.8, "wc": 0.01,
                          "beta1": 0.9, "beta2": 0.999, "optimizer": "Adam"})",
                      "float.pb", false);
  const Weights& w = *loaded.layer.getWeightsRecord();
  EXPECT_EQ(w.optimizer, "Adam");
  EXPECT_EQ(w.eps, 0.1f);
  EXPECT_EQ(loaded.layer.getBiasesRecord()->mom, 0.8f);
  EXPECT_EQ(w.gradM, nullptr);
  ASSERT_NE(w.grad, nullptr);
  EXPECT_EQ(w.grad->shape(), w.value->shape());
}

TEST(LoadWeights, BadFilesNameLayerFileAndEntry) {
  const auto prefix = [](const std::string& file) { return "Layer w: weights file " + Fixture("weights/" + file); };
  EXPECT_EQ(Load(R"({"type": "t"})", "no_biases.pb"), prefix("no_biases.pb") + " has no \"biases\" entry");
  EXPECT_EQ(Load(R"({"type": "t"})", "truncated.pb"),
            "Weights file " + Fixture("weights/truncated.pb") + " is not a valid weights message");
  struct Case {
    const char* file;
    const char* why;
  };
  for (const Case& c : {Case{"bad_count.pb", "3 values for 2 x 2 elements"},
                        Case{"short_quant.pb", "3 quantized bytes for 2 x 2 elements"},
                        Case{"negative_rows.pb", "negative rows (-1) or cols (2)"},
                        Case{"huge_dims.pb", "1 values for 2147483647 x 2147483647 elements"}}) {
    EXPECT_EQ(Load(R"({"type": "t"})", c.file),
              prefix(c.file) + ": Assertion failed in loadFromMatrixVectorMatrix \"weights\": " + c.why + "\n");
  }
}

}  // namespace
}  // namespace nnalgebra

namespace nnalgebra {
namespace {

std::string Saved(const AbstractLayer& layer, const std::string& path) {
  return testing::Emitted(layer, LocalPath(path));
}

std::vector<std::string> EntryNames(const std::string& path) {
  pb::MatrixVector message;
  readMessageFile(LocalPath(path), message);
  std::vector<std::string> names;
  for (const auto& m : message.matrices()) names.push_back(m.name());
  return names;
}

TEST(SaveWeights, KeysAndWeightsFile) {
  const Loaded loaded(R"({"type": "t", "inputs": "x", "epsW": 0.1, "epsB": 0.2, "momW": 0.9, "momB": 0.8,
                          "wc": 0.0005, "beta1": 0.9, "beta2": 0.999, "optimizer": "SGD", "with_bias": false,
                          "warmup": {"output_range": [-1, 1], "part": 0.5, "output_mean": [-0.25, 0.25]}})",
                      "float.pb", false);
  testing::ScratchDir dir;
  // The folders of a new file are made.
  const std::string path = dir.path() + "/model/weights/w.pb";
  EXPECT_EQ(Saved(loaded.layer, path),
            R"({"type":"t","name":"w","gradProducer":true,"inputs":["x"],"dt_src":"Real32","dt_dst":"Real32",)"
            R"("to_train":1,"epsW":1.000000e-01,"epsB":2.000000e-01,"momW":9.000000e-01,"momB":8.000000e-01,)"
            R"("beta1":9.000000e-01,"beta2":9.990000e-01,"wc":5.000000e-04,"optimizer":"SGD","with_bias":false,)"
            R"("warmup":{"part":0.5,"output_mean":[-0.25,0.25],"output_range":[-1.0,1.0]}})");
  EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"weights", "biases"}));

  // Saving again, through a path with doubled slashes, replaces the entries
  // and keeps the others.
  pb::MatrixVector message;
  readMessageFile(LocalPath(path), message);
  testing::FloatTensor(TensorShape(1, 1, 1, 1), {3})->saveToMatrixVector(message, "running_means");
  writeMessageFile(path, message);
  Saved(loaded.layer, dir.path() + "//model/weights//w.pb");
  EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"weights", "biases", "running_means"}));

  // What was saved loads back.
  WeightLayer again(nullptr, loaded.json.root, "w");
  again.loadWeights(loaded.json.root, LocalPath(path), true);
  EXPECT_EQ(testing::Values(*again.getWeightsRecord()->value), testing::Values(*loaded.layer.getWeightsRecord()->value));
}

TEST(SaveWeights, QuantisedParametersAreNotSaved) {
  const Loaded u8(R"({"type": "t", "dt_src": "LinQuantU8", "dt_dst": "LinQuantU8"})", "float.pb");
  testing::ScratchDir dir;
  EXPECT_EQ(ErrorOf([&] { Saved(u8.layer, dir.path() + "/w.pb"); }), "Assertion failed in saveToMatrixVector\n");
}

}  // namespace
}  // namespace nnalgebra
