// The shared pieces of the patch convolution: transposition, the chunk
// worker's refusals and the geometry checks. The convolution results
// themselves are checked against PyTorch and OpenCV by the graph's layer
// tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "nn/conv/patch_convolution.h"
#include "nn/matmul/create_multiplier.h"

namespace nnalgebra {
namespace {

template <typename T>
class TransposeMatrixTest : public ::testing::Test {};
using ElementTypes = ::testing::Types<float, std::uint8_t, std::int8_t>;
TYPED_TEST_SUITE(TransposeMatrixTest, ElementTypes);

TYPED_TEST(TransposeMatrixTest, TransposesAndCopiesBack) {
  using T = TypeParam;
  // 3 rows of 5: element (r, c) = 5r + c.
  std::vector<T> src(15), dst(15, T(0));
  std::iota(src.begin(), src.end(), T(0));
  ASSERT_EQ(transposeMatrix<T>(src.data(), dst.data(), 3, 5, sizeof(T), false), 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(dst[c * 3 + r], T(5 * r + c));
  EXPECT_EQ(src[1], T(1));  // untouched without the copy back
  ASSERT_EQ(transposeMatrix<T>(src.data(), dst.data(), 3, 5, sizeof(T), true), 0);
  EXPECT_EQ(src, dst);
}

TEST(TransposeMatrix, RefusesAUnitOtherThanTheElementSize) {
  std::vector<float> src(4), dst(4);
  EXPECT_EQ(transposeMatrix<float>(src.data(), dst.data(), 2, 2, 8, true), -1);
  EXPECT_EQ(transposeMatrix<float>(src.data(), dst.data(), 0, 7, 4, false), 0);
}

// A 1-channel 3x3 image, one 1x1 filter of weight 2 (chunk 2): position p
// gives 2 * image[p].
class ChunkWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    multiplier = internal::CreateMultiplier<Real32, Real32>(SIMD_GENERIC, false);
    const float w = 2.0f;
    const MultiplicationParameters p = multiplier->GetDefaultParameters(1, 1);
    ASSERT_EQ(multiplier->SetRightMatrix(&w, 1, p), 0);
    scratch.resize(multiplier->GetScratchSize(p) + 64);
    block.data = scratch.data();
    block.bytes = scratch.size();
    block.valid = true;
    ASSERT_EQ(multiplier->SetScratch(block), 0);
    std::iota(image.begin(), image.end(), 1.0f);
    geometry = {3, 3, 3, 1, 1, 1, 1, 1, 2, 1, 1};
  }

  int Run(std::int64_t start, std::int64_t count) {
    return convolveChunk_cpu<Real32, Real32>(out.data(), start, count, *multiplier, patches.data(), image.data(),
                                             nullptr, geometry);
  }

  std::unique_ptr<MultiplierInterface<Real32, Real32>> multiplier;
  std::vector<std::uint8_t> scratch;
  BlockReserve block;
  std::vector<float> image = std::vector<float>(9), out = std::vector<float>(9, -1.0f), patches = std::vector<float>(2);
  ConvGeometry geometry;
};

TEST_F(ChunkWorker, ComputesItsRangeOfPositionsOnly) {
  ASSERT_EQ(Run(4, 3), 0);
  EXPECT_EQ(out, (std::vector<float>{-1, -1, -1, -1, 10, 12, 14, -1, -1}));
  EXPECT_EQ(Run(0, 0), 0);
}

TEST_F(ChunkWorker, RefusesOtherModesAndStartsPastTheOutput) {
  geometry.mode = 0;
  EXPECT_EQ(Run(0, 1), -3);
  geometry.patchChannels = 0;
  EXPECT_EQ(Run(0, 1), -1);
  geometry.mode = 2;
  EXPECT_EQ(Run(0, 1), -6);
  geometry.mode = 1;
  EXPECT_EQ(Run(9, 1), -6);
  // Past the output, the second chunk finds nothing to gather.
  EXPECT_EQ(Run(8, 3), -6);
  geometry.chunk = 0;
  EXPECT_EQ(Run(0, 1), -6);
}

ConvPassGeometry Geometry(std::int64_t w, std::int64_t pad, std::int32_t border) {
  ConvPassGeometry g;
  g.channels = 2;
  g.height = 4;
  g.width = w;
  g.filters = 2;
  g.kernelWidth = g.kernelHeight = 3;
  g.padX = g.padY = pad;
  g.bordersX = g.bordersY = border;
  g.outHeight = static_cast<std::int64_t>(ConvOutputExtent(4, pad, 1, 3));
  g.outWidth = static_cast<std::int64_t>(ConvOutputExtent(w, pad, 1, 3));
  return g;
}

TEST(CheckConvPass, KeepsPaddingWithinTheInputForMirrorAndWrap) {
  EXPECT_EQ(CheckConvPass(Geometry(4, 3, kBorderMirror)), 0);
  EXPECT_EQ(CheckConvPass(Geometry(3, 3, kBorderMirror)), -1);
  EXPECT_EQ(CheckConvPass(Geometry(3, 3, kBorderWrap)), 0);
  EXPECT_EQ(CheckConvPass(Geometry(2, 3, kBorderWrap)), -1);
  EXPECT_EQ(CheckConvPass(Geometry(1, 3, 0)), 0);
}

TEST(CheckConvPass, RefusesWhatTheWorkerCannotAddress) {
  ConvPassGeometry g = Geometry(4, 1, 0);
  g.groups = 2;
  EXPECT_EQ(CheckConvPass(g), 0);
  g.channels = 3;  // not divisible by the groups
  EXPECT_EQ(CheckConvPass(g), -1);
  g = Geometry(4, 1, 0);
  g.outWidth += 1;  // an output of another size
  EXPECT_EQ(CheckConvPass(g), -1);
  g = Geometry(1 << 30, 0, 0);  // a padded row of 2^31 elements
  EXPECT_EQ(CheckConvPass(g), -1);
}

TEST(ConvOutputExtent, IsZeroWhereThePaddedInputIsShorterThanTheKernel) {
  EXPECT_EQ(ConvOutputExtent(8, 1, 1, 3), 8u);
  EXPECT_EQ(ConvOutputExtent(8, 0, 2, 3), 3u);
  EXPECT_EQ(ConvOutputExtent(1, 0, 1, 2), 0u);
  EXPECT_EQ(ConvOutputExtent(0, 0, 1, 3), 0u);
}

}  // namespace
}  // namespace nnalgebra
