#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/image_impl.h"
#include "common/tests/image_test_util.h"
#include "common/testing/thrown.h"

namespace {

using qz::common::BaseException;
using qz::common::ComputeQuadSize;
using qz::common::Image;
using qz::common::ImageImpl;
using qz::common::Point;
using qz::common::Quadrangle;
using qz::common::Rectangle;
using qz::common::Size;
using namespace qz::common::testing;

std::vector<std::uint8_t> Gradient(int width, int height, int channels) {
  std::vector<std::uint8_t> v;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) v.push_back(static_cast<std::uint8_t>(10 * x + 3 * y + c));
  return v;
}

TEST(ImageCrops, QuadSizeIsTheRoundedMeanOfOppositeSides) {
  struct Case {
    const char* what;
    Quadrangle quad;
    int width, height;
  };
  const Case cases[] = {
      {"axis aligned", Quadrangle(Point(0, 0), Point(10, 0), Point(10, 4), Point(0, 4)), 10, 4},
      // Sides 3 and 4 across (3.5), 2 and 3 down (2.5): both halves go up.
      {"halves round up", Quadrangle(Point(0, 0), Point(3, 0), Point(4, 3), Point(0, 2)), 4, 3},
      {"one point", Quadrangle(Point(5, 5), Point(5, 5), Point(5, 5), Point(5, 5)), 0, 0},
      {"not a number", Quadrangle(Point(0, 0), Point(NAN, 0), Point(1, 1), Point(0, 1)), 0, 0},
  };
  for (const Case& c : cases) {
    const Size size = ComputeQuadSize(c.quad);
    EXPECT_EQ(size.width, c.width) << c.what;
    EXPECT_EQ(size.height, c.height) << c.what;
  }
}

TEST(ImageCrops, QuadrangleIsRectifiedUpright) {
  // The quadrangle of a 2x2 block turned a quarter: its corners listed from
  // the source's top-right corner give the block turned counter-clockwise.
  auto image = MakeImage(4, 4, 1, Gradient(4, 4, 1));
  const Quadrangle turned(Point(3, 1), Point(3, 3), Point(1, 3), Point(1, 1));
  std::unique_ptr<Image> crop(image->CloneCropped(turned));
  ASSERT_EQ(crop->GetWidth(), 2);
  // Destination (0, 0) is the source pixel at (2, 1), (1, 0) the one at (2, 2).
  EXPECT_EQ(Samples(*crop), (std::vector<std::uint8_t>{23, 26, 13, 16}));
}

TEST(ImageCrops, OutsideTheImageClonesGetWhiteAndInPlaceCropsNoStaleBytes) {
  auto image = MakeImage(4, 3, 3, std::vector<std::uint8_t>(36, 40));
  // A rectangle hanging two pixels off the right edge.
  std::unique_ptr<Image> clone(image->CloneCropped(Rectangle(2, 0, 4, 3)));
  const std::vector<std::uint8_t> clone_samples = Samples(*clone);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(clone_samples[(y * 4 + x) * 3 + c], x < 2 ? 40 : 255) << x << "," << y;
  // In place, the pixels without a source are white too (never heap bytes).
  image->Crop(Rectangle(2, 0, 4, 3));
  const std::vector<std::uint8_t> in_place = Samples(*image);
  for (int y = 0; y < 3; ++y)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(in_place[(y * 4 + 3) * 3 + c], 255);
  EXPECT_EQ(in_place[0], 40);
}

TEST(ImageCrops, FiveChannelCloneCropGetsAFullWhiteBorder) {
  auto image = MakeImage(2, 2, 5, std::vector<std::uint8_t>(20, 9));
  std::unique_ptr<Image> clone(image->CloneCropped(Rectangle(-2, 0, 2, 2)));
  EXPECT_EQ(Samples(*clone), std::vector<std::uint8_t>(20, 255));
}

TEST(ImageCrops, RefusedArgumentsChangeNothing) {
  auto image = MakeImage(4, 4, 1, Gradient(4, 4, 1));
  image->SetLayer("ir", *MakeImage(4, 4, 1, Gradient(4, 4, 1)));
  const std::vector<std::uint8_t> before = Samples(*image);
  const Quadrangle point(Point(1, 1), Point(1, 1), Point(1, 1), Point(1, 1));
  const Quadrangle line(Point(0, 0), Point(1, 0), Point(2, 0), Point(0, 2));
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { image->Crop(point); }, "InvalidArgumentException: Image::Crop: invalid size"},
      {[&] { image->Crop(point, Size(0, 3)); }, "InvalidArgumentException: Image::Crop: invalid size"},
      {[&] { delete image->CloneCropped(point, Size(3, 0)); },
       "InvalidArgumentException: Image::CloneCropped: invalid size"},
      {[&] { image->Crop(line, Size(3, 3)); },
       "InternalException: Image::Crop: cannot compute projective transform given the quad and destination size"},
      {[&] { delete image->CloneCropped(line, Size(3, 3)); },
       "InternalException: Image::CloneCropped: cannot compute projective transform given the quad and "
       "destination size"},
      {[&] { image->Crop(Rectangle(0, 0, 0, 2)); },
       "InvalidArgumentException: Image::Crop: input rect must have nonempty area"},
      {[&] { delete image->CloneCropped(Rectangle(0, 0, 2, -1)); },
       "InvalidArgumentException: Image::CloneCropped: input rect must have nonempty area"},
      {[&] { delete image->CloneCroppedShallow(Rectangle(0, 0, 0, 1)); },
       "InvalidArgumentException: Image::CloneCroppedShallow: input rect must have nonempty area"},
      {[&] { delete image->CloneCroppedShallow(Rectangle(1, 0, 4, 1)); },
       "InvalidArgumentException: Image::CloneCroppedShallow: input rect must lay fully within the image"},
      {[&] { delete image->CloneCroppedShallow(Rectangle(-1, 0, 2, 1)); },
       "InvalidArgumentException: Image::CloneCroppedShallow: input rect must lay fully within the image"},
      {[&] { delete image->CloneCroppedShallow(Rectangle(0, 2147483647, 1, 1)); },
       "InvalidArgumentException: Image::CloneCroppedShallow: input rect must lay fully within the image"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(ThrownEngineError(call), message);
  EXPECT_EQ(Samples(*image), before);
  EXPECT_EQ(image->GetWidth(), 4);
}

TEST(ImageCrops, ShallowCropSharesTheBufferUpToTheEdge) {
  auto image = MakeImage(4, 3, 1, Gradient(4, 3, 1));
  image->SetLayer("ir", *MakeImage(4, 3, 1, Gradient(4, 3, 1)));
  std::unique_ptr<Image> view(image->CloneCroppedShallow(Rectangle(2, 1, 2, 2)));
  EXPECT_EQ(Samples(*view), (std::vector<std::uint8_t>{23, 33, 26, 36}));
  EXPECT_EQ(view->GetLayer("ir").GetWidth(), 2);
  // Storing the first layer makes the view own copies of its pixels and of
  // that layer's.
  EXPECT_TRUE(view->IsMemoryOwner());
  EXPECT_TRUE(view->GetLayer("ir").IsMemoryOwner());
}

TEST(ImageCrops, LayersAreCroppedWithTheFrame) {
  auto image = MakeImage(6, 4, 3, Gradient(6, 4, 3));
  image->SetLayer("ir", *MakeImage(6, 4, 1, Gradient(6, 4, 1)));
  const Quadrangle quad(Point(1, 0.5), Point(5.5, 1), Point(5, 3.5), Point(0.5, 3));
  std::unique_ptr<Image> clone(image->CloneCropped(quad, Size(5, 3)));
  EXPECT_EQ(clone->GetLayer("ir").GetWidth(), 5);
  image->Crop(quad, Size(5, 3));
  EXPECT_EQ(image->GetLayer("ir").GetHeight(), 3);
  EXPECT_EQ(Samples(*image), Samples(*clone)) << "inside the source both forms agree";
}

}  // namespace
