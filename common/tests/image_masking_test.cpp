#include "common/image_masking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/image_impl.h"
#include "common/tests/image_test_util.h"
#include "common/testing/thrown.h"

namespace {

using qz::common::BaseException;
using qz::common::Image;
using qz::common::ImageImpl;
using qz::common::Point;
using qz::common::Quadrangle;
using qz::common::Rectangle;
using namespace qz::common::testing;

// Distinct values everywhere, so that a mosaic cell shows where it came from.
std::vector<std::uint8_t> Noise(std::size_t n, unsigned seed = 7) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

std::uint8_t At(const Image& image, int x, int y, int c = 0) {
  const PixImg& r = Record(image);
  return piximg::GetLine(r, y)[x * r.channels + c];
}

// Grows by at least one from each pixel to its right and lower neighbour, so
// that the means of neighbouring mosaic cells always differ.
std::vector<std::uint8_t> Slope(int width, int height) {
  std::vector<std::uint8_t> v;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) v.push_back(static_cast<std::uint8_t>((x + y) * 255 / (width + height)));
  return v;
}

// Cells of the mosaic: runs of equal pixels along the first row and column.
int Runs(const Image& image, bool along_x) {
  int runs = 1;
  const int n = along_x ? image.GetWidth() : image.GetHeight();
  for (int i = 1; i < n; ++i) {
    const std::uint8_t a = along_x ? At(image, i - 1, 0) : At(image, 0, i - 1);
    const std::uint8_t b = along_x ? At(image, i, 0) : At(image, 0, i);
    if (a != b) ++runs;
  }
  return runs;
}

TEST(ImageMasking, FitKeepsTheIntersectionWithTheImage) {
  auto image = MakeImage(100, 100, 1, std::vector<std::uint8_t>(10000, 0));
  struct Case {
    const char* what;
    Rectangle rect;
    int x, y, width, height;
  };
  const Case cases[] = {
      {"left overhang is cut off", Rectangle(-3, 0, 10, 5), 0, 0, 7, 5},
      {"wholly left of the image", Rectangle(-50, 0, 10, 10), 0, 0, 0, 10},
      {"bottom-right overhang", Rectangle(95, 95, 10, 10), 95, 95, 5, 5},
      {"wholly right", Rectangle(120, 0, 10, 10), 100, 0, 0, 10},
      {"negative width", Rectangle(10, 10, -5, 3), 10, 10, 0, 3},
      {"near the int limit", Rectangle(2147483600, 0, 100, 1), 100, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Rectangle fit = qz::common::FitRectToImage(c.rect, *image);
    EXPECT_EQ(fit.x, c.x) << c.what;
    EXPECT_EQ(fit.y, c.y) << c.what;
    EXPECT_EQ(fit.width, c.width) << c.what;
    EXPECT_EQ(fit.height, c.height) << c.what;
  }
}

TEST(ImageMasking, MosaicGridFollowsSizeAndDensity) {
  struct Case {
    const char* what;
    int width, height;
    double density;
    int cells_x, cells_y;
  };
  const Case cases[] = {
      {"200x100 at density 0", 200, 100, 0.0, 10, 5},
      {"200x100 at density 0.5", 200, 100, 0.5, 2, 2},
      {"200x100 at density 1", 200, 100, 1.0, 2, 2},
      {"30x30 at density 0", 30, 30, 0.0, 3, 3},
      // Shorter side 40: base 4, so 4 cells across and 3 x 4 down.
      {"portrait 40x120 at density 0", 40, 120, 0.0, 4, 12},
  };
  for (const Case& c : cases) {
    auto image = MakeImage(c.width, c.height, 1, Slope(c.width, c.height));
    image->Mask(Rectangle(0, 0, c.width, c.height), 0, c.density);
    EXPECT_EQ(Runs(*image, true), c.cells_x) << c.what;
    EXPECT_EQ(Runs(*image, false), c.cells_y) << c.what;
  }
  // Blocks are equal: 200x100 at density 0 gives 20x20 blocks.
  auto image = MakeImage(200, 100, 1, Slope(200, 100));
  image->Mask(Rectangle(0, 0, 200, 100), 0, 0.0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(At(*image, x, y), At(*image, x / 20 * 20, y / 20 * 20)) << x << "," << y;
}

TEST(ImageMasking, MaskChangesOnlyTheExpandedRectangleAndTheLayers) {
  auto image = MakeImage(60, 40, 3, Noise(60 * 40 * 3));
  image->SetLayer("ir", *MakeImage(60, 40, 1, Noise(60 * 40, 3)));
  const std::vector<std::uint8_t> before = Samples(*image);
  std::unique_ptr<Image> clone(image->CloneMasked(Rectangle(10, 10, 20, 10), 2, 0.0));
  EXPECT_EQ(Samples(*image), before) << "the clone leaves the source alone";
  image->Mask(Rectangle(10, 10, 20, 10), 2, 0.0);
  EXPECT_EQ(Samples(*image), Samples(*clone));
  const std::vector<std::uint8_t> after = Samples(*image);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 8 && x < 32 && y >= 8 && y < 22;
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (static_cast<std::size_t>(y) * 60 + x) * 3 + c;
        if (!inside) {
          ASSERT_EQ(after[i], before[i]) << x << "," << y;
        }
      }
    }
  EXPECT_NE(Samples(image->GetLayer("ir")), Noise(60 * 40, 3)) << "the layer is masked too";
}

TEST(ImageMasking, FillPaintsTheFirstChannelsOfTheColour) {
  auto rgb = MakeImage(8, 6, 3, Noise(144));
  rgb->SetLayer("ir", *MakeImage(8, 6, 1, Noise(48)));
  std::unique_ptr<Image> clone(rgb->CloneFilled(Rectangle(-3, 1, 5, 2), 10, 20, 30, 40, 1));
  // Expanded (-4, 0, 7, 4), cut to the image: columns 0..2, rows 0..3.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x < 3 && y < 4;
      if (inside) {
        EXPECT_EQ(At(*clone, x, y, 0), 10);
        EXPECT_EQ(At(*clone, x, y, 2), 30);
        EXPECT_EQ(At(clone->GetLayer("ir"), x, y), 10) << "a grey layer takes the first value";
      } else {
        EXPECT_EQ(At(*clone, x, y, 1), At(*rgb, x, y, 1));
      }
    }
}

TEST(ImageMasking, ArgumentErrorsComeFirstAndChangeNothing) {
  auto image = MakeImage(10, 10, 3, Noise(300));
  const std::vector<std::uint8_t> before = Samples(*image);
  const Quadrangle quad(Point(1, 1), Point(8, 1), Point(8, 8), Point(1, 8));
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { image->Mask(Rectangle(0, 0, 5, 5), -1, 2.0); },
       "InvalidArgumentException: Image::Mask: pixel_expand must be >= 0"},
      {[&] { image->Mask(Rectangle(0, 0, 5, 5), 0, 1.5); },
       "InvalidArgumentException: Image::Mask: pixel_density must be >= 0 and <=1"},
      {[&] { image->Mask(quad, 0, std::nan("")); },
       "InvalidArgumentException: Image::Mask: pixel_density must be >= 0 and <=1"},
      {[&] { image->Fill(Rectangle(0, 0, 5, 5), 256, 0, 0, 0, -1); },
       "InvalidArgumentException: Image::Fill: pixel_expand must be >= 0"},
      {[&] { image->Fill(Rectangle(0, 0, 5, 5), 0, -1, 0, 0, 0); },
       "InvalidArgumentException: Image::Fill: color channel value must be >= 0 and <= 255"},
      {[&] { image->Fill(quad, 0, 0, 0, 256, 0); },
       "InvalidArgumentException: Image::Fill: color channel value must be >= 0 and <= 255"},
      {[&] { image->Mask(Quadrangle(Point(0, 0), Point(2, 0), Point(4, 0), Point(0, 3)), 0, 0.5); },
       "InternalException: ExpandQuad: cannot compute projective transform for quad and pixel_expand"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(ThrownEngineError(call), message);
  EXPECT_EQ(Samples(*image), before);
}

TEST(ImageMasking, FillOfMoreThanFourChannelsIsRefused) {
  std::vector<std::uint8_t> five;
  for (std::uint8_t v : Slope(4, 4)) five.insert(five.end(), 5, v);
  auto image = MakeImage(4, 4, 5, five);
  const std::vector<std::uint8_t> before = Samples(*image);
  const std::string message = "NotSupportedException: Image::Fill: images of more than 4 channels are not supported";
  EXPECT_EQ(ThrownEngineError([&] { image->Fill(Rectangle(0, 0, 2, 2), 1, 2, 3, 4, 0); }), message);
  EXPECT_EQ(ThrownEngineError(
                [&] { image->Fill(Quadrangle(Point(0, 0), Point(3, 0), Point(3, 3), Point(0, 3)), 1, 2, 3, 4, 0); }),
            message);
  EXPECT_EQ(Samples(*image), before);
  // Masking needs no colour and works on any channel count.
  image->Mask(Rectangle(0, 0, 4, 4), 0, 1.0);
  EXPECT_EQ(Runs(*image, true), 2);
}

TEST(ImageMasking, QuadrangleFillStaysInsideTheQuadrangle) {
  // A diamond in a 41x41 image.
  auto image = MakeImage(41, 41, 3, Noise(41 * 41 * 3));
  const std::vector<std::uint8_t> before = Samples(*image);
  const Quadrangle diamond(Point(20.5, 4.5), Point(36.5, 20.5), Point(20.5, 36.5), Point(4.5, 20.5));
  std::unique_ptr<Image> filled(image->CloneFilled(diamond, 1, 2, 3, 0, 0));
  std::unique_ptr<Image> masked(image->CloneMasked(diamond, 0, 1.0));
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) {
      const double d = std::abs(x + 0.5 - 20.5) + std::abs(y + 0.5 - 20.5);
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t original = before[(static_cast<std::size_t>(y) * 41 + x) * 3 + c];
        if (d < 14) {
          ASSERT_EQ(At(*filled, x, y, c), c + 1) << x << "," << y;
        } else if (d > 18) {
          ASSERT_EQ(At(*filled, x, y, c), original) << x << "," << y;
          ASSERT_EQ(At(*masked, x, y, c), original) << x << "," << y;
        }
      }
    }
  EXPECT_EQ(Samples(*image), before);
  // Inside, the mask holds a mosaic of values taken from the image.
  std::set<int> values;
  for (int y = 15; y < 26; ++y)
    for (int x = 15; x < 26; ++x) values.insert(At(*masked, x, y));
  EXPECT_LE(values.size(), 4u);
}

TEST(ImageMasking, ExpandQuadMovesEverySideOutward) {
  const Quadrangle rect(Point(10, 20), Point(40, 20), Point(40, 30), Point(10, 30));
  const Quadrangle same = qz::common::ExpandQuad(rect, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(same[i].x, rect[i].x);
  const Quadrangle grown = qz::common::ExpandQuad(rect, 2);
  const double expected[4][2] = {{8, 18}, {42, 18}, {42, 32}, {8, 32}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(grown[i].x, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(grown[i].y, expected[i][1], 1e-9) << i;
  }
}

TEST(ImageMasking, ReorderStartsAtTheTopmostCornerOfTheRequestedSide) {
  // Tall rectangle listed from its bottom-left corner.
  const Quadrangle tall(Point(0, 10), Point(0, 0), Point(4, 0), Point(4, 10));
  const Quadrangle landscape = qz::common::ReorderQuadCorners(tall, true);
  // The outgoing side is the longer one at corners 0 (y 10) and 2 (y 0):
  // corner 2 is the topmost.
  EXPECT_EQ(landscape[0].x, 4);
  EXPECT_EQ(landscape[0].y, 0);
  EXPECT_EQ(landscape[1].y, 10);
  const Quadrangle portrait = qz::common::ReorderQuadCorners(tall, false);
  EXPECT_EQ(portrait[0].x, 0);
  EXPECT_EQ(portrait[0].y, 0);
  EXPECT_EQ(portrait[1].x, 4);
}

}  // namespace
