// The conversion layer against a NumPy emulation of the conversions, its
// checks and its description keys.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "nn/graph/convert_layer.h"
#include "nn/graph/layer_factory.h"
#include "nn/graph/tests/test_support.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace nnalgebra {
namespace {

using testing::Emitted;
using testing::ErrorOf;
using testing::Fixture;
using testing::FromBits;
using testing::Json;
using testing::ReadArray;

std::unique_ptr<AbstractLayer> MakeLayer(const std::string& description) {
  const Json json(description);
  return CreateLayer(nullptr, json.root, "conv");
}

// A case of nn/testdata/graph/convert: what make_models.py computed.
struct Case {
  std::string name;
  std::map<std::string, std::string> fields;
  std::string operator[](const std::string& key) const { return fields.at(key); }
  float Bits(const std::string& key) const { return FromBits(static_cast<std::uint32_t>(std::stoul(fields.at(key)))); }
  int Int(const std::string& key) const { return std::stoi(fields.at(key)); }
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const auto& file : std::filesystem::directory_iterator(Fixture("convert"))) {
    if (file.path().extension() != ".case") continue;
    Case c;
    c.name = file.path().stem().string();
    std::istringstream in(testing::ReadBytes(file.path().string()));
    for (std::string key, value; in >> key >> value;) c.fields[key] = value;
    cases.push_back(c);
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

std::unique_ptr<IMatrix2> Input(const Case& c, const TensorShape& shape) {
  const std::string path = Fixture("convert/" + c.name + ".in");
  const DataType type = DataTypeFromName(c["src"]);
  std::unique_ptr<IMatrix2> t(IMatrix::create(false, type));
  t->resize(shape);
  const std::string bytes = testing::ReadBytes(path);
  EXPECT_EQ(bytes.size(), t->sizeInBytes());
  std::memcpy(t->data<char>(), bytes.data(), std::min<std::size_t>(bytes.size(), t->sizeInBytes()));
  if (type == DataType::LinQuantU8) {
    t->linquant8Records()[0].scale = c.Bits("in_scale_bits");
    t->linquant8Records()[0].zero_point = static_cast<std::uint8_t>(c.Int("in_zero"));
  } else if (type == DataType::LinQuantS5) {
    t->linquantS5Records()[0] = {static_cast<std::int8_t>(c.Int("in_zero")), static_cast<std::uint8_t>(c.Int("bins")),
                                 c.Bits("in_scale_bits")};
  } else if (type == DataType::LinQuantI32) {
    t->linquant32Scales()[0].scale = c.Bits("in_scale_bits");
  }
  return t;
}

std::string Description(const Case& c) {
  char bounds[96];
  std::snprintf(bounds, sizeof bounds, "[%.9g, %.9g]", c.Bits("lower_bits"), c.Bits("upper_bits"));
  return R"({"type": "convert", "inputs": "x", "dt_src": ")" + c["src"] + R"(", "dt_dst": ")" + c["dst"] +
         R"(", "output_bins": )" + c["bins"] + R"(, "input_bounds": )" + bounds + "}";
}

TEST(ConvertLayer, EqualsTheNumpyEmulation) {
  const std::vector<Case> cases = Cases();
  ASSERT_EQ(cases.size(), 17u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layer = MakeLayer(Description(c));
    const TensorShape shape(1, 1, static_cast<std::uint64_t>(c.Int("n")), 1);
    TensorMap tensors;
    TensorMapGuard cleanup(tensors);
    tensors["x"] = Input(c, shape).release();
    const DataType dst = DataTypeFromName(c["dst"]);
    tensors["conv"] = IMatrix::create(false, dst);
    tensors["conv"]->resize(shape);
    BlockStorage storage;
    PropagationInfo info;
    ASSERT_EQ(layer->infer_fprop_(tensors, storage, info), 0);
    const IMatrix2& out = *tensors["conv"];
    CPUMatrixFloat values(shape);
    if (dst == DataType::LinQuantU8) {
      const std::vector<std::int32_t> codes = ReadArray<std::int32_t>(Fixture("convert/" + c.name + ".codes"));
      EXPECT_EQ(std::vector<std::int32_t>(out.data<std::uint8_t>(), out.data<std::uint8_t>() + out.size()), codes);
      EXPECT_EQ(out.linquant8Records()[0].scale, c.Bits("scale_bits"));
      EXPECT_EQ(out.linquant8Records()[0].zero_point, c.Int("zero"));
      values.convertMatrix<DataType::LinQuantU8, DataType::Real32>(out, true);
    } else if (dst == DataType::LinQuantS5) {
      const std::vector<std::int32_t> codes = ReadArray<std::int32_t>(Fixture("convert/" + c.name + ".codes"));
      EXPECT_EQ(std::vector<std::int32_t>(out.data<std::int8_t>(), out.data<std::int8_t>() + out.size()), codes);
      EXPECT_EQ(out.linquantS5Records()[0].scale, c.Bits("scale_bits"));
      EXPECT_EQ(out.linquantS5Records()[0].zero_point, c.Int("zero"));
      values.convertMatrix<DataType::LinQuantS5, DataType::Real32>(out, true);
    } else {
      values.copyFrom(out);
    }
    EXPECT_EQ(testing::Values(values), ReadArray<float>(Fixture("convert/" + c.name + ".out")));
  }
}

TEST(ConvertLayer, DataTypeChecksLeaveTheOutputAlone) {
  const auto layer = MakeLayer(R"({"type": "convert", "inputs": "x", "dt_src": "Real32", "dt_dst": "LinQuantU8"})");
  TensorMap tensors;
  TensorMapGuard cleanup(tensors);
  tensors["x"] = new CPUMatrixLinquant8();
  tensors["x"]->resize(TensorShape(1, 1, 2, 1));
  tensors["conv"] = new CPUMatrixLinquant8();
  tensors["conv"]->resize(TensorShape(1, 1, 2, 1));
  tensors["conv"]->data<std::uint8_t>()[0] = 9;
  tensors["conv"]->linquant8Records()[0].scale = 0.5f;
  BlockStorage storage;
  PropagationInfo info;
  EXPECT_EQ(ErrorOf([&] { layer->infer_fprop_(tensors, storage, info); }),
            "Assertion failed in infer_fprop_LayerConvert::infer_fprop_: Input data type does not match!\n");
  EXPECT_EQ(tensors["conv"]->data<std::uint8_t>()[0], 9);
  EXPECT_EQ(tensors["conv"]->linquant8Records()[0].scale, 0.5f);
  delete tensors["x"];
  tensors["x"] = testing::FloatTensor(TensorShape(1, 1, 2, 1), {1, 2}).release();
  delete tensors["conv"];
  tensors["conv"] = testing::FloatTensor(TensorShape(1, 1, 2, 1), {0, 0}).release();
  EXPECT_EQ(ErrorOf([&] { layer->infer_fprop_(tensors, storage, info); }),
            "Assertion failed in infer_fprop_LayerConvert::infer_fprop_: Output data type does not match!\n");
  EXPECT_EQ(ErrorOf([&] { layer->train_fprop_(tensors, storage, info); }),
            "Assertion failed in train_fprop_LayerConvert::train_fprop_: Output data type does not match!\n");
  tensors.erase("x");
  EXPECT_EQ(ErrorOf([&] { layer->infer_fprop_(tensors, storage, info); }), "map::at");
}

TEST(ConvertLayer, TrainingPassesAreRefused) {
  const auto toU8 = MakeLayer(R"({"type": "convert", "inputs": "x", "dt_src": "Real32", "dt_dst": "LinQuantU8"})");
  const auto back = MakeLayer(R"({"type": "convert", "inputs": "x", "dt_src": "LinQuantU8", "dt_dst": "Real32"})");
  TensorMap tensors;
  TensorMapGuard cleanup(tensors);
  tensors["x"] = testing::FloatTensor(TensorShape(1, 1, 1, 1), {1}).release();
  tensors["conv"] = new CPUMatrixLinquant8();
  tensors["conv"]->resize(TensorShape(1, 1, 1, 1));
  BlockStorage storage;
  PropagationInfo info;
  EXPECT_EQ(ErrorOf([&] { toU8->train_fprop_(tensors, storage, info); }),
            "Assertion failed in calculateQuantParams_cpu<nnalgebra::DataType::Real32, "
            "nnalgebra::DataType::LinQuantU8>\n");
  std::swap(tensors["x"], tensors["conv"]);
  EXPECT_EQ(ErrorOf([&] { back->train_fprop_(tensors, storage, info); }),
            "Assertion failed in convertMatrix_cpu<nnalgebra::DataType::LinQuantU8, nnalgebra::DataType::Real32>\n");
}

TEST(ConvertLayer, ShapeGradientAndScratch) {
  const auto layer = MakeLayer(R"({"type": "convert", "inputs": "x", "dt_src": "LinQuantI32", "dt_dst": "Real32"})");
  RuntimeInfo entry;
  entry.inputShapes["x"] = std::make_shared<TensorShape>(3, 4, 5, 1);
  std::shared_ptr<TensorShape> output;
  PropagationInfo info;
  layer->calcOutputDims(entry, output, info);
  EXPECT_EQ(output, entry.inputShapes["x"]);
  EXPECT_EQ(layer->calcRequiredMemory(*output, ParallelParams{true, 8}), 0u);

  TensorMap tensors;
  TensorMapGuard cleanup(tensors);
  BlockStorage storage;
  tensors["conv_grad"] = testing::FloatTensor(TensorShape(1, 1, 2, 1), {1, 2}).release();
  EXPECT_EQ(layer->bprop_(tensors, storage, info), 0);  // no input gradient: nothing to do
  tensors["x_grad"] = testing::FloatTensor(TensorShape(1, 1, 2, 1), {0, 0}).release();
  EXPECT_EQ(layer->bprop_(tensors, storage, info), 0);
  EXPECT_EQ(testing::Values(*tensors["x_grad"]), (std::vector<float>{1, 2}));
}

TEST(ConvertLayer, DescriptionKeys) {
  const auto s5 = MakeLayer(
      R"({"type": "convert", "inputs": "x", "dt_src": "Real32", "dt_dst": "LinQuantS5", "output_bins": 31,
          "input_bounds": [-1, 0.5]})");
  EXPECT_EQ(Emitted(*s5),
            R"({"type":"convert","name":"conv","gradProducer":true,"inputs":["x"],"dt_src":"Real32",)"
            R"("dt_dst":"LinQuantS5","output_bins":31,"input_bounds":[-1.0,0.5]})");
  EXPECT_EQ(ErrorOf([] { MakeLayer(R"({"type": "convert", "dt_src": "Real32", "dt_dst": "LinQuantS5", "output_bins": 31})"); }),
            "Assertion failed in ConvertLayer\n");
  EXPECT_NE(ErrorOf([] { MakeLayer(R"({"type": "convert", "dt_src": "LinQuantI32", "dt_dst": "LinQuantS5",
                                       "input_bounds": [0, 1]})"); })
                .find("[output_bins]: node not an int"),
            std::string::npos);
  // Bounds that are not finite are never written as JSON.
  const auto infinite = MakeLayer(
      R"({"type": "convert", "inputs": "x", "dt_src": "Real32", "dt_dst": "LinQuantS5", "output_bins": 31,
          "input_bounds": [-1e39, 1]})");
  EXPECT_EQ(ErrorOf([&] { Emitted(*infinite); }), "Cannot serialize JSON with NaNs");
}

}  // namespace
}  // namespace nnalgebra
