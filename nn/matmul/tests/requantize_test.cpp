// Conversion of accumulators to codes: limits, truncation and rounding, and
// the values no integer conversion could hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "nn/matmul/create_multiplier.h"
#include "nn/matmul/internal/requantize.h"
#include "piximg/cpu_features.h"

namespace {

using namespace nnalgebra;
using internal::RequantizeS5;
using internal::RequantizeU8;
using internal::RequantizeU8Rows;

// Factor 1/16 and zero point 0 make y = acc / 16 exactly for these sums; the
// chunk form (4 lanes) and the single form (the tail) both run.
std::vector<std::uint8_t> U8(std::vector<std::int32_t> acc, float factor, float upper) {
  std::vector<std::uint8_t> out(acc.size());
  RequantizeU8(acc.data(), static_cast<std::int64_t>(acc.size()), factor, 0.0f, upper, out.data());
  return out;
}

TEST(Requantize, U8TruncatesAndLimits) {
  // y = 3.99 -> 3, -0.7 -> 0, 254.9 -> 254 (255 levels), 300 -> 254, 255.5 -> 255 (256 levels)
  const std::vector<std::int32_t> acc = {399, -70, 25490, 30000, 25550};
  for (std::size_t lanes : {4u, 5u}) {  // the 4-lane form and the single-value form
    std::vector<std::int32_t> a(acc.begin(), acc.begin() + lanes);
    const auto codes255 = U8(a, 0.01f, 254.0f);
    EXPECT_EQ(codes255[0], 3);
    EXPECT_EQ(codes255[1], 0);
    EXPECT_EQ(codes255[2], 254);
    EXPECT_EQ(codes255[3], 254);
  }
  EXPECT_EQ(U8({25550}, 0.01f, 255.0f)[0], 255);
}

TEST(Requantize, U8OutOfIntegerRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::int32_t> acc = {INT32_MAX, INT32_MIN, 1, -1, 5};
  // y far beyond the 32-bit range gives the top code, far below it 0.
  EXPECT_EQ(U8(acc, 1e30f, 254.0f), (std::vector<std::uint8_t>{254, 0, 254, 0, 254}));
  EXPECT_EQ(U8(acc, inf, 255.0f), (std::vector<std::uint8_t>{255, 0, 255, 0, 255}));
  // NaN (0 x infinity, or a NaN factor) gives the lowest code.
  EXPECT_EQ(U8({0, 0, 0, 0, 0}, inf, 255.0f), (std::vector<std::uint8_t>(5, 0)));
  EXPECT_EQ(U8(acc, nan, 255.0f), (std::vector<std::uint8_t>(5, 0)));
}

TEST(Requantize, S5RoundsHalvesByForm) {
  // y = acc / 2: 2.5, -2.5, 3.5, -20, then 1.25 in the tail
  const std::vector<std::int32_t> acc = {5, -5, 7, -40, 3};
  std::vector<std::int8_t> chunk(5), single(5);
  RequantizeS5(acc.data(), 5, 0.5f, 0.0f, 15.0f, true, chunk.data());
  RequantizeS5(acc.data(), 5, 0.5f, 0.0f, 15.0f, false, single.data());
  EXPECT_EQ(chunk, (std::vector<std::int8_t>{2, -2, 4, -15, 2}));
  EXPECT_EQ(single, (std::vector<std::int8_t>{3, -3, 4, -15, 2}));
}

TEST(Requantize, S5OutOfIntegerRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::int32_t> acc = {INT32_MAX, INT32_MIN, 0, 1};
  for (bool chunk : {true, false}) {
    std::vector<std::int8_t> out(4);
    RequantizeS5(acc.data(), 4, 1e30f, -3.0f, 63.0f, chunk, out.data());
    EXPECT_EQ(out, (std::vector<std::int8_t>{63, -63, -3, 63}));
    RequantizeS5(acc.data(), 4, nan, 0.0f, 15.0f, chunk, out.data());
    EXPECT_EQ(out, (std::vector<std::int8_t>(4, -15)));  // NaN gives the lowest code
  }
}

// Codes of an S5 result whose every scaled value is exactly 2.5: rows in
// chunks round to 2, single rows to 3.
template <DataType In>
std::vector<std::int8_t> HalfwayCodes(SIMDType simd, std::int64_t rows) {
  using E = typename ElementOf<In>::type;
  auto m = internal::CreateMultiplier<In, LinQuantS5>(simd, 31, false, -1, 1);
  const std::vector<E> right = {E(1)};
  std::vector<E> left(static_cast<std::size_t>(rows), E(5));
  const MultiplicationParameters p = m->GetDefaultParameters(1, 1);
  EXPECT_EQ(m->SetRightMatrix(right.data(), 1, p), 0);
  if constexpr (In == LinQuantU8) {
    EXPECT_EQ(m->SetLeftQuantization({0, 0.5f, false}), 0);
    EXPECT_EQ(m->SetRightQuantization({0, 1.0f, false}), 0);
  } else {
    EXPECT_EQ(m->SetLeftQuantization({0, 31, 0.5f}), 0);
    EXPECT_EQ(m->SetRightQuantization({0, 17, 1.0f}), 0);
  }
  EXPECT_EQ(m->SetOutputQuantization({0, 31, 1.0f}), 0);
  BlockStorage storage;
  EXPECT_EQ(storage.Reserve(m->GetScratchSize(p), 1, 64), 0);
  EXPECT_EQ(m->SetScratch(*storage.Allocate<std::uint8_t>(m->GetScratchSize(p), 64)), 0);
  std::vector<std::int8_t> out(static_cast<std::size_t>(rows));
  EXPECT_EQ(m->Multiply(rows, out.data(), static_cast<std::size_t>(rows), left.data(), 1, nullptr), 0);
  return out;
}

std::vector<std::int8_t> Split(int chunk_rows, int single_rows) {
  std::vector<std::int8_t> v(static_cast<std::size_t>(chunk_rows), 2);
  v.insert(v.end(), static_cast<std::size_t>(single_rows), 3);
  return v;
}

TEST(Requantize, HalvesFollowTheRowChunks) {
  // LinQuantU8 input: 13 rows are 12 + 1 at flavours 0 and 1, 8 + 5 singles at 2.
  EXPECT_EQ(HalfwayCodes<LinQuantU8>(SIMD_GENERIC, 13), Split(12, 1));
  EXPECT_EQ(HalfwayCodes<LinQuantU8>(SIMD_128, 13), Split(12, 1));
  EXPECT_EQ(HalfwayCodes<LinQuantU8>(SIMD_256, 13), Split(8, 5));
  EXPECT_EQ(HalfwayCodes<LinQuantU8>(SIMD_128, 19), Split(16, 3));
  // LinQuantS5 input: one strip height (12, 8, 16), then single rows.
  EXPECT_EQ(HalfwayCodes<LinQuantS5>(SIMD_GENERIC, 13), Split(12, 1));
  EXPECT_EQ(HalfwayCodes<LinQuantS5>(SIMD_128, 9), Split(8, 1));
  EXPECT_EQ(HalfwayCodes<LinQuantS5>(SIMD_128, 21), Split(16, 5));
  EXPECT_EQ(HalfwayCodes<LinQuantS5>(SIMD_256, 17), Split(16, 1));
  EXPECT_EQ(HalfwayCodes<LinQuantS5>(SIMD_256, 15), Split(0, 15));
}

}  // namespace

namespace {

// The 8-lane chunk forms give the codes of the 4-lane ones, also at the limits.
TEST(Requantize, WideFormsAgree) {
  if (!piximg::CpuHasAvx2()) GTEST_SKIP() << "needs AVX2";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::int32_t> tile;
  for (std::int32_t v : {INT32_MAX, INT32_MIN, 0, 1, -1, 5, -5, 7, 255, 256, 1000, -1000, 33, 34, 35, 99})
    tile.push_back(v);
  for (float factor : {0.5f, 1e30f, inf, nan, 0.0078740157f, -0.25f}) {
    SCOPED_TRACE(factor);
    std::vector<std::uint8_t> u4(16), u8(16);
    RequantizeU8Rows(tile.data(), 2, 8, factor, 3.0f, 254.0f, u4.data(), 8, false);
    RequantizeU8Rows(tile.data(), 2, 8, factor, 3.0f, 254.0f, u8.data(), 8, true);
    EXPECT_EQ(u4, u8);
    std::vector<std::int8_t> s4(16), s8(16);
    internal::RequantizeS5Rows(tile.data(), 1, 16, factor, -1.0f, 15.0f, true, s4.data(), 16, false);
    internal::RequantizeS5Rows(tile.data(), 1, 16, factor, -1.0f, 15.0f, true, s8.data(), 16, true);
    EXPECT_EQ(s4, s8);
  }
}

}  // namespace
