// The whole-image transforms against ImageMagick's results of the same
// operations (data/images, made by data/make_image_fixtures.sh), on a frame
// that carries "ir" and "uv" layers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/image_impl.h"
#include "common/tests/image_test_util.h"
#include "piximg/record.h"

namespace {

using qz::common::Image;
using qz::common::ImageImpl;
using qz::common::Rectangle;
using qz::common::Size;
using namespace qz::common::testing;

// The visible frame with its infrared and ultraviolet frames as layers.
std::unique_ptr<ImageImpl> LayeredFrame() {
  auto frame = LoadFixtureImage("vis.png");
  frame->SetLayer("ir", *LoadFixtureImage("ir.png"));
  frame->SetLayer("uv", *LoadFixtureImage("uv.png"));
  return frame;
}

// Base image and both layers equal ImageMagick's <name>_<suffix>.png.
void ExpectMatchesFixtures(const Image& image, const std::string& suffix, const std::string& what) {
  for (const std::string name : {"vis", "ir", "uv"}) {
    PixImg expected = LoadFixture(name + "_" + suffix + ".png");
    const Image& plane = name == "vis" ? image : image.GetLayer(name.c_str());
    EXPECT_EQ(plane.GetWidth(), expected.width) << what << " " << name;
    EXPECT_EQ(plane.GetHeight(), expected.height) << what << " " << name;
    EXPECT_EQ(Samples(plane), Samples(expected)) << what << " " << name;
    piximg::FreeImage(expected);
  }
}

struct Operation {
  const char* fixture;  // suffix of ImageMagick's result
  std::function<void(Image&)> in_place;
  std::function<Image*(Image&)> cloning;
};

TEST(ImageTransforms, MatchImageMagickOnFrameAndLayers) {
  const Operation operations[] = {
      {"rot90", [](Image& i) { i.Rotate90(1); }, [](Image& i) { return i.CloneRotated90(1); }},
      {"rot180", [](Image& i) { i.Rotate90(2); }, [](Image& i) { return i.CloneRotated90(-2); }},
      {"rot270", [](Image& i) { i.Rotate90(-1); }, [](Image& i) { return i.CloneRotated90(3); }},
      {"rot90", [](Image& i) { i.Rotate90(5); }, [](Image& i) { return i.CloneRotated90(5); }},
      {"flip", [](Image& i) { i.FlipVertical(); }, [](Image& i) { return i.CloneFlippedVertical(); }},
      {"flop", [](Image& i) { i.FlipHorizontal(); }, [](Image& i) { return i.CloneFlippedHorizontal(); }},
      {"negate", [](Image& i) { i.Invert(); }, [](Image& i) { return i.CloneInverted(); }},
      {"crop", [](Image& i) { i.Crop(Rectangle(2, 1, 4, 3)); },
       [](Image& i) { return i.CloneCropped(Rectangle(2, 1, 4, 3)); }},
  };
  for (const Operation& op : operations) {
    auto source = LayeredFrame();
    const std::vector<std::uint8_t> before = Samples(*source);
    std::unique_ptr<Image> clone(op.cloning(*source));
    ExpectMatchesFixtures(*clone, op.fixture, std::string("clone ") + op.fixture);
    EXPECT_EQ(Samples(*source), before) << "a cloning form leaves the source as it was";
    op.in_place(*source);
    ExpectMatchesFixtures(*source, op.fixture, std::string("in place ") + op.fixture);
  }
}

TEST(ImageTransforms, QuarterTurnsOfASmallImage) {
  // 3 wide, 2 high: rows a b c / d e f.
  auto image = MakeImage(3, 2, 1, {'a', 'b', 'c', 'd', 'e', 'f'});
  std::unique_ptr<Image> one(image->CloneRotated90(1));
  EXPECT_EQ(Samples(*one), (std::vector<std::uint8_t>{'d', 'a', 'e', 'b', 'f', 'c'}));
  EXPECT_EQ(one->GetWidth(), 2);
  std::unique_ptr<Image> three(image->CloneRotated90(3));
  EXPECT_EQ(Samples(*three), (std::vector<std::uint8_t>{'c', 'f', 'b', 'e', 'a', 'd'}));
  const std::uint8_t* before = image->GetUnsafeBufferPtr();
  image->Rotate90(4);
  EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_NE(image->GetUnsafeBufferPtr(), before) << "a new buffer even for a full turn";
}

TEST(ImageTransforms, InPlaceTransformOfAViewLeavesItsSourceAlone) {
  auto source = LoadFixtureImage("vis.png");
  const std::vector<std::uint8_t> original = Samples(*source);
  std::unique_ptr<Image> view(source->CloneShallow());
  view->FlipVertical();
  EXPECT_TRUE(view->IsMemoryOwner());
  EXPECT_EQ(Samples(*source), original);
  view->FlipVertical();
  EXPECT_EQ(Samples(*view), original) << "two flips give the image back";
}

TEST(ImageTransforms, AverageChannelsRoundsToNearestOnFrameAndLayers) {
  auto image = MakeImage(2, 1, 3, {10, 11, 11, 0, 1, 1});
  image->SetLayer("ir", *MakeImage(2, 1, 3, {255, 255, 254, 3, 3, 3}));
  std::unique_ptr<Image> clone(image->CloneAveragedChannels());
  // (32 + 1) / 3 = 11, (2 + 1) / 3 = 1; the layer the same way.
  EXPECT_EQ(Samples(*clone), (std::vector<std::uint8_t>{11, 1}));
  EXPECT_EQ(Samples(clone->GetLayer("ir")), (std::vector<std::uint8_t>{255, 3}));
  image->AverageChannels();
  EXPECT_EQ(image->GetLayer("ir").GetChannels(), 1);
  EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{11, 1}));
  auto gray = MakeImage(2, 1, 1, {7, 9});
  gray->AverageChannels();
  EXPECT_EQ(Samples(*gray), (std::vector<std::uint8_t>{7, 9})) << "one channel is copied";
}

TEST(ImageTransforms, InversionOfMoreThanFourChannelsCoversEveryChannel) {
  // Five channels: the white pixel is built to the image's own channel count.
  auto image = MakeImage(2, 1, 5, {0, 1, 2, 3, 4, 250, 251, 252, 253, 255});
  image->Invert();
  EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{255, 254, 253, 252, 251, 5, 4, 3, 2, 0}));
}

TEST(ImageTransforms, ResizeResamplesFrameAndLayers) {
  auto image = LayeredFrame();
  std::unique_ptr<Image> clone(image->CloneResized(Size(14, 10)));
  EXPECT_EQ(clone->GetWidth(), 14);
  EXPECT_EQ(clone->GetLayer("uv").GetHeight(), 10);
  EXPECT_EQ(image->GetWidth(), 7) << "the source keeps its size";
  image->Resize(Size(3, 2));
  for (const char* name : {"ir", "uv"}) {
    EXPECT_EQ(image->GetLayer(name).GetWidth(), 3);
    EXPECT_EQ(image->GetLayer(name).GetHeight(), 2);
  }
  // A uniform image stays uniform whatever the resampling.
  auto flat = MakeImage(5, 4, 3, std::vector<std::uint8_t>(60, 77));
  flat->Resize(Size(9, 7));
  EXPECT_EQ(Samples(*flat), std::vector<std::uint8_t>(9 * 7 * 3, 77));
}

TEST(ImageTransforms, RefusalsNameTheFailingCall) {
  auto image = MakeImage(3, 2, 1, {1, 2, 3, 4, 5, 6});
  try {
    image->Resize(Size(0, 4));
    FAIL() << "width 0 must be refused";
  } catch (const qz::common::InternalException& e) {
    EXPECT_NE(std::string(e.what()).find("piximg::CloneResizedPrototype( scaled_piximg, piximg_, "
                                         "new_size.width, new_size.height)"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("virtual void qz::common::ImageImpl::Resize(const qz::common::Size&)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(image->GetWidth(), 3) << "the image is left as it was";
  ImageImpl empty;
  EXPECT_THROW(empty.FlipVertical(), qz::common::InternalException);
  EXPECT_THROW(empty.AverageChannels(), qz::common::InvalidArgumentException) << "BAD_ARGS of the reduction";
  ImageImpl floats;
  ASSERT_EQ(piximg::SetupPrototype(*floats.GetPixImgImpl(), 2, 2, 1, TYP_REAL32), 0);
  EXPECT_THROW(floats.Invert(), qz::common::InternalException);
  EXPECT_THROW(std::unique_ptr<Image>(floats.CloneRotated90(1)), qz::common::InternalException);
}

TEST(ImageTransforms, FocusScoreOfTheBaseImage) {
  auto image = MakeImage(8, 8, 1, std::vector<std::uint8_t>(64, 100));
  image->SetLayer("ir", *MakeImage(8, 8, 1, std::vector<std::uint8_t>(64, 0)));
  EXPECT_FLOAT_EQ(static_cast<float>(image->EstimateFocusScore(0.95)), 0.95f / 255.0f);
}

}  // namespace
