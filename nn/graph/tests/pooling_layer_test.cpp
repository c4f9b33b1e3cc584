// The pooling layer: its horizontal windows, the integer averages, the planes
// it pools, what it refuses, and its description.

#include <gtest/gtest.h>

#include "nn/graph/tests/layer_support.h"

namespace nnalgebra {
namespace {

using testing::Applied;
using testing::ErrorOf;
using testing::FloatTensor;
using testing::Network;
using testing::Values;

std::string Pool(const std::string& keys, const std::string& shape = "[1, 1, 7]") {
  return "{\"shape_map\": {\"input\": " + shape + "}, \"layers\": [{\"name\": \"out\", \"type\": \"pool\", "
         "\"inputs\": \"input\", " + keys + "}]}";
}

TEST(PoolingLayer, SecondWindowStartsWhereTheFirstEnds) {
  // Window 3, stride 2 over 0..6: windows [0, 3), [3, 6), [5, 7).
  const auto network = Network(Pool(R"("pool": "max", "fparams": {"f": [3, 1], "s": [2, 1], "n": 1, "in_c": 1})"));
  Applied run(*network, {"out"}, FloatTensor(TensorShape(1, 1, 7, 1), {0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Values(run.Pass().Saved("out")), (std::vector<float>{2, 5, 6}));
}

TEST(PoolingLayer, DefaultsOfAbsentStrideAndPadding) {
  // Stride 1, no padding: six outputs; window 1 starts at 2, then every
  // column, the last window holding what is left of the row.
  const auto network = Network(Pool(R"("pool": "sum", "fparams": {"f": [2, 1], "n": 1, "in_c": 1})"));
  Applied run(*network, {"out"}, FloatTensor(TensorShape(1, 1, 7, 1), {0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Values(run.Pass().Saved("out")), (std::vector<float>{1, 5, 7, 9, 11, 6}));
}

TEST(PoolingLayer, IntegerAveragesRoundHalfAwayFromZero) {
  const auto network = Network(Pool(R"("pool": "avg", "dt_src": "LinQuantI32", "dt_dst": "LinQuantI32",
                                       "fparams": {"f": [2, 1], "s": [2, 1], "n": 1, "in_c": 1})",
                                    "[1, 1, 4]"));
  std::unique_ptr<IMatrix2> input(IMatrix::create(false, DataType::LinQuantI32));
  input->resize(TensorShape(1, 1, 4, 1));
  const std::int32_t codes[] = {1, 2, -1, -2};
  std::memcpy(input->data<std::int32_t>(), codes, sizeof codes);
  input->linquant32Scales()[0].scale = 0.5f;
  Applied run(*network, {"out"}, std::move(input));
  run.Pass();
  const std::int32_t* out = run.tensors.at("out")->data<std::int32_t>();
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(run.tensors.at("out")->linquant32Scales()[0].scale, 0.5f);
}

TEST(PoolingLayer, PlanesBeyondInCAreZero) {
  const auto network = Network(Pool(R"("pool": "max", "fparams": {"f": [1, 1], "n": 3, "in_c": 2})", "[3, 1, 2]"));
  Applied run(*network, {"out"}, FloatTensor(TensorShape(3, 1, 2, 1), {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Values(run.Pass().Saved("out")), (std::vector<float>{1, 2, 3, 4, 0, 0}));
  // Without "in_c" every input plane is pooled.
  const auto all = Network(Pool(R"("pool": "max", "fparams": {"f": [1, 1], "n": 3})", "[3, 1, 2]"));
  Applied every(*all, {"out"}, FloatTensor(TensorShape(3, 1, 2, 1), {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Values(every.Pass().Saved("out")), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(PoolingLayer, Refusals) {
  struct Case {
    const char* keys;
    const char* error;
  };
  const Case cases[] = {
      {R"("pool": "mean", "fparams": {"f": [2, 2], "n": 1})",
       "Assertion failed in PoolingLayerPoolinglayer: unrecognized pool type: mean\n"},
      {R"("pool": "max", "fparams": {"f": [2, 2], "s": [0, 1], "n": 1})",
       "Layer \"out\" (pool): stride 0x1 is not positive"},
      {R"("pool": "max", "fparams": {"f": [2, 2], "p": [-1, 0], "n": 1})", "Layer \"out\" (pool): negative padding"},
      {R"("pool": "max", "fparams": {"f": [2, 2], "p": [0, 2], "n": 1})",
       "Layer \"out\" (pool): vertical padding not below the window height"},
      {R"("pool": "max", "fparams": {"f": [0, 2], "n": 1})", "Layer \"out\" (pool): window 0x2 is empty"},
      {R"("pool": "max", "fparams": {"f": [2, 2], "n": 1, "in_c": 2})",
       "Layer \"out\" (pool): \"in_c\" 2 outside 1..1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Network(Pool(c.keys)); }), c.error) << c.keys;
  // in_c above the input's channels, found with the shapes.
  const auto wide = Network(Pool(R"("pool": "max", "fparams": {"f": [1, 1], "n": 4, "in_c": 4})", "[3, 1, 2]"));
  EXPECT_EQ(ErrorOf([&] { testing::Configure(*wide, {"input"}, {"out"}); }),
            "Layer \"out\" (pool): \"in_c\" 4 above the input's 3 channels");
  // "med" is a name without a computation.
  const auto median = Network(Pool(R"("pool": "med", "fparams": {"f": [2, 1], "n": 1})"));
  EXPECT_EQ(ErrorOf([&] { Applied(*median, {"out"}, FloatTensor(TensorShape(1, 1, 7, 1), std::vector<float>(7))).Pass(); }),
            "Assertion failed in infer_fprop_PoolingLayer::infer_fprop_: median pooling is not available\n");
}

TEST(PoolingLayer, DescriptionIsWrittenBack) {
  const auto network = Network(Pool(R"("pool": "avg", "fparams": {"f": [3, 2], "s": [2, 1], "p": [1, 0], "n": 1})"));
  const std::string text = testing::Emitted(*network->getLayerByName("out"));
  EXPECT_NE(text.find(R"("fparams":{"p":[1,0],"s":[2,1],"f":[3,2],"g":1,"n":1,"in_c":-1})"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("pool":"avg")"), std::string::npos) << text;
}

}  // namespace
}  // namespace nnalgebra
