// The preprocessing chain and its steps: morphology and arithmetic against
// OpenCV, the angle detector on rendered text, the chain's own rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/image_utils.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "text/image_preprocessing.h"
#include "text/mixangler.h"
#include "text/preproc/classical_steps.h"
#include "text/text_components.h"

namespace qz::text {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::unique_ptr<ImagePreprocessing> Chain(const std::string& config) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(config, "chain");
  return std::make_unique<ImagePreprocessing>(qz::yajl::Node(document), qz::arch::FilePath());
}

cv::Mat View(const PixImg& image) {
  return cv::Mat(image.height, image.width, CV_8UC(image.channels), image.p_zero_line,
                 static_cast<std::size_t>(image.stride));
}

void Random(piximg::ImageGuard& image, int width, int height, int channels, unsigned seed) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, channels, TYP_UINT8), 0);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x) piximg::GetLine(*image, y)[x] = static_cast<std::uint8_t>(random());
}

void Uniform(piximg::ImageGuard& image, int width, int height, int channels, std::uint8_t value) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, channels, TYP_UINT8), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x) piximg::GetLine(*image, y)[x] = value;
}

// Runs the chain into a fresh one-channel destination.
int RunChain(const ImagePreprocessing& chain, const PixImg& src, piximg::ImageGuard& dst, ImagePreprocessingData& data) {
  EXPECT_EQ(piximg::CloneDimensionedPrototype(*dst, src, 1), 0);
  return chain.Process(*dst, src, data, "zone");
}

bool Same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

TEST(ImagePreprocessing, MorphologyAndArithmeticMatchOpenCv) {
  struct Case {
    const char* type;
    int wx, wy;
  };
  const Case cases[] = {{"morphology_open", 1, 1},  {"morphology_open", 4, 0},   {"morphology_close", 2, 3},
                        {"morphology_close", 0, 5}, {"background_closing", 3, 2}, {"invert", 0, 0}};
  for (const Case& c : cases) {
    const std::string type = c.type;
    const std::string prefix = type == "background_closing" ? "background_closing" : type;
    const auto chain = Chain(R"({"processing_steps": [{"type": ")" + type + R"(", "settings": {")" + prefix +
                             R"(_wx": )" + std::to_string(c.wx) + R"(, ")" + prefix + R"(_wy": )" +
                             std::to_string(c.wy) + "}}]}");
    ASSERT_EQ(chain->GetSteps().size(), 1u);
    EXPECT_EQ(chain->GetSteps()[0]->GetName(), type);
    for (const auto& [width, height] : {std::pair{53, 31}, std::pair{7, 90}, std::pair{1, 1}}) {
      piximg::ImageGuard src, dst;
      Random(src, width, height, 1, static_cast<unsigned>(width * 131 + c.wx * 7 + c.wy));
      ImagePreprocessingData data;
      ASSERT_EQ(RunChain(*chain, *src, dst, data), 0) << type;
      const cv::Mat input = View(*src);
      const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * c.wx + 1, 2 * c.wy + 1));
      cv::Mat expected;
      if (type == "morphology_open") {
        cv::morphologyEx(input, expected, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
      } else if (type == "morphology_close") {
        cv::morphologyEx(input, expected, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
      } else if (type == "background_closing") {
        cv::Mat closed;
        cv::morphologyEx(input, closed, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::Mat background = 255 - closed;
        cv::add(input, background, expected);
      } else {
        cv::bitwise_not(input, expected);
      }
      EXPECT_TRUE(Same(View(*dst), expected)) << type << " " << c.wx << "," << c.wy << " on " << width << "x" << height;
    }
  }
}

TEST(ImagePreprocessing, AngleDetectorTurnsASkewedZoneUpright) {
  piximg::ImageGuard zone;
  const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/angle/zone_rot6.png";
  ASSERT_EQ(qz::utils::LoadImage(*zone, path.c_str()), 0);
  for (const char* config :
       {R"({"processing_steps": [{"type": "angle_detection",
            "settings": {"deskewer_engine": {"mclass": "DeskewerEngine", "type": "common"}}}]})",
        R"({"settings": {"use_angle_detector": true}, "processing_steps": []})"}) {
    const auto chain = Chain(config);
    ASSERT_EQ(chain->GetSteps().size(), 1u);
    EXPECT_TRUE(chain->UsesAngleDetector());
    piximg::ImageGuard upright;
    ImagePreprocessingData data;
    ASSERT_EQ(RunChain(*chain, *zone, upright, data), 0);
    EXPECT_NEAR(data.angle * 180.0 / 3.14159265358979, 6.0, 0.3) << config;
    mixangler::AnglerResult left;
    ASSERT_EQ(mixangler::DetectSkewAngle(left, *upright), 0);
    EXPECT_NEAR(std::atan(left.skew) * 180.0 / 3.14159265358979, 0.0, 0.3) << config;
    EXPECT_GT(data.threshold, 50);
    EXPECT_LT(data.threshold, 230);
  }
  // Without an engine nothing turns, and the angle reads 0.
  const auto none = Chain(R"({"processing_steps": [{"type": "angle_detection", "settings": {}}]})");
  piximg::ImageGuard same;
  ImagePreprocessingData data{3.0f, 0};
  ASSERT_EQ(RunChain(*none, *zone, same, data), 0);
  EXPECT_EQ(data.angle, 0.0f);
  EXPECT_TRUE(Same(View(*same), View(*zone)));
}

TEST(ImagePreprocessing, ChainRules) {
  piximg::ImageGuard colour;
  Random(colour, 40, 30, 3, 5u);
  const cv::Mat input = View(*colour);
  std::vector<cv::Mat> planes;
  cv::split(input, planes);
  // The empty chain: channel mean (rounded, halves up) or the chosen channel,
  // angle 0, Otsu threshold.
  const auto mean = Chain(R"({"processing_steps": []})");
  const auto second = Chain(R"({"settings": {"use_rgb_channel": 1}, "processing_steps": []})");
  const auto outside = Chain(R"({"settings": {"use_rgb_channel": 3}, "processing_steps": []})");
  piximg::ImageGuard a, b, c;
  ImagePreprocessingData da{0.7f, 0}, db, dc;
  ASSERT_EQ(RunChain(*mean, *colour, a, da), 0);
  ASSERT_EQ(RunChain(*second, *colour, b, db), 0);
  ASSERT_EQ(RunChain(*outside, *colour, c, dc), 0);
  EXPECT_EQ(da.angle, 0.0f);
  EXPECT_TRUE(Same(View(*b), planes[1]));
  EXPECT_TRUE(Same(View(*a), View(*c)));
  const std::uint8_t* s = piximg::GetLine(*colour, 4) + 3 * 7;
  EXPECT_EQ(piximg::GetLine(*a, 4)[7], (s[0] + s[1] + s[2] + 1) / 3);

  // threshold_additional scales the Otsu level; the result stays in [0, 255].
  const auto plus = Chain(R"({"settings": {"threshold_additional": 0.1}, "processing_steps": []})");
  const auto minus = Chain(R"({"settings": {"threshold_additional": -0.5}, "processing_steps": []})");
  const auto big = Chain(R"({"settings": {"threshold_additional": 50}, "processing_steps": []})");
  piximg::ImageGuard p, m, g;
  ImagePreprocessingData dp, dm, dg;
  ASSERT_EQ(RunChain(*plus, *colour, p, dp), 0);
  ASSERT_EQ(RunChain(*minus, *colour, m, dm), 0);
  ASSERT_EQ(RunChain(*big, *colour, g, dg), 0);
  EXPECT_EQ(dp.threshold, static_cast<int>(static_cast<float>(da.threshold) * 1.1f));
  EXPECT_EQ(dm.threshold, static_cast<int>(static_cast<float>(da.threshold) * 0.5f));
  EXPECT_EQ(dg.threshold, 255);
  EXPECT_EQ(ErrorOf([] { Chain(R"({"settings": {"threshold_additional": -2}, "processing_steps": []})"); }),
            "ImagePreprocessing: \"threshold_additional\" is out of range");

  // Unknown types are skipped; the steps after them are still made.
  const auto skipping = Chain(R"({"processing_steps": [{"type": "sharpen"}, {"type": "invert"}]})");
  ASSERT_EQ(skipping->GetSteps().size(), 1u);
  EXPECT_EQ(skipping->GetSteps()[0]->GetName(), "invert");

  // A failing step ends the run: the destination and threshold keep their values.
  const auto quantile = Chain(R"({"processing_steps": [{"type": "invert"}, {"type": "background_quantile", "settings": {}}]})");
  piximg::ImageGuard kept;
  ASSERT_EQ(piximg::CloneDimensionedPrototype(*kept, *colour, 1), 0);
  const std::uint8_t seven = 7;
  ASSERT_EQ(piximg::Fill<std::uint8_t>(*kept, &seven), 0);
  ImagePreprocessingData dq{0.0f, 42};
  EXPECT_EQ(quantile->Process(*kept, *colour, dq, ""), -1);
  EXPECT_EQ(dq.threshold, 42);
  EXPECT_EQ(cv::countNonZero(View(*kept) != 7), 0);

  const auto cardreader = Chain(R"({"processing_steps": [{"type": "cardreader_processing", "settings": {"sym_w": 5}}]})");
  piximg::ImageGuard narrow, out;
  Random(narrow, 11, 30, 1, 9u);
  ImagePreprocessingData dn;
  EXPECT_EQ(RunChain(*cardreader, *narrow, out, dn), -4);

  // Wrong destinations fail the final copy after the steps ran.
  piximg::ImageGuard wrong;
  ASSERT_EQ(piximg::SetupPrototype(*wrong, 39, 30, 1, TYP_UINT8), 0);
  EXPECT_EQ(mean->Process(*wrong, *colour, dn, ""), -1);

  EXPECT_EQ(ErrorOf([&] { mean->Process(*wrong, PixImg{}, dn, ""); }), "ImagePreprocessing: src_image is invalid");
  EXPECT_FALSE(ErrorOf([] { Chain(R"({"settings": {}})"); }).empty());
  EXPECT_FALSE(ErrorOf([] { Chain(R"({"processing_steps": [{"type": "morphology_open"}]})"); }).empty());
  EXPECT_FALSE(ErrorOf([] { Chain(R"({"processing_steps": [{"type": "line_eraser", "settings": {"vlines_length": 3}}]})"); }).empty());
}

TEST(ClassicalSteps, HistogramSteps) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint8_t>> pixels;  // count, value; the rest of 100 pixels 100
    std::unique_ptr<ProcessingStep> step;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> map;  // value in -> value out
  };
  const qz::yajl::Document white("{\"white_quantile\": 0.5}", "s"), black("{\"black_quantile\": 0.3}", "s");
  std::vector<Case> cases;
  cases.push_back({"blink: 15 bright pixels exceed the limit at their own bin", {{15, 250}},
                   std::make_unique<BlinkRemoving>(0.1f), {{250, 250}, {100, 100}}});
  cases.push_back({"blink: clipped to the bin where the sum passes 10", {{5, 250}, {10, 240}},
                   std::make_unique<BlinkRemoving>(0.1f), {{250, 240}, {240, 240}, {100, 100}}});
  cases.push_back({"blink: no level copies the source", {{1, 250}},
                   std::make_unique<BlinkRemoving>(2.0f), {{250, 250}, {100, 100}}});
  cases.push_back({"white quantile 0.5", {{60, 255}},
                   std::make_unique<BackgroundQuantile>(qz::yajl::Node(white), qz::arch::FilePath()), {{255, 255}, {100, 255}}});
  cases.push_back({"black quantile 0.3", {{60, 255}},
                   std::make_unique<BackgroundQuantile>(qz::yajl::Node(black), qz::arch::FilePath()), {{255, 100}, {100, 100}}});
  cases.push_back({"saturation stretches 50..150", {{10, 50}, {10, 150}},
                   std::make_unique<Saturation>(), {{50, 0}, {150, 255}, {100, 128}}});
  cases.push_back({"saturation of a flat image copies it", {}, std::make_unique<Saturation>(), {{100, 100}}});
  cases.push_back({"invert", {{10, 30}, {10, 0}}, std::make_unique<Invert>(), {{30, 225}, {0, 255}, {100, 155}}});
  for (const Case& c : cases) {
    piximg::ImageGuard src, dst;
    Uniform(src, 10, 10, 1, 100);
    int at = 0;
    for (const auto& [count, value] : c.pixels)
      for (int i = 0; i < count; ++i, ++at) piximg::GetLine(*src, at / 10)[at % 10] = value;
    ASSERT_EQ(piximg::ClonePrototype(*dst, *src), 0);
    ImagePreprocessingData data;
    ASSERT_EQ(c.step->Process(*dst, *src, data), 0) << c.what;
    for (const auto& [in, out] : c.map) {
      for (int i = 0; i < 100; ++i) {
        if (piximg::GetLine(*src, i / 10)[i % 10] != in) continue;
        EXPECT_EQ(piximg::GetLine(*dst, i / 10)[i % 10], out) << c.what << ": " << int(in);
        break;
      }
    }
  }
}

TEST(ClassicalSteps, LineEraserKeepsLettersAndErasesRules) {
  piximg::ImageGuard page, out;
  Uniform(page, 80, 80, 1, 255);
  for (int y = 10; y < 70; ++y) piximg::GetLine(*page, y)[5] = 0;  // a rule 60 pixels tall
  for (int y = 30; y < 42; ++y)
    for (int x = 40; x < 50; ++x) piximg::GetLine(*page, y)[x] = 20;  // a letter 12 x 10
  ASSERT_EQ(piximg::ClonePrototype(*out, *page), 0);
  ImagePreprocessingData data;
  ASSERT_EQ(LineEraser(20, 20).Process(*out, *page, data), 0);
  for (int y = 10; y < 70; ++y) EXPECT_EQ(piximg::GetLine(*out, y)[5], 255);
  for (int y = 30; y < 42; ++y)
    for (int x = 40; x < 50; ++x) EXPECT_EQ(piximg::GetLine(*out, y)[x], 20);
  EXPECT_EQ(ErrorOf([&] { LineEraser(1, 1).Process(*out, PixImg{}, data); }), "ImagePreprocessing: src_image is invalid");

  // Background closing with a window wider than the letters: a 200 background
  // becomes 255 and the letter is raised by 55.
  piximg::ImageGuard grey, flat;
  Uniform(grey, 60, 40, 1, 200);
  for (int y = 15; y < 20; ++y)
    for (int x = 20; x < 24; ++x) piximg::GetLine(*grey, y)[x] = 40;
  ASSERT_EQ(piximg::ClonePrototype(*flat, *grey), 0);
  ASSERT_EQ(BackgroundClosing(5, 5).Process(*flat, *grey, data), 0);
  EXPECT_EQ(piximg::GetLine(*flat, 2)[2], 255);
  EXPECT_EQ(piximg::GetLine(*flat, 16)[21], 95);
}

}  // namespace
}  // namespace qz::text
