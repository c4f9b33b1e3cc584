#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/image_overlays_container.h"
#include "common/tests/image_test_util.h"
#include "common/testing/thrown.h"
#include "piximg/copy.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using namespace qz::common::testing;

std::vector<std::uint8_t> Noise(std::size_t n, unsigned seed = 5) {
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

// Runs the body on the AVX2 path (when the processor has it), then forced
// onto the 128-bit path.
template <typename F>
void ForBothVectorPaths(F&& body) {
  for (const bool no_avx2 : {false, true}) {
    SCOPED_TRACE(no_avx2 ? "forced sse path" : "default path");
    piximg_testing::ForceNoAvx2(no_avx2);
    body();
  }
  piximg_testing::ForceNoAvx2(false);
}

std::shared_ptr<ImageOverlaysContainer> Root(const PixImg& frame, OverlayType type) {
  auto root = ImageOverlaysContainer::Create();
  EXPECT_EQ(root->AddImageOverlay<std::uint8_t>(frame, type), 0);
  return root;
}

TEST(OverlayInputs, GreyFrameGivesColourAndInvertedFromIt) {
  PixImg frame = MakePixImg(3, 2, 1, {0, 10, 20, 30, 40, 255});
  auto root = Root(frame, OverlayType::GRAYSCALE);
  piximg::FreeImage(frame);
  const PixImg& vis = root->GetRef(OverlayType::VIS);
  EXPECT_EQ(Samples(vis), (std::vector<std::uint8_t>{0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 255, 255, 255}));
  const PixImg& inverted = root->GetRef(OverlayType::INVERTED);
  EXPECT_EQ(inverted.channels, 3) << "computed from VIS, the first edge into INVERTED";
  EXPECT_EQ(Samples(inverted)[15], 0);
}

TEST(OverlayInputs, MultispectralImagesAndTheirGreyForms) {
  PixImg frame = MakePixImg(4, 3, 3, Noise(36));
  auto root = Root(frame, OverlayType::VIS);
  PixImg uv_grey = MakePixImg(4, 3, 1, Noise(12, 9));
  PixImg ir_colour = MakePixImg(4, 3, 3, Noise(36, 8));
  root->AddImageOverlay<std::uint8_t>(uv_grey, OverlayType::UV);
  root->AddImageOverlay<std::uint8_t>(ir_colour, OverlayType::IR);
  root->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS_SIDE_LIGHT);
  EXPECT_EQ(Samples(root->GetRef(OverlayType::UV_GRAYSCALE)), Samples(uv_grey));
  const std::vector<std::uint8_t> uv = Samples(root->GetRef(OverlayType::UV));
  const std::vector<std::uint8_t> ir_grey = Samples(root->GetRef(OverlayType::IR_GRAYSCALE));
  const std::vector<std::uint8_t> ir = Samples(ir_colour);
  for (int i = 0; i < 12; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(uv[i * 3 + c], Samples(uv_grey)[i]);
    EXPECT_EQ(ir_grey[i], (ir[i * 3] + ir[i * 3 + 1] + ir[i * 3 + 2] + 1) / 3);
  }
  EXPECT_EQ(Samples(root->GetRef(OverlayType::VIS_SIDE_LIGHT)), Samples(frame));

  PixImg wide = MakePixImg(5, 3, 1, Noise(15));
  PixImg two = MakePixImg(4, 3, 2, Noise(24));
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { root->AddImageOverlay<std::uint8_t>(wide, OverlayType::IR); }),
            "Incorrect addition of VUD (UV or IR) overlay: the size is invalid\n");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { root->AddImageOverlay<std::uint8_t>(two, OverlayType::IR); }),
            "Incorrect addition of VUD (UV or IR) overlay: must be 1 or 3 channels\n");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { root->AddImageOverlay<std::uint8_t>(wide, OverlayType::VIS_SIDE_LIGHT); }),
            "Incorrect addition of VUD (RGB SIDE LIGHT) overlay: the size is invalid\n");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { root->AddImageOverlay<std::uint8_t>(uv_grey, OverlayType::VIS_SIDE_LIGHT); }),
            "Incorrect addition of VUD (RGB SIDE LIGHT) overlay: must be 3 channels\n");
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { root->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS); }),
            "Incorrect addition of overlay\n");
  auto fresh = ImageOverlaysContainer::Create();
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { fresh->AddImageOverlay<std::uint8_t>(frame, OverlayType::INVERTED); }),
            "Incorrect addition of overlay that should be calculated by horizontal\n");
  for (PixImg* img : {&frame, &uv_grey, &ir_colour, &wide, &two}) piximg::FreeImage(*img);
}

// Grey replicated into three channels, at widths around the row kernels'
// 32-pixel steps, on both vector paths: for a grey lead frame (VIS) and for
// grey UV and IR images.
TEST(OverlayInputs, GreyToColourAtKernelWidths) {
  for (const int width : {1, 15, 31, 32, 33, 64, 67, 100}) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    const int height = 3;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    PixImg grey = MakePixImg(width, height, 1, Noise(n, 3));
    PixImg uv = MakePixImg(width, height, 1, Noise(n, 4));
    PixImg ir = MakePixImg(width, height, 1, Noise(n, 6));
    ForBothVectorPaths([&] {
      auto root = Root(grey, OverlayType::GRAYSCALE);
      root->AddImageOverlay<std::uint8_t>(uv, OverlayType::UV);
      root->AddImageOverlay<std::uint8_t>(ir, OverlayType::IR);
      for (const auto& [type, from] : {std::pair{OverlayType::VIS, &grey}, std::pair{OverlayType::UV, &uv},
                                       std::pair{OverlayType::IR, &ir}}) {
        const PixImg& colour = root->GetRef(type);
        ASSERT_EQ(colour.channels, 3);
        std::vector<std::uint8_t> expected;
        for (const std::uint8_t v : Samples(*from)) expected.insert(expected.end(), {v, v, v});
        EXPECT_EQ(Samples(colour), expected) << static_cast<int>(type);
      }
    });
    for (PixImg* img : {&grey, &uv, &ir}) piximg::FreeImage(*img);
  }
}

TEST(OverlayInputs, ChannelMapFormTakesABgraBuffer) {
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  PixImg frame = MakePixImg(2, 1, 4, bgra);
  const std::size_t dst_channels[3] = {0, 1, 2};
  const std::size_t src_channels[3] = {2, 1, 0};
  auto root = ImageOverlaysContainer::Create();
  root->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS, dst_channels, src_channels, 3);
  EXPECT_EQ(Samples(root->GetRef(OverlayType::VIS)), (std::vector<std::uint8_t>{3, 2, 1, 7, 6, 5}));
  EXPECT_EQ(root->GetRef(OverlayType::MASK).width, 2);

  // A channel copy that fails is reported, and nothing is left half made.
  const std::size_t beyond[3] = {2, 1, 9};
  auto failing = ImageOverlaysContainer::Create();
  EXPECT_THROW(failing->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS, dst_channels, beyond, 3),
               std::runtime_error);
  EXPECT_FALSE(failing->IsAvailable(OverlayType::VIS));
  EXPECT_EQ(failing->GetLeadOverlayType(), OverlayType::COUNT);
  EXPECT_FALSE(failing->IsAvailable(OverlayType::MASK));
  // The slot is empty again, so a correct second attempt works.
  failing->AddImageOverlay<std::uint8_t>(frame, OverlayType::VIS, dst_channels, src_channels, 3);
  EXPECT_EQ(Samples(failing->GetRef(OverlayType::VIS)), (std::vector<std::uint8_t>{3, 2, 1, 7, 6, 5}));
  piximg::FreeImage(frame);
}

TEST(OverlayInputs, WorkingOverlayReplacesItselfWithACopy) {
  PixImg frame = MakePixImg(4, 3, 3, Noise(36));
  auto root = Root(frame, OverlayType::VIS);
  PixImg work = MakePixImg(2, 2, 1, {1, 2, 3, 4});
  root->AddWorkingOverlay<std::uint8_t>(work, false);
  EXPECT_EQ(root->GetLeadOverlayType(), OverlayType::WORKING);
  // A view of the current working image as the next working image.
  PixImg view{};
  ASSERT_EQ(piximg::GetRegion(view, root->GetRef(OverlayType::WORKING), 1, 0, 1, 2), 0);
  root->AddWorkingOverlay<std::uint8_t>(view, false);
  EXPECT_EQ(Samples(root->GetRef(OverlayType::WORKING)), (std::vector<std::uint8_t>{2, 4}));
  EXPECT_EQ(Samples(root->GetLeadOverlayRef()), (std::vector<std::uint8_t>{2, 4}));
  PixImg none{};
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { root->AddWorkingOverlay<std::uint8_t>(none, false); }),
            "Not allocated src image\n");
  for (PixImg* img : {&frame, &work}) piximg::FreeImage(*img);
}

// An upright w x h picture placed a quarter turn clockwise into a white frame
// at (ox, oy); the quadrangle of its corners, listed from the picture's top
// left corner, brings it back upright.
TEST(OverlayInputs, ProjectedChildShowsAQuadrangleUpright) {
  const int w = 6, h = 4, ox = 5, oy = 7, fw = 20, fh = 20;
  const std::vector<std::uint8_t> upright = Noise(w * h * 3, 21);
  std::vector<std::uint8_t> samples(fw * fh * 3, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        samples[((oy + x) * fw + (ox + h - 1 - y)) * 3 + c] = upright[(y * w + x) * 3 + c];
  PixImg frame = MakePixImg(fw, fh, 3, samples);
  auto root = Root(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  root->AddHorizontal(
      [](const PixImg& src, PixImg& dst) {  // a detector mask: 7 everywhere
        piximg::CloneDimensionedPrototype(dst, src, 1);
        const std::uint8_t seven = 7;
        piximg::Fill<std::uint8_t>(dst, &seven);
      },
      OverlayType::VIS, OverlayType::HIGHLIGHT_DETECTOR, false);

  const MinQuad2f quad{{float(ox + h), float(oy)}, {float(ox + h), float(oy + w)}, {float(ox), float(oy + w)},
                       {float(ox), float(oy)}};
  auto child = ImageOverlaysContainer::Create();
  child->AddProjToQuadParent(root, w, h, quad);
  EXPECT_EQ(child->GetWidth(), w);
  EXPECT_EQ(Samples(child->GetRef(OverlayType::VIS)), upright);
  EXPECT_EQ(Samples(child->GetRef(OverlayType::MASK)), std::vector<std::uint8_t>(w * h, 255));
  EXPECT_EQ(Samples(child->GetRef(OverlayType::HIGHLIGHT_DETECTOR)), std::vector<std::uint8_t>(w * h, 7));
  EXPECT_EQ(child->GetRef(OverlayType::GRAYSCALE).width, w);

  std::vector<qz::pnt2<float>> mapped;
  child->GetToParentFunction()({{0, 0}, {float(w), float(h)}}, mapped);
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_FLOAT_EQ(mapped[0].x, quad.a.x);
  EXPECT_FLOAT_EQ(mapped[0].y, quad.a.y);
  EXPECT_FLOAT_EQ(mapped[1].x, quad.c.x);
  EXPECT_FLOAT_EQ(mapped[1].y, quad.c.y);
}

TEST(OverlayInputs, ProjectionOutsideTheParent) {
  PixImg frame = MakePixImg(8, 8, 3, std::vector<std::uint8_t>(192, 50));
  auto root = Root(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  root->AddHorizontal(
      [](const PixImg& src, PixImg& dst) {
        piximg::CloneDimensionedPrototype(dst, src, 1);
        const std::uint8_t seven = 7;
        piximg::Fill<std::uint8_t>(dst, &seven);
      },
      OverlayType::VIS, OverlayType::FINGERS_DETECTOR, false);
  // The right half of the child lies beyond the parent's right edge.
  auto child = ImageOverlaysContainer::Create();
  child->AddProjToQuadParent(root, 8, 4, MinQuad2f{{4, 2}, {12, 2}, {12, 6}, {4, 6}});
  const PixImg& vis = child->GetRef(OverlayType::VIS);
  const PixImg& mask = child->GetRef(OverlayType::MASK);
  const PixImg& fingers = child->GetRef(OverlayType::FINGERS_DETECTOR);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x < 4;
      const bool edge = x == 3 || x == 4;
      if (!edge) {
        EXPECT_EQ(piximg::GetLine(vis, y)[x * 3], inside ? 50 : 255) << x << "," << y;
        EXPECT_EQ(piximg::GetLine(fingers, y)[x], inside ? 7 : 0) << x << "," << y;
      }
      if (!inside || x < 3) {
        EXPECT_EQ(piximg::GetLine(mask, y)[x], inside ? 255 : 0) << x << "," << y;
      }
    }
}

TEST(OverlayInputs, ProjectionOfAnEmptySizeAndOfOtherSampleTypes) {
  PixImg frame = MakePixImg(8, 8, 3, std::vector<std::uint8_t>(192, 50));
  auto root = Root(frame, OverlayType::VIS);
  piximg::FreeImage(frame);
  auto flat = ImageOverlaysContainer::Create();
  flat->AddProjToQuadParent(root, 0, 4, MinQuad2f{{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_EQ(flat->GetRef(OverlayType::VIS).p_zero_line, nullptr) << "an empty image";
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { flat->GetPtr(OverlayType::INVERTED); }), "Not allocated src image\n");

  // A float slot cannot be projected.
  auto child = ImageOverlaysContainer::Create();
  child->AddProjToQuadParent(root, 4, 4, MinQuad2f{{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  root->GetPtr(OverlayType::GRAYSCALE_REAL32);
  EXPECT_EQ(ThrownText<std::runtime_error>([&] { child->GetPtr(OverlayType::GRAYSCALE_REAL32); }),
            "non-uint8 image in Overlay::Parent::ExtractZoneProjectiveFromQuad\n");
}

}  // namespace
