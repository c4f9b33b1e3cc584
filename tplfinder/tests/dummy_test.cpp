#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

constexpr char kPassportOnPage[] =
    R"({"set_type": true, "doc_type": "passport", "set_quad": true, "doc_quad": [[0, 0], [1, 0], [1, 1], [0, 1]])";

// One frame of a new session of the dummy finder with these settings.
TplFinderResult RunOnce(const std::string& settings, const Frame& frame, TplFinderResult result = {},
                        const Options& options = {}) {
  const auto finder = MakeFinder("dummy", settings);
  auto session = Spawn(*finder, options);
  Frame given = frame;
  session->ProcessStreamFrame(given, result);
  return result;
}


TEST(DummyFinder, FixedQuadOnAnEmptyResult) {
  const TplFinderResult result = RunOnce(std::string(kPassportOnPage) + "}", LoadFrame("page_1000x700.png"));
  ASSERT_EQ(Names(result), "passport");
  const Template& found = result.variants[0][0];
  EXPECT_EQ(Corners(found.quad.quad), "(0, 0) (1000, 0) (1000, 700) (0, 700)");
  EXPECT_EQ(found.quad.score, 1.0);
  EXPECT_EQ(found.type.score, 1.0);
  EXPECT_EQ(found.type.size.width, 1000);
  EXPECT_EQ(found.type.size.height, 700);
  EXPECT_TRUE(found.confirmed);
}

TEST(DummyFinder, TypeSizeFromSettingsOrFrame) {
  const Frame frame = LoadFrame("page_1000x700.png");
  struct Case {
    const char* extra;
    int width;
    int height;
  } cases[] = {
      {R"(, "width": 1200, "height": 800)", 1200, 800},
      {R"(, "width": 1200, "height": 0)", 1200, 0},
      {R"(, "set_type_size": false)", 0, 0},
      {"", 1000, 700},
  };
  for (const Case& c : cases) {
    const TplFinderResult result = RunOnce(std::string(kPassportOnPage) + c.extra + "}", frame);
    ASSERT_EQ(result.variants.size(), 1u) << c.extra;
    EXPECT_EQ(result.variants[0][0].type.size.width, c.width) << c.extra;
    EXPECT_EQ(result.variants[0][0].type.size.height, c.height) << c.extra;
  }
}

TEST(DummyFinder, PopulateOnlyEditsEveryTemplateAndAddsNone) {
  const Frame frame = LoadFrame("page_1000x700.png");
  const std::string settings = std::string(kPassportOnPage) + R"(, "populate_only": true, "set_confirmed": true,
      "confirmed": false})";
  EXPECT_TRUE(RunOnce(settings, frame).variants.empty());

  TplFinderResult given;
  for (int v = 0; v < 2; ++v) {
    given.variants.push_back({MakeTemplate("x", 0.2, 0.3), MakeTemplate("y"), MakeTemplate("z")});
  }
  given.variants[1][2].attributes["DPI"] = "300";
  const TplFinderResult result = RunOnce(settings, frame, given);
  EXPECT_EQ(Names(result), "passport,passport,passport|passport,passport,passport");
  for (const auto& variant : result.variants) {
    for (const Template& found : variant) {
      EXPECT_EQ(Corners(found.quad.quad), "(0, 0) (1000, 0) (1000, 700) (0, 700)");
      EXPECT_FALSE(found.confirmed);
    }
  }
  EXPECT_EQ(result.variants[1][2].attributes.at("DPI"), "300") << "nothing else changes";
}

TEST(DummyFinder, OrientationTurnsLandscapeFramesUntilTheFirstPortraitFrame) {
  const auto finder = MakeFinder("dummy", std::string(kPassportOnPage) + R"(, "determine_orientation": true})");
  auto session = Spawn(*finder);
  Frame landscape = LoadFrame("page_1000x700.png");
  Frame portrait = LoadFrame("portrait_480x640.png");
  const char* turned = "(0, 700) (0, 0) (1000, 0) (1000, 700)";
  const char* upright = "(0, 0) (1000, 0) (1000, 700) (0, 700)";
  struct Step {
    Frame* frame;
    bool reset_before;
    const char* corners;
  } steps[] = {
      {&landscape, false, turned},
      {&landscape, false, turned},
      {&portrait, false, "(0, 0) (480, 0) (480, 640) (0, 640)"},
      {&landscape, false, upright},
      {&landscape, true, upright},
  };
  for (const Step& step : steps) {
    if (step.reset_before) session->Reset();
    TplFinderResult result;
    session->ProcessStreamFrame(*step.frame, result);
    EXPECT_EQ(Corners(result.variants[0][0].quad.quad), step.corners);
  }
}

TEST(DummyFinder, NormalisationPutsALongSideFirst) {
  const Frame frame = LoadFrame("page_1000x700.png");
  struct Case {
    const char* quad;
    const char* corners;
  } cases[] = {
      {"[[0, 0], [0.1, 0], [0.1, 0.42857142857142855], [0, 0.42857142857142855]]",
       "(100, 0) (100, 300) (0, 300) (0, 0)"},
      {"[[0, 0], [0.3, 0], [0.3, 0.1], [0, 0.1]]", "(0, 0) (300, 0) (300, 70) (0, 70)"},
      {"[[0, 0], [0.1, 0], [0.1, 0.14285714285714285], [0, 0.14285714285714285]]",
       "(0, 0) (100, 0) (100, 100) (0, 100)"},
  };
  for (const Case& c : cases) {
    const std::string settings = std::string(R"({"set_type": false, "set_quad": true, "normalize_doc_quad": true,
        "doc_quad": )") + c.quad +
                                 "}";
    EXPECT_EQ(Corners(RunOnce(settings, frame).variants[0][0].quad.quad), c.corners) << c.quad;
  }
}

// A result whose frame features carry the markup quadrangle.
TplFinderResult WithMarkup(const qz::quad2<std::int32_t>& markup) {
  TplFinderResult result;
  result.frame_features->markup_quad = markup;
  return result;
}

constexpr char kSimulating[] = R"({"set_type": true, "doc_type": "card", "set_quad": false})";

TEST(DummyFinder, SimulatedQuadFromMarkup) {
  const Frame frame = LoadFrame("page_1000x700.png");
  const qz::quad2<std::int32_t> markup{{100, 100}, {500, 100}, {500, 400}, {100, 400}};
  struct Case {
    const char* scale;
    const char* corners;
    int width;
    int height;
  } cases[] = {
      {"1.2x1.5", "(60, 25) (540, 25) (540, 475) (60, 475)", 480, 450},
      {"1.5", "(0, 25) (600, 25) (600, 475) (0, 475)", 600, 450},
      {nullptr, "(100, 100) (500, 100) (500, 400) (100, 400)", 400, 300},
  };
  for (const Case& c : cases) {
    Options options{{"simulateROI", "true"}};
    if (c.scale) options["scaleROI"] = c.scale;
    const TplFinderResult result = RunOnce(kSimulating, frame, WithMarkup(markup), options);
    ASSERT_EQ(Names(result), "card");
    EXPECT_EQ(Corners(result.variants[0][0].quad.quad), c.corners) << (c.scale ? c.scale : "no scale");
    EXPECT_EQ(result.variants[0][0].quad.score, 1.0);
    EXPECT_EQ(result.variants[0][0].type.size.width, c.width);
    EXPECT_EQ(result.variants[0][0].type.size.height, c.height);
  }
}

TEST(DummyFinder, SimulationNeedsAMarkupQuad) {
  const Frame frame = LoadFrame("page_1000x700.png");
  TplFinderResult given;
  given.variants.push_back({MakeTemplate("kept")});
  const auto finder = MakeFinder("dummy", kSimulating);
  auto session = Spawn(*finder, {{"simulateROI", "true"}});
  Frame f = frame;
  EXPECT_EQ(ErrorOf([&] { session->ProcessStreamFrame(f, given); }),
            "There is not markup document quad when simulate_roi is on.");
  EXPECT_EQ(Names(given), "kept");
}

// The markup corners of a 400 x 300 rectangle centred at (300, 250) turned
// by degrees, rounded to pixels.
qz::quad2<std::int32_t> TiltedMarkup(double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double corners[4][2] = {{-200, -150}, {200, -150}, {200, 150}, {-200, 150}};
  std::int32_t xy[4][2];
  for (int i = 0; i < 4; ++i) {
    xy[i][0] = static_cast<std::int32_t>(std::lround(300 + std::cos(a) * corners[i][0] - std::sin(a) * corners[i][1]));
    xy[i][1] = static_cast<std::int32_t>(std::lround(250 + std::sin(a) * corners[i][0] + std::cos(a) * corners[i][1]));
  }
  return {{xy[0][0], xy[0][1]}, {xy[1][0], xy[1][1]}, {xy[2][0], xy[2][1]}, {xy[3][0], xy[3][1]}};
}

TEST(DummyFinder, TiltedMarkupIsStraightenedOnlyAboveFourDegrees) {
  const Frame frame = LoadFrame("page_1000x700.png");
  const Options options{{"simulateROI", "true"}, {"scaleROI", "1.1x1.2"}};

  // 3 degrees: the bounding box of the markup corners, enlarged, upright.
  const auto slight = TiltedMarkup(3.0);
  const TplFinderResult upright = RunOnce(kSimulating, frame, WithMarkup(slight), options);
  const int xmin = std::min({slight.a.x, slight.b.x, slight.c.x, slight.d.x});
  const int xmax = std::max({slight.a.x, slight.b.x, slight.c.x, slight.d.x});
  const int ymin = std::min({slight.a.y, slight.b.y, slight.c.y, slight.d.y});
  const int ymax = std::max({slight.a.y, slight.b.y, slight.c.y, slight.d.y});
  const int w = static_cast<int>((xmax - xmin) * 1.1f);
  const int h = static_cast<int>((ymax - ymin) * 1.2f);
  const MinQuad2d& q = upright.variants[0][0].quad.quad;
  EXPECT_EQ(q.a.x, xmin - (w - (xmax - xmin)) / 2);
  EXPECT_EQ(q.a.y, ymin - (h - (ymax - ymin)) / 2);
  EXPECT_EQ(q.c.x - q.a.x, w);
  EXPECT_EQ(q.c.y - q.a.y, h);
  EXPECT_EQ(q.b.y, q.a.y);

  // 5 degrees: straightened (about 400 x 300), enlarged and turned back, so
  // the result is a w x h rectangle whose top side keeps the markup's tilt.
  const TplFinderResult turned = RunOnce(kSimulating, frame, WithMarkup(TiltedMarkup(5.0)), options);
  const Template& found = turned.variants[0][0];
  const MinQuad2d& r = found.quad.quad;
  EXPECT_NEAR(found.type.size.width, 440, 3);
  EXPECT_NEAR(found.type.size.height, 360, 3);
  EXPECT_NEAR(std::hypot(r.b.x - r.a.x, r.b.y - r.a.y), found.type.size.width, 1e-9);
  EXPECT_NEAR(std::hypot(r.d.x - r.a.x, r.d.y - r.a.y), found.type.size.height, 1e-9);
  EXPECT_NEAR(std::atan2(r.b.y - r.a.y, r.b.x - r.a.x) * 180 / M_PI, 5.0, 0.3);
  EXPECT_NEAR((r.a.x + r.c.x) / 2, 300, 2);
  EXPECT_NEAR((r.a.y + r.c.y) / 2, 250, 2);
}

TEST(DummyFinder, ScaleRoiOutsideSaneFactorsIsRefused) {
  const auto finder = MakeFinder("dummy", kSimulating);
  for (const char* scale : {"nan", "inf", "1e30", "0", "-1.5", "abc", "1.2x101", "2xnan"}) {
    EXPECT_EQ(ErrorOf([&] {
                Spawn(*finder, {{"simulateROI", "true"}, {"scaleROI", scale}});
              }),
              std::string("Invalid \"scaleROI\" value \"") + scale +
                  "\": both factors must be finite, above 0 and at most 100")
        << scale;
  }
  // Without simulation the factors are never used.
  EXPECT_NO_THROW(Spawn(*finder, {{"simulateROI", "false"}, {"scaleROI", "nan"}}));
}

TEST(DummyFinder, QuadFromFrameFeatures) {
  const Frame frame = LoadFrame("page_1000x700.png");
  const std::string settings = R"({"set_type": false, "set_quad": true, "doc_quad": "from_features"})";

  TplFinderResult given;
  given.variants.push_back({MakeTemplate("kept", 0.3)});
  const TplFinderResult unchanged = RunOnce(settings, frame, given);
  EXPECT_EQ(Names(unchanged), "kept");
  EXPECT_EQ(unchanged.variants[0][0].quad.score, 0.3);

  TplFinderResult proposed;
  qz::refinder::ResultVariant candidate;
  candidate.quad = {{1.5f, 2.0f}, {10.0f, 2.0f}, {10.0f, 8.0f}, {1.5f, 8.0f}};
  candidate.score = 0.75f;
  proposed.frame_features->quad_candidates = {candidate, qz::refinder::ResultVariant{}};
  const TplFinderResult result = RunOnce(settings, frame, proposed);
  ASSERT_EQ(result.variants.size(), 1u);
  EXPECT_EQ(Corners(result.variants[0][0].quad.quad), "(1.5, 2) (10, 2) (10, 8) (1.5, 8)");
  EXPECT_EQ(result.variants[0][0].quad.score, 0.75);
}

TEST(DummyFinder, SettingsErrorsAreTheNodeErrors) {
  EXPECT_EQ(ErrorOf([] { MakeFinder("dummy", R"({"set_quad": false})"); }),
            "[config][settings]: no such child: set_type");
  EXPECT_EQ(ErrorOf([] { MakeFinder("dummy", R"({"set_type": true, "set_quad": false})"); }),
            "[config][settings]: no such child: doc_type");
  EXPECT_EQ(ErrorOf([] { MakeFinder("dummy", R"({"set_type": false, "set_quad": true, "doc_quad": "nowhere"})"); }),
            "[config][settings][doc_quad]: Node::Length(): scalar nodes have no length");
}

}  // namespace
}  // namespace qz::tplfinder
