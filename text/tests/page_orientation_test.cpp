// Horizontal or vertical text (DetectOrientationImage) on rendered lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "common/image_utils.h"
#include "piximg/record.h"
#include "piximg/rotate.h"
#include "text/page_orientation.h"

namespace qz::text {
namespace {

void Load(piximg::ImageGuard& image, const std::string& name) {
  const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/angle/" + name;
  ASSERT_EQ(qz::utils::LoadImage(*image, path.c_str()), 0) << path;
}

TEST(PageOrientation, HorizontalAndTurnedText) {
  for (const char* file : {"line_rot0.png", "zone_rot1.5.png", "page_rot3.png"}) {
    piximg::ImageGuard image, turned;
    Load(image, file);
    ASSERT_EQ(piximg::CloneTransposedPrototype(*turned, *image), 0);
    ASSERT_EQ(piximg::RotateBy90<std::uint8_t>(&*turned, &*image, 1), 0);
    PageOrientation upright{-1, -1}, quarter{-1, -1};
    ASSERT_EQ(DetectOrientationImage(upright, *image, -1.0f, -1.0f, OrientationSettings()), 0) << file;
    ASSERT_EQ(DetectOrientationImage(quarter, *turned, -1.0f, -1.0f, OrientationSettings()), 0) << file;
    EXPECT_EQ(upright.num_rot, 0) << file;
    EXPECT_EQ(quarter.num_rot, 1) << file;
    EXPECT_GT(upright.confidence, 10) << file;
    EXPECT_LE(upright.confidence, 99) << file;
    // A turn swaps V and H; the scalers' rounding may move them a little.
    EXPECT_NEAR(upright.confidence, quarter.confidence, 3) << file;
  }
}

TEST(PageOrientation, UniformStripesAndRefusals) {
  piximg::ImageGuard flat;
  ASSERT_EQ(piximg::SetupPrototype(*flat, 120, 60, 3, TYP_UINT8), 0);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 360; ++x) piximg::GetLine(*flat, y)[x] = 77;
  PageOrientation result{5, 5};
  ASSERT_EQ(DetectOrientationImage(result, *flat, 300.0f, 300.0f, OrientationSettings()), 0);  // colour accepted
  EXPECT_EQ(result.num_rot, 0);
  EXPECT_EQ(result.confidence, 0);

  // Bands of whole rows never change along a row: H = 0, so the confidence is
  // V * 100 / (V + 1), truncated: 99.
  piximg::ImageGuard stripes;
  ASSERT_EQ(piximg::SetupPrototype(*stripes, 150, 150, 1, TYP_UINT8), 0);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 150; ++x) piximg::GetLine(*stripes, y)[x] = (y / 24) % 2 == 0 ? 250 : 10;
  ASSERT_EQ(DetectOrientationImage(result, *stripes, -1.0f, std::nanf(""), OrientationSettings()), 0);
  EXPECT_EQ(result.num_rot, 0);
  EXPECT_EQ(result.confidence, 99);

  piximg::ImageGuard wide;
  ASSERT_EQ(piximg::SetupPrototype(*wide, 30, 30, 1, TYP_UINT16), 0);
  EXPECT_EQ(DetectOrientationImage(result, *wide, -1.0f, -1.0f, OrientationSettings()), -1);
  EXPECT_EQ(DetectOrientationImage(result, PixImg{}, -1.0f, -1.0f, OrientationSettings()), -1);
  OrientationSettings zero;
  zero.downscale = 0;
  EXPECT_EQ(DetectOrientationImage(result, *stripes, -1.0f, -1.0f, zero), -4);
  EXPECT_EQ(DetectOrientationMorphology(result, *flat, OrientationSettings()), -1);  // three channels
  piximg::ImageGuard tiny;
  ASSERT_EQ(piximg::SetupPrototype(*tiny, 2, 9, 1, TYP_UINT8), 0);
  EXPECT_LT(DetectOrientationImage(result, *tiny, -1.0f, -1.0f, OrientationSettings()), 0);
}

}  // namespace
}  // namespace qz::text
