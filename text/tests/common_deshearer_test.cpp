// The deshearer engine "common": settings, the slant of rendered text, the
// shear warp against OpenCV and the background fillers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/image_utils.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "piximg/record.h"
#include "text/deshear/background_filler.h"
#include "text/deshear/common_deshearer_engine.h"
#include "text/deshearer_engine.h"
#include "text/text_components.h"

namespace qz::ocr {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::unique_ptr<DeshearerEngine> MakeCommon(const std::string& settings) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(
      R"({"mclass": "DeshearerEngine", "type": "common", "settings": )" + settings + "}", "config");
  return DeshearerEngine::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

// Neighbours differ by at most about 20, so the two libraries' 1/32-pixel
// position steps stay within one grey level of each other.
void Smooth(piximg::ImageGuard& image, int width, int height, int channels) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, channels, TYP_UINT8), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        piximg::GetLine(*image, y)[x * channels + c] =
            static_cast<std::uint8_t>(128.0 + 100.0 * std::sin(x / 5.0 + c) * std::cos(y / 4.0));
}

void Random(piximg::ImageGuard& image, int width, int height, int channels, unsigned seed) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, channels, TYP_UINT8), 0);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * channels; ++x) piximg::GetLine(*image, y)[x] = static_cast<std::uint8_t>(random());
}

cv::Mat View(const PixImg& image) {
  return cv::Mat(image.height, image.width, CV_8UC(image.channels), image.p_zero_line,
                 static_cast<std::size_t>(image.stride));
}

TEST(CommonDeshearer, Settings) {
  const auto defaults = MakeCommon("{}");
  EXPECT_EQ(defaults->GetName(), "common");
  const auto& engine = dynamic_cast<const CommonDeshearerEngine&>(*defaults);
  EXPECT_TRUE(engine.GetSettings().apply_scale);
  EXPECT_EQ(engine.GetSettings().cropping_x, 0.0f);
  EXPECT_EQ(engine.GetSettings().cropping_y, 0.0f);
  EXPECT_EQ(engine.GetSettings().presmoothing_sigma_x, 1.5f);
  EXPECT_EQ(engine.GetFillingMethod(), kFillOnes);
  const auto set = MakeCommon(R"({"apply_scale": false, "cropping_y": 0.25, "filler": "mean",
                                  "vertical_profile_weight": 0.9})");
  const auto& s = dynamic_cast<const CommonDeshearerEngine&>(*set);
  EXPECT_FALSE(s.GetSettings().apply_scale);
  EXPECT_EQ(s.GetSettings().cropping_y, 0.25f);
  EXPECT_EQ(s.GetSettings().vertical_profile_weight, 0.5f);  // not offered
  EXPECT_EQ(s.GetFillingMethod(), kFillMean);
  EXPECT_EQ(dynamic_cast<const CommonDeshearerEngine&>(*MakeCommon(R"({"filler": "zeros"})")).GetFillingMethod(),
            kFillZeros);
  EXPECT_EQ(ErrorOf([] { MakeCommon(R"({"filler": "white"})"); }),
            "Unexpected filling method for the deshearer engine");
  EXPECT_EQ(ErrorOf([] { MakeCommon(R"({"cropping_x": 0.6})"); }), "DeshearerEngine: \"cropping_x\" is out of range");
}

TEST(CommonDeshearer, MeasuresAndUndoesTheSlantOfRenderedText) {
  const auto engine = MakeCommon("{}");
  for (const auto& [file, slant] : {std::pair{"line_shear-0.3.png", -0.3f}, std::pair{"line_shear-0.15.png", -0.15f}}) {
    piximg::ImageGuard image;
    const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/angle/" + file;
    ASSERT_EQ(qz::utils::LoadImage(*image, path.c_str()), 0);
    const DeshearerResult result = engine->Process(*image, false);
    EXPECT_EQ(result.confidence, 1.0f);
    // Halved, the 0..45 range of these 77-row lines has a row every 2 / 76.
    EXPECT_NEAR(result.shear, slant, 0.08f) << file;
    piximg::ImageGuard upright;
    ASSERT_EQ(engine->Normalize(*upright, *image, result), 0);
    EXPECT_EQ(upright->width, image->width);
    EXPECT_GT(engine->Process(*upright, false).shear, -0.08f) << file;
  }
}

TEST(CommonDeshearer, NormalizeMatchesOpenCvWarpAffine) {
  for (const float shear : {0.0f, 0.2f, -0.35f, 0.8f}) {
    for (const int channels : {1, 3}) {
      for (const bool noise : {false, true}) {
        piximg::ImageGuard image;
        if (noise)
          Random(image, 97, 41, channels, 7u + static_cast<unsigned>(channels));
        else
          Smooth(image, 97, 41, channels);
        const auto engine = MakeCommon(R"({"filler": "zeros"})");
        piximg::ImageGuard ours;
        ASSERT_EQ(engine->Normalize(*ours, *image, {shear, 1.0f}), 0);
        const int h = image->height;
        // source x = x + shear (y + 0.5 - H / 2), y unchanged.
        const cv::Mat matrix = (cv::Mat_<double>(2, 3) << 1.0, shear, shear * (0.5 - h / 2.0), 0.0, 1.0, 0.0);
        cv::Mat reference;
        cv::warpAffine(View(*image), reference, matrix, cv::Size(image->width, h), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
        const cv::Mat mine = View(*ours);
        int compared = 0, worst = 0;
        // The warp treats the last row and column as outside (a bilinear sample
        // needs its right and lower neighbours), as the shear of 0 shows.
        for (int y = 0; y + 1 < h; ++y) {
          const double offset = shear * (y + 0.5 - h / 2.0);
          for (int x = 0; x < image->width; ++x) {
            const double sx = x + offset;
            if (sx < 1.0 || sx > image->width - 2.0) continue;  // border pixels follow each library's own rule
            for (int c = 0; c < channels; ++c) {
              const int d = std::abs(int(mine.ptr<std::uint8_t>(y)[x * channels + c]) -
                                     int(reference.ptr<std::uint8_t>(y)[x * channels + c]));
              worst = std::max(worst, d);
              ++compared;
            }
          }
        }
        EXPECT_GT(compared, 0);
        // On noise a neighbour may differ by 255: one 1/32 step is then 8 levels.
        EXPECT_LE(worst, noise ? 8 : 1) << "shear " << shear << " channels " << channels << " noise " << noise;
      }
    }
  }
}

TEST(CommonDeshearer, FillersAndRefusals) {
  const auto white = MakeCommon("{}");
  const auto black = MakeCommon(R"({"filler": "zeros"})");
  piximg::ImageGuard colour;
  Random(colour, 40, 30, 3, 3u);
  // Three channels: the estimate wants one, so {0, 0}.
  const DeshearerResult none = white->Process(*colour, false);
  EXPECT_EQ(none.shear, 0.0f);
  EXPECT_EQ(none.confidence, 0.0f);
  for (const auto& [engine, corner] : {std::pair{white.get(), 255}, std::pair{black.get(), 0}}) {
    piximg::ImageGuard out;
    ASSERT_EQ(engine->Normalize(*out, *colour, {0.5f, 1.0f}), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(piximg::GetLine(*out, 0)[c], corner);
  }
  piximg::ImageGuard four, wide, none_out;
  ASSERT_EQ(piximg::SetupPrototype(*four, 8, 8, 4, TYP_UINT8), 0);
  ASSERT_EQ(piximg::SetupPrototype(*wide, 8, 8, 1, TYP_UINT16), 0);
  EXPECT_EQ(white->Normalize(*none_out, *four, {}), -1);
  EXPECT_EQ(white->Normalize(*none_out, *wide, {}), -1);
  EXPECT_EQ(piximg::AssureImageIsNotAllocated(*none_out), 0);

  const BackgroundFillerBuilder builder;
  piximg::ImageGuard grey;
  ASSERT_EQ(piximg::SetupPrototype(*grey, 9, 5, 1, TYP_UINT8), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) piximg::GetLine(*grey, y)[x] = 100;
  EXPECT_EQ(builder.mean(*grey), BackgroundFillerBuilder::Filler{100});
  piximg::ImageGuard rgb;
  ASSERT_EQ(piximg::SetupPrototype(*rgb, 2, 1, 3, TYP_UINT8), 0);
  const std::uint8_t pixels[] = {10, 0, 255, 13, 1, 254};
  for (int i = 0; i < 6; ++i) piximg::GetLine(*rgb, 0)[i] = pixels[i];
  EXPECT_EQ(builder.mean(*rgb), (BackgroundFillerBuilder::Filler{11, 0, 254}));
  EXPECT_EQ(builder.Build(*rgb, kFillOnes), (BackgroundFillerBuilder::Filler{255, 255, 255}));
  EXPECT_EQ(builder.Build(*rgb, kFillZeros), (BackgroundFillerBuilder::Filler{0, 0, 0}));
  EXPECT_EQ(ErrorOf([&] { builder.mean(PixImg{}); }), "source line was not allocated!");
}

}  // namespace
}  // namespace qz::ocr
