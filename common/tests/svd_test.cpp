// The Jacobi decomposition: exact small cases from its definition, the
// reconstruction and orthogonality of a random matrix, the transposed shape,
// zero columns, the ranking of singular values, and inputs holding NaN,
// infinity or overflowing entries, which must return rather than loop.

#include "common/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using qz::geo::ComputeSvd;
using qz::geo::MatrixF;
using qz::geo::RankSingularValues;
using qz::geo::SvdResult;

MatrixF View(std::vector<float>& data, std::uint32_t rows, std::uint32_t cols) {
  MatrixF m;
  m.rows = rows;
  m.cols = cols;
  m.stride = cols;
  m.data = data.data();
  return m;
}

float At(const MatrixF& m, std::size_t i, std::size_t j) { return m.data[i * m.stride + j]; }

TEST(Svd, DiagonalNeedsNoRotation) {
  std::vector<float> a{3, 0, 0, 0, -2, 0, 0, 0, 5};
  SvdResult r;
  ComputeSvd(r, View(a, 3, 3));
  const float w[3] = {3, 2, 5};
  const float u[3] = {1, -1, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(r.W, i, 0), w[i]);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(At(r.V, i, j), i == j ? 1.0f : 0.0f);
      EXPECT_EQ(At(r.U, i, j), i == j ? u[i] : 0.0f);
    }
  }
  EXPECT_EQ(RankSingularValues(r.W), (std::vector<std::uint32_t>{2, 0, 1}));
}

TEST(Svd, RandomMatrixIsReconstructedByOrthonormalFactors) {
  std::mt19937 rng(5);
  std::normal_distribution<float> value(0, 3);
  for (auto [m, n] : {std::pair{18u, 9u}, std::pair{9u, 9u}, std::pair{2u, 3u}, std::pair{4u, 7u}}) {
    SCOPED_TRACE(testing::Message() << m << " x " << n);
    std::vector<float> a(m * n);
    for (float& v : a) v = value(rng);
    SvdResult r;
    ComputeSvd(r, View(a, m, n));
    const std::uint32_t k = std::min(m, n);
    ASSERT_EQ(r.W.rows, k);
    ASSERT_EQ(r.U.rows, m);
    ASSERT_EQ(r.U.cols, k);
    ASSERT_EQ(r.V.rows, n);
    ASSERT_EQ(r.V.cols, k);
    for (std::uint32_t i = 0; i < m; ++i)
      for (std::uint32_t j = 0; j < n; ++j) {
        double sum = 0;
        for (std::uint32_t c = 0; c < k; ++c) sum += At(r.U, i, c) * At(r.W, c, 0) * At(r.V, j, c);
        EXPECT_NEAR(sum, a[i * n + j], 2e-5 * 3 * n);
      }
    for (std::uint32_t c = 0; c < k; ++c)
      for (std::uint32_t d = 0; d < k; ++d) {
        double uu = 0, vv = 0;
        for (std::uint32_t i = 0; i < m; ++i) uu += At(r.U, i, c) * At(r.U, i, d);
        for (std::uint32_t j = 0; j < n; ++j) vv += At(r.V, j, c) * At(r.V, j, d);
        EXPECT_NEAR(uu, c == d ? 1.0 : 0.0, 1e-5);
        EXPECT_NEAR(vv, c == d ? 1.0 : 0.0, 1e-5);
      }
  }
}

TEST(Svd, ZeroColumnsGetAUnitRowFromTheBottom) {
  std::vector<float> a{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};  // 4 x 3, columns 1 and 2 zero
  SvdResult r;
  ComputeSvd(r, View(a, 4, 3));
  EXPECT_EQ(At(r.W, 1, 0), 0.0f);
  EXPECT_EQ(At(r.W, 2, 0), 0.0f);
  EXPECT_EQ(At(r.U, 3, 1), 1.0f);
  EXPECT_EQ(At(r.U, 2, 2), 1.0f);
  // Zeros rank as the smallest normal float, the lower index last.
  EXPECT_EQ(RankSingularValues(r.W), (std::vector<std::uint32_t>{0, 2, 1}));
}

TEST(Svd, NonFiniteInputReturnsZerosAndCopies) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    std::vector<float> a{1, 2, 3, 4, bad, 6};
    SvdResult r;
    ComputeSvd(r, View(a, 2, 3));
    ASSERT_EQ(r.W.rows, 2u);
    EXPECT_EQ(At(r.W, 0, 0), 0.0f);
    EXPECT_EQ(At(r.W, 1, 0), 0.0f);
    ASSERT_EQ(r.U.rows, 2u);
    ASSERT_EQ(r.U.cols, 3u);
    ASSERT_EQ(r.V.rows, 2u);
    EXPECT_EQ(At(r.U, 0, 2), 3.0f);
    EXPECT_EQ(At(r.V, 1, 0), 4.0f);
  }
}

TEST(Svd, OverflowingEntriesEndAfterBoundedSweeps) {
  std::vector<float> a{3e30f, 1e30f, -2e30f, 1e30f, 2.5e30f, 4e30f, 1e30f, -1e30f, 3e30f};
  SvdResult r;
  ComputeSvd(r, View(a, 3, 3));  // returns; the values are whatever the capped sweeps reached
  EXPECT_EQ(r.W.rows, 3u);
  // The record can be refilled without leaking what it held.
  std::vector<float> b{1, 0, 0, 1};
  ComputeSvd(r, View(b, 2, 2));
  EXPECT_EQ(At(r.W, 0, 0), 1.0f);
}

}  // namespace
