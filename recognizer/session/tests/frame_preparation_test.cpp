#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "piximg/record.h"
#include "recognizer/session/frame_preparation.h"
#include "recognizer/session/tests/test_support.h"

namespace tolvex_internal::testing {
namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;

constexpr int kWidth = 9, kHeight = 7;
constexpr MinRect kRoi{1, 2, 6, 4};

class Frame {
 public:
  explicit Frame(int channels)
      : image_(ReadFrame("frames/frame" + std::to_string(channels) + ".bin", kWidth, kHeight, channels)) {}
  ~Frame() { piximg::FreeImage(image_); }
  const PixImg& get() const { return image_; }

 private:
  PixImg image_;
};

// Cases checked against the same crop and channel reorder done with Pillow.
TEST(PrepareSnapshotRgbImage, ColourLayerMatchesPillowForEachPixelFormat) {
  const struct {
    int channels;
    const char* format;  // nullptr: the option is not set
    const char* expected;
    OverlayType layer;
  } cases[] = {
      {4, nullptr, "frame4_default", OverlayType::VIS},  // BGRA, alpha dropped
      {4, "GBRX", "frame4_GBRX", OverlayType::VIS},      // red from 2, green from 0, blue from 1
      {4, "RGB", "frame4_RGB", OverlayType::VIS},        // the fourth channel is dropped
      {3, nullptr, "frame3_default", OverlayType::VIS},  // stored as it is
      {3, "BGR", "frame3_BGR", OverlayType::VIS},
      {1, nullptr, "frame1_default", OverlayType::GRAYSCALE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const Frame frame(c.channels);
    SessionOptions options;
    if (c.format != nullptr) options["rgbPixelFormat"] = c.format;
    auto overlays = ImageOverlaysContainer::Create();
    qz::utils::GuardedPixImgList images;
    PrepareSnapshotRgbImage(options, overlays, frame.get(), kRoi, images);
    const PixImg& layer = overlays->GetRef(c.layer);
    EXPECT_EQ(layer.width, kRoi.width);
    EXPECT_EQ(layer.height, kRoi.height);
    EXPECT_EQ(layer.channels, c.layer == OverlayType::VIS ? 3 : 1);
    EXPECT_EQ(PackedBytes(layer), ReadBytes(std::string("frames/") + c.expected + ".bin"));
  }
}

TEST(PrepareSnapshotRgbImage, BadFramesAndFormatsAddNothing) {
  PixImg two_channels{};
  ASSERT_EQ(piximg::SetupPrototype(two_channels, 4, 4, 2, TYP_UINT8, AO_PREALLOCATED), 0);
  piximg::ImageGuard guard(two_channels);
  const Frame one(1), four(4);
  const struct {
    const PixImg* frame;
    const char* format;
    MinRect roi;
    const char* message;
  } cases[] = {
      {&two_channels, nullptr, {0, 0, 4, 4},
       "PrepareSnapshotRgbImage: invalid number of channels (2) in the recieved buffer"},
      {&one.get(), "BGR", kRoi, "PrepareSnapshotRgbImage: invalid common.rgbPixelFormat channels count for recieved buffer"},
      {&four.get(), "BGR", kRoi, "PrepareSnapshotRgbImage: invalid common.rgbPixelFormat channels count for recieved buffer"},
      {&four.get(), "RBXA", kRoi, "PrepareSnapshotRgbImage: unable to find G channel in common.rgbPixelFormat"},
      {&four.get(), "XGBA", kRoi, "PrepareSnapshotRgbImage: unable to find R channel in common.rgbPixelFormat"},
  };
  for (const auto& c : cases) {
    SessionOptions options;
    if (c.format != nullptr) options["rgbPixelFormat"] = c.format;
    auto overlays = ImageOverlaysContainer::Create();
    qz::utils::GuardedPixImgList images;
    EXPECT_EQ(ErrorOf([&] { PrepareSnapshotRgbImage(options, overlays, *c.frame, c.roi, images); }), c.message);
    EXPECT_FALSE(overlays->IsAvailable(OverlayType::VIS));
    EXPECT_FALSE(overlays->IsAvailable(OverlayType::GRAYSCALE));
  }
}

TEST(PrepareSnapshotRgbImage, RegionOutsideTheFrameIsTheGuardedCallError) {
  const Frame frame(3);
  const std::regex expected(
      R"(Call of \[piximg::GetRegion\( cropped_image, snapshot, roi\.x, roi\.y, roi\.width, roi\.height\)\] )"
      R"(from \[.*PrepareSnapshotRgbImage.*:[0-9]+\] failed with error \S+)");
    // Past the right edge by one pixel (inside the row padding), left of it,
  // empty, and so far out that x + width overflows 32 bits.
  for (const MinRect roi : {MinRect{4, 2, 6, 4}, MinRect{-1, 0, 3, 3}, MinRect{0, 0, 0, 3},
                            MinRect{2147483647, 0, 2, 2}}) {
    auto overlays = ImageOverlaysContainer::Create();
    qz::utils::GuardedPixImgList images;
    const std::string message = ErrorOf([&] { PrepareSnapshotRgbImage({}, overlays, frame.get(), roi, images); });
    EXPECT_TRUE(std::regex_match(message, expected)) << message;
    EXPECT_FALSE(overlays->IsAvailable(OverlayType::VIS));
  }
}

std::shared_ptr<EngineResources> LoadEngine(const Bundle& bundle, const std::string& file) {
  const qz::arch::FilePath path = bundle.Path(file, true);
  const qz::yajl::Document document = qz::yajl::LoadDocument(path);
  return std::make_shared<EngineResources>(qz::yajl::Node(document), path.GetDirectory());
}

TEST(AddDetectorLayers, DetectorsComputeTheirLayersFromTheColourLayerOnDemand) {
  const Bundle bundle = Bundle::Folder();
  const Frame frame(3);
  for (const bool configured : {true, false}) {
    const auto resources = LoadEngine(bundle, configured ? "engine.json" : "engine_minimal.json");
    auto overlays = ImageOverlaysContainer::Create();
    qz::utils::GuardedPixImgList images;
    PrepareSnapshotRgbImage({}, overlays, frame.get(), kRoi, images);
    AddDetectorLayers(*overlays, resources, {MinQuad2d{}, MinQuad2d{}});
    EXPECT_EQ(overlays->IsAvailable(OverlayType::HIGHLIGHT_DETECTOR), configured);
    EXPECT_EQ(overlays->IsAvailable(OverlayType::FINGERS_DETECTOR), configured);
    if (!configured) continue;
    EXPECT_FALSE(resources->highlight_detector.IsLoaded());
    const PixImg& highlight = overlays->GetRef(OverlayType::HIGHLIGHT_DETECTOR);
    EXPECT_EQ(PackedBytes(highlight), std::vector<std::uint8_t>(kRoi.width * kRoi.height, 200));
    // The fingers detector works within the two template quadrangles.
    const PixImg& fingers = overlays->GetRef(OverlayType::FINGERS_DETECTOR);
    EXPECT_EQ(PackedBytes(fingers), std::vector<std::uint8_t>(kRoi.width * kRoi.height, 102));
  }
}

qz::tplfinder::TplFinderResult Located(const std::vector<std::string>& names) {
  qz::tplfinder::TplFinderResult result;
  result.variants.emplace_back();
  for (const std::string& name : names) {
    qz::tplfinder::Template found;
    found.type.str = name;
    result.variants[0].push_back(found);
  }
  return result;
}

TEST(DetermineDocumentGroup, FirstGroupWithAKeyTemplateElseTheLastThatHoldsThemAll) {
  const Bundle bundle = Bundle::Folder();
  const auto resources = LoadEngine(bundle, "engine_minimal.json");
  // alpha: front (key), back; beta: front, side (key); gamma: front, back.
  const std::vector<std::string> all = {"zeta.a", "beta.b", "gamma.c"};
  const struct {
    std::vector<std::string> types;
    std::vector<std::string> located;
    const char* group;
  } cases[] = {
      {all, {"front"}, "alpha"},          // alpha holds it as a key template
      {all, {"back"}, "gamma"},           // alpha and gamma, neither key: the last
      {all, {"front", "side"}, "beta"},   // only beta holds both
      {all, {}, "gamma"},                 // nothing located: the last group
      {{"beta.b", "gamma"}, {"front"}, "gamma"},  // group names are accepted as types
      {{"gamma.c", "gamma.c"}, {"back", "front"}, "gamma"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> types = c.types;
    EXPECT_EQ(DetermineDocumentGroup(Located(c.located), *resources, types), c.group);
    EXPECT_EQ(types, c.types);  // keep_first_doc_type is off
  }
}

TEST(DetermineDocumentGroup, FailuresLeaveTheDocumentTypes) {
  const Bundle bundle = Bundle::Folder();
  const auto resources = LoadEngine(bundle, "engine_minimal.json");
  std::vector<std::string> types = {"zeta.a", "gamma.c"};
  EXPECT_EQ(ErrorOf([&] { DetermineDocumentGroup(Located({"back", "side"}), *resources, types); }),
            "TolvexRecognizerConcreteSession::ProcessSnapshot: unable to determine document group based on tplfinder "
            "result for set of templates: [ back side ]");
  std::vector<std::string> unknown = {"zeta.a", "nope"};
  EXPECT_EQ(ErrorOf([&] { DetermineDocumentGroup(Located({"back"}), *resources, unknown); }),
            "No such document in document collection: nope");
  EXPECT_EQ(types, (std::vector<std::string>{"zeta.a", "gamma.c"}));
  EXPECT_EQ(unknown, (std::vector<std::string>{"zeta.a", "nope"}));
}

TEST(DetermineDocumentGroup, KeepFirstDocTypePinsTheSessionToTheFirstGroup) {
  const Bundle bundle = Bundle::Folder();
  const auto resources = LoadEngine(bundle, "engine.json");
  ASSERT_TRUE(resources->keep_first_doc_type);
  std::vector<std::string> types = {"zeta.a", "beta.b", "gamma.c"};
  EXPECT_EQ(DetermineDocumentGroup(Located({"back"}), *resources, types), "gamma");
  EXPECT_EQ(types, std::vector<std::string>{"gamma"});
  // The second frame considers gamma alone: beta's "side" no longer fits.
  EXPECT_EQ(DetermineDocumentGroup(Located({"front"}), *resources, types), "gamma");
  EXPECT_NE(ErrorOf([&] { DetermineDocumentGroup(Located({"side"}), *resources, types); }), "<no exception>");
}

}  // namespace
}  // namespace tolvex_internal::testing
