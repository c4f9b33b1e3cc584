#include <gtest/gtest.h>

#include <random>

#include "piximg/testing/test_images.h"
#include "piximgio/internal/orientation.h"

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::Samples;
using piximg_test::TestImage;

// Displayed pixel (x, y) of a stored picture w x h, from the EXIF and TIFF
// definitions of the eight orientations.
void StoredPosition(int orientation, int w, int h, int x, int y, int* sx, int* sy) {
  switch (orientation) {
    case 2: *sx = w - 1 - x, *sy = y; return;
    case 3: *sx = w - 1 - x, *sy = h - 1 - y; return;
    case 4: *sx = x, *sy = h - 1 - y; return;
    case 5: *sx = y, *sy = x; return;
    case 6: *sx = y, *sy = h - 1 - x; return;
    case 7: *sx = w - 1 - y, *sy = h - 1 - x; return;
    case 8: *sx = w - 1 - y, *sy = x; return;
    default: *sx = x, *sy = y; return;
  }
}

struct OrientationCase {
  int type;
  int channels;
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, PlacesEveryPixelUpright) {
  const OrientationCase c = GetParam();
  std::mt19937 rng(7);
  const int w = 13, h = 6;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const bool swaps = orientation >= 5;
    TestImage stored(c.type, w, h, c.channels, Layout::kPadded);
    stored.FillRandom(rng);
    const Samples before(stored.img());
    // The readers' protocol: in place for 1 to 4, from a scratch image for 5 to 8.
    TestImage placed(c.type, swaps ? h : w, swaps ? w : h, c.channels, Layout::kBottomUp);
    PixImg& dst = swaps ? placed.img() : stored.img();
    if (c.type == TYP_UINT1 && c.channels == 1 && (orientation == 2 || orientation == 3 || orientation >= 7)) {
      // A one-bit picture cannot be mirrored left to right in place.
      const Samples dst_before(dst);
      EXPECT_EQ(ApplyOrientationOfType(dst, stored.img(), static_cast<std::uint16_t>(orientation)), -8);
      EXPECT_EQ(Samples(dst).v, dst_before.v);
      continue;
    }
    ASSERT_EQ(ApplyOrientationOfType(dst, stored.img(), static_cast<std::uint16_t>(orientation)), 0);
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; ++x) {
        int sx = 0, sy = 0;
        StoredPosition(orientation, w, h, x, y, &sx, &sy);
        for (int ch = 0; ch < c.channels; ++ch) {
          ASSERT_EQ(GetSample(dst, y, x, ch), before.at(sy, sx, ch)) << "x " << x << " y " << y;
        }
      }
    }
    EXPECT_TRUE(placed.CanariesIntact());
    EXPECT_TRUE(stored.CanariesIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Types, Orientation,
                         ::testing::Values(OrientationCase{TYP_UINT8, 3}, OrientationCase{TYP_UINT8, 1},
                                           OrientationCase{TYP_UINT16, 2}, OrientationCase{TYP_REAL32, 1},
                                           OrientationCase{TYP_REAL64, 3}, OrientationCase{TYP_UINT1, 8},
                                           OrientationCase{TYP_UINT1, 1}));

TEST(Orientation, SixPutsStoredRowZeroIntoTheRightmostColumn) {
  TestImage stored(TYP_UINT8, 100, 50, 1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) RowPtr(stored.img(), y)[x] = static_cast<std::uint8_t>(y);
  TestImage placed(TYP_UINT8, 50, 100, 1);
  ASSERT_EQ(ApplyOrientation<std::uint8_t>(placed.img(), stored.img(), 6), 0);
  for (int y = 0; y < 100; ++y) EXPECT_EQ(RowPtr(placed.img(), y)[49], 0);
  EXPECT_EQ(RowPtr(placed.img(), 0)[0], 49);
}

TEST(Orientation, NoneOrUnknownLeavesTheImage) {
  std::mt19937 rng(3);
  TestImage img(TYP_UINT8, 5, 4, 3);
  img.FillRandom(rng);
  const auto bytes = img.Bytes();
  for (std::uint16_t o : {0, 1, 9, 0xFFFF}) {
    EXPECT_EQ(ApplyOrientation<std::uint8_t>(img.img(), img.img(), o), 0);
    EXPECT_EQ(img.Bytes(), bytes);
  }
  PixImg bad = img.img();
  bad.scalar_type = 12;
  EXPECT_EQ(ApplyOrientationOfType(bad, bad, 3), -8);
}

}  // namespace
