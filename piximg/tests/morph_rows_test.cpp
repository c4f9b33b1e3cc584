// The morphology row kernels against element-wise loops written from their
// definitions: the window kernels at the block boundaries of their running
// scheme, the paired and single folds at every vector tail, the operand
// order that settles NaNs, both vector paths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "piximg/cpu_features.h"
#include "piximg/morph/morph_rows.h"

namespace {

template <typename T>
T Pick(bool max, T a, T b) {
  return max ? (a > b ? a : b) : (a < b ? a : b);
}

template <typename T>
std::vector<T> RandomRow(std::mt19937_64& rng, int len) {
  std::vector<T> row(static_cast<std::size_t>(len));
  for (T& v : row) {
    if constexpr (std::is_floating_point_v<T>) {
      v = static_cast<T>(static_cast<int>(rng() % 2001) - 1000) / 8;
    } else {
      v = static_cast<T>(rng());  // the whole range: 64-bit samples above 2^63, negatives
    }
  }
  return row;
}

// Rows, a list of their pointers, and their expected windows.
template <typename T>
struct Sequence {
  std::vector<std::vector<T>> rows;
  std::vector<const T*> list;
  Sequence(std::mt19937_64& rng, int count, int len) {
    for (int i = 0; i < count; ++i) rows.push_back(RandomRow<T>(rng, len));
    for (const auto& r : rows) list.push_back(r.data());
  }
  std::vector<T> Window(int i, int wing, bool max, int len) const {
    const int count = static_cast<int>(rows.size());
    std::vector<T> out(rows[std::max(0, i - wing)]);
    for (int k = std::max(0, i - wing) + 1; k <= std::min(count - 1, i + wing); ++k)
      for (int j = 0; j < len; ++j) out[j] = Pick(max, out[j], rows[k][j]);
    return out;
  }
};

template <typename T>
class RowKernels : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { piximg_testing::ForceNoAvx2(GetParam()); }
  void TearDown() override { piximg_testing::ForceNoAvx2(false); }
};

template <typename T>
using WindowKernel = int (*)(T* const*, const T* const*, T* const*, T* const*, int, int, int);

// Every output row of the kernel equals the clipped window, for counts below,
// at and above one block of 2 wing rows, with separate outputs, outputs that
// are the source rows, and a discard row repeated at both ends.
template <typename T>
void CheckWindows(WindowKernel<T> kernel, bool max) {
  std::mt19937_64 rng(19);
  struct Case {
    int wing, count;
  };
  const Case cases[] = {{1, 1},  {1, 2},  {1, 3},  {2, 2},  {2, 4},  {2, 5},  {3, 7},   {5, 23},
                        {13, 1}, {13, 13}, {13, 26}, {13, 27}, {13, 52}, {13, 53}, {16, 70}, {20, 5}};
  for (const int len : {0, 1, 5, 15, 16, 17, 33}) {
    for (const Case& c : cases) {
      const std::string where = "len " + std::to_string(len) + " wing " + std::to_string(c.wing) + " count " +
                                std::to_string(c.count);
      Sequence<T> seq(rng, c.count, len);
      std::vector<std::vector<T>> work(2 * c.count, std::vector<T>(len)), out(c.count, std::vector<T>(len));
      std::vector<T*> prefix, suffix, outs;
      for (int i = 0; i < c.count; ++i) {
        prefix.push_back(work[i].data());
        suffix.push_back(work[c.count + i].data());
        outs.push_back(out[i].data());
      }
      ASSERT_EQ(kernel(outs.data(), seq.list.data(), prefix.data(), suffix.data(), len, c.count, c.wing), 0);
      for (int i = 0; i < c.count; ++i) EXPECT_EQ(out[i], seq.Window(i, c.wing, max, len)) << where << " row " << i;
      // In place, the first and last wing outputs sent to one discard row.
      Sequence<T> same = seq;
      for (int i = 0; i < c.count; ++i) same.list[i] = same.rows[i].data();
      std::vector<T> discard(len);
      std::vector<T*> in_place;
      for (int i = 0; i < c.count; ++i)
        in_place.push_back(i < c.wing / 2 || i >= c.count - c.wing / 2 ? discard.data() : same.rows[i].data());
      ASSERT_EQ(kernel(in_place.data(), same.list.data(), prefix.data(), suffix.data(), len, c.count, c.wing), 0);
      for (int i = c.wing / 2; i < c.count - c.wing / 2; ++i)
        EXPECT_EQ(same.rows[i], seq.Window(i, c.wing, max, len)) << where << " in place, row " << i;
    }
  }
}

using U8Rows = RowKernels<std::uint8_t>;
using U64Rows = RowKernels<std::uint64_t>;
using I64Rows = RowKernels<std::int64_t>;
using F32Rows = RowKernels<real32_t>;
using I32Rows = RowKernels<std::int32_t>;

TEST_P(U8Rows, WindowKernels) {
  CheckWindows<std::uint8_t>(WindowMinRow<std::uint8_t>, false);
  CheckWindows<std::uint8_t>(SlidingMaxRows<std::uint8_t>, true);
}
TEST_P(U64Rows, WindowKernelsCompareUnsigned) {
  CheckWindows<std::uint64_t>(SlidingMinRows<std::uint64_t>, false);
  CheckWindows<std::uint64_t>(WindowMaxRow<std::uint64_t>, true);
}
TEST_P(I64Rows, WindowKernelsCompareSigned) {
  CheckWindows<std::int64_t>(WindowMinRow<std::int64_t>, false);
  CheckWindows<std::int64_t>(SlidingMaxRows<std::int64_t>, true);
}
TEST_P(F32Rows, WindowKernels) {
  CheckWindows<real32_t>(SlidingMinRows<real32_t>, false);
  CheckWindows<real32_t>(WindowMaxRow<real32_t>, true);
}
TEST_P(I32Rows, WindowKernels) {
  CheckWindows<std::int32_t>(SlidingMinRows<std::int32_t>, false);
  CheckWindows<std::int32_t>(SlidingMaxRows<std::int32_t>, true);
}

// The folds: single (n rows into one) and paired (two adjacent windows of n
// rows from n + 1), at every tail length of the 128- and 256-bit steps.
template <typename T>
void CheckFolds() {
  std::mt19937_64 rng(23);
  for (const int len : {0, 1, 3, 4, 5, 7, 8, 9, 15, 17, 24, 31, 33, 64, 70}) {
    for (const int n : {3, 4, 7, 25}) {
      for (const bool max : {false, true}) {
        const std::string where = "len " + std::to_string(len) + " n " + std::to_string(n);
        Sequence<T> seq(rng, n + 1, len);
        std::vector<T> first(len), second(len), single(len), expect_first(seq.rows[0]), expect_second(seq.rows[1]);
        for (int k = 1; k < n; ++k)
          for (int j = 0; j < len; ++j) expect_first[j] = Pick(max, expect_first[j], seq.rows[k][j]);
        for (int k = 2; k <= n; ++k)
          for (int j = 0; j < len; ++j) expect_second[j] = Pick(max, expect_second[j], seq.rows[k][j]);
        // The first row is passed apart and entry 0 of the list is never read.
        std::vector<const T*> list = seq.list;
        list[0] = nullptr;
        (max ? MaxOfRows<T> : MinOfRows<T>)(len, n, seq.list[0], single.data(), list.data());
        EXPECT_EQ(single, expect_first) << where;
        (max ? PairedMaxOfRows<T> : PairedMinOfRows<T>)(len, n, seq.list[0], seq.list[1], seq.list[n], first.data(),
                                                       second.data(), seq.list.data());
        EXPECT_EQ(first, expect_first) << where;
        EXPECT_EQ(second, expect_second) << where;
      }
    }
  }
}

TEST_P(U8Rows, Folds) { CheckFolds<std::uint8_t>(); }
TEST_P(U64Rows, Folds) { CheckFolds<std::uint64_t>(); }
TEST_P(I64Rows, Folds) { CheckFolds<std::int64_t>(); }
TEST_P(F32Rows, Folds) { CheckFolds<real32_t>(); }
TEST_P(I32Rows, Folds) { CheckFolds<std::int32_t>(); }

// The running value is kept only when it wins, so a NaN in the row being
// added replaces it and a NaN running value gives way to the next row, in
// the vector steps and the tails alike.
TEST_P(F32Rows, NaNsFollowTheOperandOrder) {
  const real32_t nan = std::numeric_limits<real32_t>::quiet_NaN();
  for (const int len : {1, 5, 8, 13}) {
    std::vector<real32_t> r0(len, 4), r1(len, 2), r2(len, 3), r3(len, 1), out(len), second(len);
    const real32_t* rows[] = {r0.data(), r1.data(), r2.data(), r3.data()};
    std::vector<real32_t> last_nan = r2;
    last_nan.assign(len, nan);
    const real32_t* with_last_nan[] = {r0.data(), r1.data(), last_nan.data()};
    MinOfRows<real32_t>(len, 3, r0.data(), out.data(), with_last_nan);
    for (int j = 0; j < len; ++j) EXPECT_TRUE(std::isnan(out[j])) << "len " << len;
    std::vector<real32_t> first_nan(len, nan);
    MinOfRows<real32_t>(len, 3, first_nan.data(), out.data(), rows);
    for (int j = 0; j < len; ++j) EXPECT_EQ(out[j], 2) << "len " << len;
    // Only row 0 NaN: the first window is NaN, the second unaffected.
    const real32_t* paired[] = {first_nan.data(), r1.data(), r2.data(), r3.data()};
    PairedMinOfRows<real32_t>(len, 3, first_nan.data(), r1.data(), r3.data(), out.data(), second.data(), paired);
    for (int j = 0; j < len; ++j) {
      EXPECT_TRUE(std::isnan(out[j])) << "len " << len;
      EXPECT_EQ(second[j], 1) << "len " << len;
    }
  }
}

const auto kPaths = ::testing::Values(false, true);
const auto kPathName = [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "sse" : "native"; };
INSTANTIATE_TEST_SUITE_P(VectorPaths, U8Rows, kPaths, kPathName);
INSTANTIATE_TEST_SUITE_P(VectorPaths, U64Rows, kPaths, kPathName);
INSTANTIATE_TEST_SUITE_P(VectorPaths, I64Rows, kPaths, kPathName);
INSTANTIATE_TEST_SUITE_P(VectorPaths, F32Rows, kPaths, kPathName);
INSTANTIATE_TEST_SUITE_P(VectorPaths, I32Rows, kPaths, kPathName);

TEST(MorphWindowKernels, RefusalsWriteNothing) {
  std::uint8_t a[4] = {1, 2, 3, 4}, b[4] = {9, 9, 9, 9}, p[4], s[4];
  std::uint8_t* out[] = {b};
  const std::uint8_t* in[] = {a};
  std::uint8_t* pre[] = {p};
  std::uint8_t* suf[] = {s};
  EXPECT_EQ(WindowMinRow<std::uint8_t>(nullptr, in, pre, suf, 4, 1, 1), -1);
  EXPECT_EQ(WindowMinRow<std::uint8_t>(out, nullptr, pre, suf, 4, 1, 1), -1);
  EXPECT_EQ(WindowMinRow<std::uint8_t>(out, in, nullptr, suf, 4, 1, 1), -1);
  EXPECT_EQ(WindowMinRow<std::uint8_t>(out, in, pre, nullptr, 4, 1, 1), -1);
  EXPECT_EQ(WindowMaxRow<std::uint8_t>(out, in, pre, suf, -1, 1, 1), -1);
  EXPECT_EQ(WindowMaxRow<std::uint8_t>(out, in, pre, suf, 4, -1, 1), -1);
  EXPECT_EQ(WindowMaxRow<std::uint8_t>(out, in, pre, suf, 4, 1, 0), -1);
  EXPECT_EQ(WindowMaxRow<std::uint8_t>(out, in, pre, suf, 4, 1, -3), -1);
  EXPECT_EQ(SlidingMinRows<std::uint8_t>(out, in, pre, suf, 4, 1, 0), -1);
  EXPECT_EQ(SlidingMaxRows<std::uint8_t>(out, in, pre, suf, 4, 1, 0), -1);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[3], 9);
  // Nothing to do is not a refusal.
  EXPECT_EQ(WindowMinRow<std::uint8_t>(out, in, pre, suf, 4, 0, 1), 0);
  EXPECT_EQ(WindowMinRow<std::uint8_t>(out, in, pre, suf, 0, 1, 1), 0);
  EXPECT_EQ(b[0], 9);
}

}  // namespace
