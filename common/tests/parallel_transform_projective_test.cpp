#include "common/parallel_transform_projective.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/tests/image_test_util.h"
#include "piximg/record.h"
#include "piximg/warp.h"

namespace {

using qz::utils::DecomposeDestination;
using qz::utils::ParallelTransformProjective;
using namespace qz::common::testing;

std::vector<std::uint8_t> Noise(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  unsigned seed = 3;
  for (auto& x : v) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

// A mild homography from destination to source.
const real32_t kMatrix[3][3] = {{0.9f, 0.12f, 3.5f}, {-0.08f, 1.05f, 2.25f}, {0.0004f, -0.0003f, 1.0f}};
const std::uint8_t kBackground[3] = {255, 0, 128};

// Samples of a and b that differ, and the largest difference.
std::pair<int, int> Differences(const PixImg& a, const PixImg& b) {
  const std::vector<std::uint8_t> x = Samples(a), y = Samples(b);
  int count = 0, largest = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int d = std::abs(x[i] - y[i]);
    count += d != 0;
    largest = std::max(largest, d);
  }
  return {count, largest};
}

TEST(ParallelTransformProjective, BandsTogetherGiveTheWholeWarp) {
  PixImg src = MakePixImg(50, 40, 3, Noise(50 * 40 * 3));
  for (int height : {1, 5, 9, 37}) {
    PixImg whole = MakePixImg(33, height, 3, {});
    ASSERT_EQ((piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(whole, src, kMatrix,
                                                                                              kBackground)),
              0);
    for (int parts : {1, 2, 4, 7}) {
      PixImg sequential = MakePixImg(33, height, 3, std::vector<std::uint8_t>(33 * height * 3, 77));
      PixImg parallel = MakePixImg(33, height, 3, std::vector<std::uint8_t>(33 * height * 3, 77));
      ASSERT_EQ((ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
                    parts, sequential, src, kMatrix, kBackground, false)),
                0);
      ASSERT_EQ((ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(
                    parts, parallel, src, kMatrix, kBackground, true)),
                0);
      EXPECT_EQ(Samples(parallel), Samples(sequential)) << height << " rows, " << parts << " parts";
      // A band's matrix folds its first row into the third column, in single
      // precision: the source points agree with the whole warp's up to a
      // rounding, which may move a bilinear result by one.
      const auto [count, largest] = Differences(sequential, whole);
      if (parts == 1) {
        EXPECT_EQ(count, 0) << height << " rows";
      } else {
        EXPECT_LE(largest, 1) << height << " rows, " << parts << " parts";
        EXPECT_LE(count * 100, 33 * height * 3) << height << " rows, " << parts << " parts";
      }
      piximg::FreeImage(sequential);
      piximg::FreeImage(parallel);
    }
    piximg::FreeImage(whole);
  }
  // The other instances cover every row as well.
  PixImg whole = MakePixImg(20, 11, 3, {});
  PixImg banded = MakePixImg(20, 11, 3, {});
  piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_MEDIUM>(whole, src, kMatrix, kBackground);
  ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_PIXEL, PC_MEDIUM>(1, banded, src, kMatrix, kBackground, true);
  EXPECT_EQ(Samples(banded), Samples(whole));
  piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>(whole, src, kMatrix, kBackground);
  ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_MEDIUM>(1, banded, src, kMatrix, kBackground, true);
  EXPECT_EQ(Samples(banded), Samples(whole));
  for (PixImg* img : {&src, &whole, &banded}) piximg::FreeImage(*img);
}

TEST(ParallelTransformProjective, BandsAndTheirMatrices) {
  PixImg dst = MakePixImg(4, 5, 1, {});
  PixImg bands[2]{};
  float matrices[18];
  ASSERT_EQ(DecomposeDestination(2, bands, matrices, kMatrix, dst), 0);
  EXPECT_EQ(bands[0].height, 3);
  EXPECT_EQ(bands[1].height, 2);
  EXPECT_EQ(bands[1].p_zero_line, piximg::GetLine(dst, 3));
  EXPECT_EQ(bands[1].is_owner, 0);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(matrices[9 + 3 * r + 0], kMatrix[r][0]);
    EXPECT_EQ(matrices[9 + 3 * r + 1], kMatrix[r][1]);
    EXPECT_EQ(matrices[9 + 3 * r + 2], kMatrix[r][1] * 3.0f + kMatrix[r][2]);
    EXPECT_EQ(matrices[3 * r + 2], kMatrix[r][2]);
  }
  piximg::FreeImage(dst);
}

TEST(ParallelTransformProjective, Refusals) {
  PixImg src = MakePixImg(8, 8, 3, Noise(192));
  PixImg grey = MakePixImg(8, 8, 1, {});
  PixImg none{};
  EXPECT_EQ((ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(2, none, src, kMatrix,
                                                                                           kBackground, false)),
            -1);
  EXPECT_EQ((ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(0, grey, src, kMatrix,
                                                                                           kBackground, false)),
            -1);
  for (bool parallel : {false, true}) {
    try {
      ParallelTransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(2, grey, src, kMatrix,
                                                                                      kBackground, parallel);
      FAIL() << "channel counts differ";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(
                    "Call of [piximg::TransformProjective<T, BO, QO, PC>( decomposed_dst[k], src_image, m, p_bg_pixel)]"),
                std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("failed with error CONTRACT_VIOLATION"), std::string::npos);
    }
  }
  for (PixImg* img : {&src, &grey}) piximg::FreeImage(*img);
}

}  // namespace
