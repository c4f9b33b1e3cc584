// The descriptor index: configuration, distances, row widths and radius
// searches over a small provider of descriptor images.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "matcher/indexing/descriptor_index.h"
#include "piximg/record.h"

namespace {

using indexing::DescriptorIndex;
using indexing::DescriptorSearchResultVariant;

// Entries wrapping caller-owned rows.
class Provider : public indexing::DescriptorProviderInterface {
 public:
  // rows x bytes per row, viewed as TYP_UINT8 of that width.
  void Add(std::vector<std::uint8_t> bytes, int width) {
    buffers_.push_back(std::move(bytes));
    std::vector<std::uint8_t>& buffer = buffers_.back();
    PixImg image{};
    EXPECT_EQ(piximg::WrapSolidBuffer<std::uint8_t>(image, buffer.data(), width,
                                                    static_cast<int>(buffer.size()) / width, 1),
              0);
    images_.push_back(image);
  }
  PixImg* GetDescriptors(std::size_t id) override { return &images_.at(id); }
  void ResizeToAtLeast(std::size_t) override {}

 private:
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<PixImg> images_;
};

std::vector<std::uint8_t> FloatBytes(const std::vector<float>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

PixImg Queries(std::vector<std::uint8_t>& bytes, int width) {
  PixImg image{};
  EXPECT_EQ(piximg::WrapSolidBuffer<std::uint8_t>(image, bytes.data(), width, static_cast<int>(bytes.size()) / width, 1),
            0);
  return image;
}

TEST(DescriptorIndex, ConfigureRefusesLeavesBelowTheBranchingAndUnknownPairs) {
  Provider provider;
  DescriptorIndex index(&provider);
  ASSERT_EQ(index.configure(32, 4, 128, 2, 2.0f, TYP_UINT8, 2), 0);
  EXPECT_EQ(index.configure(32, 4, 16, 8, 1.0f, TYP_REAL32, 1), -1);
  EXPECT_EQ(index.GetDescriptorSize(), 2u);
  EXPECT_EQ(index.GetScalarType(), TYP_UINT8);
  EXPECT_EQ(index.GetRebuildThreshold(), 2.0f);
  EXPECT_EQ(index.configure(32, 4, 128, 2, 2.0f, TYP_UINT16, 2), -6);
  EXPECT_EQ(index.configure(32, 4, 128, 2, 2.0f, TYP_UINT8, 0), -6);
  EXPECT_EQ(index.configure(32, 4, 128, 2, 2.0f, TYP_UINT8, 5), -6);
  // Without a distance nothing can be added or searched.
  provider.Add({0, 0}, 2);
  EXPECT_EQ(index.addDescriptors(0), -7);
}

TEST(DescriptorIndex, DistancesOfEveryMetric) {
  const std::uint8_t a[] = {0, 0};
  const std::uint8_t b[] = {3, 4};
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT8, 1, a, b, 2), 7.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT8, 2, a, b, 2), 5.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT8, 3, a, b, 2), 25.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT8, 4, a, b, 2), 4.0f);
  const float x[] = {1.0f, -2.0f, 0.5f};
  const float y[] = {4.0f, 2.0f, 0.5f};
  const auto* xb = reinterpret_cast<const std::uint8_t*>(x);
  const auto* yb = reinterpret_cast<const std::uint8_t*>(y);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_REAL32, 1, xb, yb, 3), 7.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_REAL32, 2, xb, yb, 3), 5.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_REAL32, 3, xb, yb, 3), 25.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_REAL32, 4, xb, yb, 3), 4.0f);
  const double xd[] = {1.0, -2.0};
  const double yd[] = {4.0, 2.0};
  EXPECT_EQ(indexing::DescriptorDistance(TYP_REAL64, 2, reinterpret_cast<const std::uint8_t*>(xd),
                                         reinterpret_cast<const std::uint8_t*>(yd), 2),
            5.0f);
  // 256-bit descriptors differing in bit 255 only (the last bit, the least
  // significant of byte 31); over 250 bits the difference is not counted.
  std::uint8_t p[32] = {};
  std::uint8_t q[32] = {};
  q[31] = 0x01;
  for (const int metric : {1, 3, 4}) EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT1, metric, p, q, 256), 1.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT1, 2, p, q, 256), 1.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT1, 1, p, q, 250), 0.0f);
  EXPECT_EQ(indexing::DescriptorDistance(TYP_UINT8, 1, a, b, 0), 0.0f);
}

class DescriptorIndexSearch : public testing::Test {
 protected:
  void SetUp() override {
    // Entry 0: (0, 0), (10, 0); entry 1: (3, 4); entry 2: (0, 1).
    provider_.Add(FloatBytes({0.0f, 0.0f, 10.0f, 0.0f}), 8);
    provider_.Add(FloatBytes({3.0f, 4.0f}), 8);
    provider_.Add(FloatBytes({0.0f, 1.0f}), 8);
    ASSERT_EQ(index_.configure(32, 4, 128, 2, 2.0f, TYP_REAL32, 2), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(index_.addDescriptors(i), 0);
    ASSERT_EQ(index_.buildIndex(false), 0);
  }

  Provider provider_;
  DescriptorIndex index_{&provider_};
};

TEST_F(DescriptorIndexSearch, HitsWithinTheRadiusComeByEntryAndRow) {
  std::vector<std::uint8_t> query = FloatBytes({0.0f, 0.0f, 10.0f, 1.0f});
  std::vector<std::vector<DescriptorSearchResultVariant>> result;
  for (const bool multithreading : {false, true}) {
    ASSERT_EQ(index_.radiusSearch(result, Queries(query, 8), 5.0f, 1000, multithreading), 0);
    ASSERT_EQ(result.size(), 2u);
    ASSERT_EQ(result[0].size(), 3u);
    EXPECT_EQ(result[0][0].id, 0u);
    EXPECT_EQ(result[0][0].row, 0u);
    EXPECT_EQ(result[0][0].distance, 0.0f);
    EXPECT_EQ(result[0][1].id, 1u);
    EXPECT_EQ(result[0][1].distance, 5.0f);
    EXPECT_EQ(result[0][2].id, 2u);
    EXPECT_EQ(result[0][2].distance, 1.0f);
    ASSERT_EQ(result[1].size(), 1u);
    EXPECT_EQ(result[1][0].id, 0u);
    EXPECT_EQ(result[1][0].row, 1u);
    EXPECT_EQ(result[1][0].distance, 1.0f);
  }
}

TEST_F(DescriptorIndexSearch, RadiusAndBudgetBoundTheHits) {
  std::vector<std::uint8_t> query = FloatBytes({0.0f, 0.0f});
  std::vector<std::vector<DescriptorSearchResultVariant>> result;
  ASSERT_EQ(index_.radiusSearch(result, Queries(query, 8), 0.0f, 1000, false), 0);
  ASSERT_EQ(result[0].size(), 1u);
  ASSERT_EQ(index_.radiusSearch(result, Queries(query, 8), -1.0f, 1000, false), 0);
  EXPECT_EQ(result[0].size(), 4u);
  ASSERT_EQ(index_.radiusSearch(result, Queries(query, 8), -1.0f, 2, false), 0);
  EXPECT_EQ(result[0].size(), 2u);
  ASSERT_EQ(index_.radiusSearch(result, Queries(query, 8), -1.0f, 0, false), 0);
  EXPECT_TRUE(result[0].empty());
}

TEST_F(DescriptorIndexSearch, RowsOfAnotherWidthAreRefused) {
  std::vector<std::uint8_t> query = FloatBytes({0.0f, 0.0f, 0.0f});
  std::vector<std::vector<DescriptorSearchResultVariant>> result(5);
  EXPECT_EQ(index_.radiusSearch(result, Queries(query, 12), 1.0f, 1000, false), -1);
  EXPECT_EQ(result.size(), 5u);
  provider_.Add(FloatBytes({1.0f, 2.0f, 3.0f}), 12);
  EXPECT_EQ(index_.addDescriptors(3), -1);
  EXPECT_EQ(index_.GetDescriptorCount(), 4u);
  // An empty query image resizes the result to no rows.
  PixImg empty{};
  ASSERT_EQ(piximg::SetupPrototype(empty, 8, 1, 1, TYP_UINT8, AO_EMPTY), 0);
  empty.height = 0;
  EXPECT_EQ(index_.radiusSearch(result, empty, 1.0f, 1000, false), 0);
  EXPECT_TRUE(result.empty());
}

TEST(DescriptorIndex, AnIndexWithoutEntriesEmptiesTheResult) {
  Provider provider;
  DescriptorIndex index(&provider);
  ASSERT_EQ(index.configure(4, 1, 8, 2, 2.0f, TYP_UINT8, 1), 0);
  std::vector<std::uint8_t> query = {1, 2, 3, 4};
  std::vector<std::vector<DescriptorSearchResultVariant>> result(3);
  EXPECT_EQ(index.radiusSearch(result, Queries(query, 2), 10.0f, 100, false), 0);
  EXPECT_TRUE(result.empty());
}

}  // namespace
