// Gaussian kernel weights against a double-precision evaluation of the
// definition, and the exact properties the filters rely on.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "piximg/gauss_weights.h"

namespace {

TEST(GaussWeights, WingZeroIsTheUnitKernel) {
  float w[1] = {-1.0f};
  ASSERT_EQ(ComputeGaussWeights(w, 0, 1.7f), 0);
  EXPECT_EQ(w[0], 1.0f);
}

TEST(GaussWeights, WingOneSigmaOne) {
  float w[3] = {};
  ASSERT_EQ(ComputeGaussWeights(w, 1, 1.0f), 0);
  const double e = std::exp(-0.5);
  EXPECT_NEAR(w[0], e / (1 + 2 * e), 1e-7);
  EXPECT_NEAR(w[1], 1 / (1 + 2 * e), 1e-7);
  EXPECT_NEAR(w[0], 0.2741, 1e-4);
  EXPECT_NEAR(w[1], 0.4519, 1e-4);
  EXPECT_EQ(w[0], w[2]);
}

TEST(GaussWeights, MatchDefinitionSymmetricAndNormalised) {
  const struct {
    int wing;
    float sigma;
  } cases[] = {{2, 0.8f}, {5, 2.3f}, {12, 4.0f}, {30, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wing);
    std::vector<float> w(2 * c.wing + 1);
    ASSERT_EQ(ComputeGaussWeights(w.data(), c.wing, c.sigma), 0);
    double total = 0;
    for (int i = -c.wing; i <= c.wing; ++i) total += std::exp(-i * i / (2.0 * c.sigma * c.sigma));
    double sum = 0;
    for (int i = -c.wing; i <= c.wing; ++i) {
      const double want = std::exp(-i * i / (2.0 * c.sigma * c.sigma)) / total;
      EXPECT_NEAR(w[c.wing + i], want, 1e-6 * want + 1e-12) << i;
      EXPECT_EQ(w[c.wing + i], w[c.wing - i]) << i;  // bit-identical
      EXPECT_GE(w[c.wing + i], 0.0f);
      sum += w[c.wing + i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
}

TEST(GaussWeights, SigmaZeroGivesNaN) {
  float w[5] = {};
  ASSERT_EQ(ComputeGaussWeights(w, 2, 0.0f), 0);
  for (float v : w) EXPECT_TRUE(std::isnan(v));
}

TEST(GaussWeights, BadArgumentsWriteNothing) {
  float w[3] = {7.0f, 7.0f, 7.0f};
  EXPECT_EQ(ComputeGaussWeights(w, -1, 1.0f), -1);
  EXPECT_EQ(ComputeGaussWeights(nullptr, 1, 1.0f), -1);
  for (float v : w) EXPECT_EQ(v, 7.0f);
}

}  // namespace
