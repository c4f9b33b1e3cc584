// The runtime record of an application, its guard and the shape lookup.

#include <gtest/gtest.h>

#include "nn/graph/propagation_info.h"
#include "nn/graph/runtime_info.h"
#include "nn/graph/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorOf;

TEST(RuntimeInfos, RegistrationAndLookups) {
  RuntimeInfos infos;
  infos.reset(2);
  infos.emplace("a");
  EXPECT_EQ(ErrorOf([&] { infos.emplace("a"); }),
            "Assertion failed in emplaceThere are more than 2 layers with name: a\n");
  infos.emplace("b");
  EXPECT_EQ(ErrorOf([&] { infos.emplace("c"); }), "Assertion failed in emplace\n");
  EXPECT_TRUE(infos.contains("b"));
  EXPECT_FALSE(infos.contains("c"));
  EXPECT_EQ(&infos.at("b"), &infos.at(std::size_t{1}));
  EXPECT_EQ(ErrorOf([&] { infos.at("c"); }), "map::at");
  EXPECT_THROW(infos.at(std::size_t{2}), std::out_of_range);
  EXPECT_TRUE(infos.at("a").active);
  EXPECT_FALSE(infos.at("a").keep);
  EXPECT_EQ(infos.at("a").outputShape, nullptr);
}

TEST(RuntimeInfos, AssignmentKeepsOnlyTheFlags) {
  RuntimeInfos configured;
  configured.reset(2);
  configured.emplace("a");
  configured.emplace("b");
  configured.at("a").active = false;
  configured.at("b").keep = true;
  configured.at("b").outputShape = std::make_shared<TensorShape>(1, 2, 3, 1);
  configured.at("b").inputShapes["a"] = std::make_shared<TensorShape>(1, 2, 3, 1);

  RuntimeInfos copy;
  {
    RuntimeInfosGuard guard(&copy);
    copy = configured;
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_FALSE(copy.at("a").active);
    EXPECT_TRUE(copy.at("b").keep);
    EXPECT_EQ(copy.at("b").outputShape, nullptr);
    EXPECT_TRUE(copy.at("b").inputShapes.empty());
    // The name tables are shared, not copied.
    EXPECT_EQ(&copy.names(), &configured.names());
  }
  // The guard cleared the entries; the names stay.
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_TRUE(copy.contains("a"));
  EXPECT_EQ(configured.size(), 2u);
}

TEST(RuntimeInfos, TensorShapeLookup) {
  RuntimeInfos infos;
  infos.reset(1);
  infos.emplace("layer");
  PropagationInfo context;
  context.runtimeInfos = &infos;
  context.fixedShapes["input"] = TensorShape(3, 32, 100, 1);
  const auto first = GetTensorShape(context, "input");
  const auto second = GetTensorShape(context, "input");
  EXPECT_EQ(*first, TensorShape(3, 32, 100, 1));
  EXPECT_NE(first, second);
  EXPECT_EQ(GetTensorShape(context, "layer"), nullptr);
  infos.at("layer").outputShape = std::make_shared<TensorShape>(8, 1, 1, 1);
  EXPECT_EQ(GetTensorShape(context, "layer"), infos.at("layer").outputShape);
  EXPECT_EQ(ErrorOf([&] { GetTensorShape(context, "other"); }), "map::at");
}

}  // namespace
}  // namespace nnalgebra
