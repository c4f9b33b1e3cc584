#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "tplfinder/simple/orientation_tplfinder.h"
#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

// The orientation finder (with the stand-in estimator answering angle) and
// one session of it.
struct Orientation {
  explicit Orientation(int angle, const std::string& quad = "[[0, 0], [1, 0], [1, 1], [0, 1]]")
      : finder(MakeFinder("test_orientation", R"({"doc_type": "page", "doc_quad": )" + quad +
                                                  R"(, "text_orientation_estimator": "models/angle_)" +
                                                  std::to_string(angle) + R"(.json"})")),
        estimator(LastEstimator()),
        session(Spawn(*finder)) {}
  TplFinderResult Run(Frame frame, TplFinderResult result = {}) {
    session->ProcessStreamFrame(frame, result);
    return result;
  }
  std::unique_ptr<TplFinderEngineInteface> finder;
  std::shared_ptr<FixedAngleEstimator> estimator;
  std::unique_ptr<TplFinderSession> session;
};


TplFinderResult WithQuad(const MinQuad2d& quad) {
  TplFinderResult result;
  Template found = MakeTemplate("doc", 0.5, 0.5);
  found.quad.quad = quad;
  result.variants.push_back({found, MakeTemplate("other")});
  result.variants.push_back({MakeTemplate("second")});
  return result;
}

TEST(OrientationFinder, CreatesATemplateTurnedByTheFrameOrientation) {
  const Frame frame = LoadFrame("pattern_640x480.png");
  struct Case {
    int angle;
    const char* corners;
  } cases[] = {
      {0, "(0, 0) (640, 0) (640, 480) (0, 480)"},   {-90, "(0, 0) (640, 0) (640, 480) (0, 480)"},
      {90, "(0, 480) (0, 0) (640, 0) (640, 480)"},  {45, "(0, 480) (0, 0) (640, 0) (640, 480)"},
      {180, "(640, 480) (0, 480) (0, 0) (640, 0)"}, {270, "(640, 0) (640, 480) (0, 480) (0, 0)"},
      {360, "(0, 0) (640, 0) (640, 480) (0, 480)"},
  };
  for (const Case& c : cases) {
    Orientation orientation(c.angle);
    const TplFinderResult result = orientation.Run(frame);
    ASSERT_EQ(Names(result), "page");
    const Template& created = result.variants[0][0];
    EXPECT_EQ(Corners(created.quad.quad), c.corners) << c.angle;
    EXPECT_EQ(created.type.size.width, 640);
    EXPECT_EQ(created.Score(), 1.0);
    // The whole working image was estimated.
    ASSERT_EQ(orientation.estimator->seen.size(), 1u);
    EXPECT_EQ(orientation.estimator->seen[0].width, 640);
  }
  EXPECT_EQ(EstimatorPaths().back(), "models/angle_360.json") << "resolved against the finder's base path";
}

TEST(OrientationFinder, TurnsOnlyTheTopTemplate) {
  const Frame frame = LoadFrame("pattern_640x480.png");
  struct Case {
    const char* name;
    MinQuad2d quad;
    int angle;
    const char* corners;
  } cases[] = {
      // Wider than tall: first turned so that its first side is short, then
      // by the angle.
      {"landscape, 0",
       {{100, 100}, {500, 100}, {500, 300}, {100, 300}},
       0,
       "(100, 300) (100, 100) (500, 100) (500, 300)"},
      {"landscape, 90",
       {{100, 100}, {500, 100}, {500, 300}, {100, 300}},
       90,
       "(500, 300) (100, 300) (100, 100) (500, 100)"},
      {"portrait, 0",
       {{100, 100}, {200, 100}, {200, 400}, {100, 400}},
       0,
       "(100, 100) (200, 100) (200, 400) (100, 400)"},
      {"square, 270",
       {{100, 100}, {300, 100}, {300, 300}, {100, 300}},
       270,
       "(300, 100) (300, 300) (100, 300) (100, 100)"},
  };
  for (const Case& c : cases) {
    Orientation orientation(c.angle);
    const TplFinderResult result = orientation.Run(frame, WithQuad(c.quad));
    EXPECT_EQ(Corners(result.variants[0][0].quad.quad), c.corners) << c.name;
    EXPECT_EQ(result.variants[0][0].Score(), 0.25) << c.name;
    EXPECT_EQ(Names(result), "doc,other|second");
    EXPECT_EQ(Corners(result.variants[0][1].quad.quad), "(0, 0) (0, 0) (0, 0) (0, 0)");
  }
}

// The finder's 500 x 500 cut-out against OpenCV's warp of the same frame
// onto the same quadrangle (bilinear, white outside the frame). OpenCV puts
// pixel centres at whole coordinates, the image core at half ones.
TEST(OrientationFinder, CutOutMatchesOpenCvWarp) {
  const Frame frame = LoadFrame("pattern_640x480.png");
  const MinQuad2d quad{{130.5, 60.25}, {190.0, 400.0}, {-40.0, 430.0}, {-60.0, 40.0}};
  Orientation orientation(0);
  orientation.Run(frame, WithQuad(quad));
  ASSERT_EQ(orientation.estimator->seen.size(), 1u);
  const PixImg& cut = orientation.estimator->seen[0];
  ASSERT_EQ(cut.width, 500);
  ASSERT_EQ(cut.height, 500);
  ASSERT_EQ(cut.channels, 3);

  const PixImg& working = frame->GetLeadOverlayRef();
  const cv::Mat source(working.height, working.width, CV_8UC3, working.p_zero_line, working.stride);
  const cv::Point2f square[4] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
  const cv::Point2f corners[4] = {{130.5f, 60.25f}, {190.0f, 400.0f}, {-40.0f, 430.0f}, {-60.0f, 40.0f}};
  // The quadrangle is wider than tall, so the finder turned it first: its
  // corners are (d, a, b, c).
  const cv::Point2f turned[4] = {corners[3], corners[0], corners[1], corners[2]};
  const cv::Mat to_source = cv::getPerspectiveTransform(square, turned);
  const cv::Mat half = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Mat back = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  cv::Mat expected;
  cv::warpPerspective(source, expected, back * to_source * half, cv::Size(500, 500),
                      cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));

  int worst = 0;
  long far_off = 0;
  for (int y = 0; y < 500; ++y) {
    const std::uint8_t* ours = cut.p_zero_line + static_cast<std::ptrdiff_t>(y) * cut.stride;
    for (int x = 0; x < 500 * 3; ++x) {
      const int difference = std::abs(int(ours[x]) - int(expected.at<cv::Vec3b>(y, x / 3)[x % 3]));
      worst = std::max(worst, difference);
      far_off += difference > 2;
    }
  }
  // The two bilinear samplers agree within rounding; along the frame's
  // border, where samples mix with white, within a little more.
  EXPECT_LE(worst, 4);
  EXPECT_LT(far_off, 500 * 3 * 2);
}

TEST(OrientationFinder, GreyFramesGiveGreyCutOuts) {
  Orientation orientation(0);
  const TplFinderResult result =
      orientation.Run(LoadFrame("grey_640x480.png"), WithQuad({{620, 10}, {660, 10}, {660, 470}, {620, 470}}));
  ASSERT_EQ(orientation.estimator->seen.size(), 1u);
  const PixImg& cut = orientation.estimator->seen[0];
  EXPECT_EQ(cut.channels, 1);
  // The right half of the quadrangle lies beyond the frame: grey inside,
  // white outside.
  EXPECT_EQ(cut.p_zero_line[250 * cut.stride + 100], 128);
  EXPECT_EQ(cut.p_zero_line[250 * cut.stride + 450], 255);
}

TEST(OrientationFinder, EdgeCasesLeaveTheResultAlone) {
  const Frame frame = LoadFrame("pattern_640x480.png");
  Orientation orientation(90);
  TplFinderResult empty_first;
  empty_first.variants.push_back({});
  empty_first.variants.push_back({MakeTemplate("later")});
  const TplFinderResult kept = orientation.Run(frame, empty_first);
  EXPECT_EQ(Names(kept), "|later");
  EXPECT_TRUE(orientation.estimator->seen.empty());

  const MinQuad2d collinear{{0, 0}, {100, 0}, {200, 0}, {50, 50}};
  TplFinderResult result = WithQuad(collinear);
  EXPECT_EQ(ErrorOf([&] { result = orientation.Run(frame, result); }), "3 points lie on one line");
}

TEST(OrientationFinder, WarpFailuresAreImageCallErrors) {
  Orientation orientation(0);
  // A float working image: the 8-bit warp refuses it.
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  piximg::ImageGuard image;
  ASSERT_EQ(piximg::SetupPrototype(image.get(), 40, 30, 1, TYP_UINT8), 0);
  ASSERT_EQ(frame->AddImageOverlay<std::uint8_t>(image.get(), qz::utils::OverlayType::GRAYSCALE), 0);
  frame->SetLeadOverlayType(qz::utils::OverlayType::GRAYSCALE_REAL32);
  const std::string error = ErrorOf([&] { orientation.Run(frame, WithQuad({{0, 0}, {10, 0}, {10, 20}, {0, 20}})); });
  EXPECT_EQ(error.rfind("Call of [piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO_SUBPIXEL, PC_PRECISE>(", 0),
            0u)
      << error;
  EXPECT_NE(error.find("failed with error CONTRACT_VIOLATION"), std::string::npos) << error;
}

TEST(OrientationFinder, ConfigurationErrors) {
  RegisterAll();
  EXPECT_EQ(ErrorOf([] { MakeFinder("orientation", R"({"doc_quad": []})"); }),
            "[config][settings]: no such child: doc_type");
  EXPECT_EQ(ErrorOf([] { MakeFinder("orientation", R"({"doc_type": "p", "doc_quad": [[0, 0], [1, 0], [1, 1]]})"); }),
            "[config][settings][doc_quad]: incorrect index: 3");
  EXPECT_EQ(ErrorOf([] {
              MakeFinder("orientation", R"({"doc_type": "p", "doc_quad": [[0, 0], [1, 0], [1, 1], [0, "1"]]})");
            }),
            "[config][settings][doc_quad][3][1]: node not a double");
  // The real estimator cannot be built without its network here: the
  // finder's construction fails with the estimator's error.
  EXPECT_EQ(ErrorOf([] {
              MakeFinder("orientation",
                         R"({"doc_type": "p", "doc_quad": [[0, 0], [1, 0], [1, 1], [0, 1]],
                             "text_orientation_estimator": "missing.json"})");
            }),
            "Calling GetTextFileContent in FilePath without file loader");
}

}  // namespace
}  // namespace qz::tplfinder
