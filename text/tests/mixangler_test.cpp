// Skew and slant estimation on rendered text (tests/data/angle, made by
// make_fixtures.sh with ImageMagick), the profile steps and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/image_utils.h"
#include "common/testing/thrown.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"
#include "text/angle/internal/row_criterion.h"
#include "text/mixangler.h"

namespace mixangler {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Degrees(float tangent) { return std::atan(static_cast<double>(tangent)) * 180.0 / kPi; }

void Load(piximg::ImageGuard& image, const std::string& name) {
  const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/angle/" + name;
  ASSERT_EQ(qz::utils::LoadImage(*image, path.c_str()), 0) << path;
  ASSERT_EQ(image->channels, 1) << path;
}

void Fill(piximg::ImageGuard& image, int width, int height, int channels, int type, std::uint8_t value) {
  ASSERT_EQ(piximg::SetupPrototype(*image, width, height, channels, type), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = piximg::GetLine(*image, y);
    for (int x = 0; x < width * channels * (type == TYP_UINT16 ? 2 : 1); ++x) row[x] = value;
  }
}

TEST(DetectSkewAngle, RenderedTextTurnedByKnownAngles) {
  struct Case {
    const char* file;
    double degrees;  // clockwise
  };
  const Case cases[] = {
      {"line_rot-8.png", -8.0}, {"line_rot-3.png", -3.0}, {"line_rot0.png", 0.0},  {"line_rot2.5.png", 2.5},
      {"line_rot8.png", 8.0},   {"zone_rot-5.png", -5.0}, {"zone_rot1.5.png", 1.5}, {"zone_rot6.png", 6.0},
      {"page_rot-4.png", -4.0}, {"page_rot3.png", 3.0},
  };
  // The 315..45 profile is mixed in row by row after resampling, which only
  // lines up with the 45..135 rows on unhalved images: the halved check
  // measures the 45..135 profile alone.
  AnglerSettings halved;
  halved.apply_scale = true;
  halved.vertical_profile_weight = 1.0f;
  for (const Case& c : cases) {
    piximg::ImageGuard image;
    Load(image, c.file);
    AnglerResult result;
    ASSERT_EQ(DetectSkewAngle(result, *image), 0) << c.file;
    EXPECT_NEAR(Degrees(result.skew), c.degrees, 0.2) << c.file;
    EXPECT_EQ(result.confidence, 1.0f);
    // Halving the width doubles the measured slope, which is then halved back.
    ASSERT_EQ(DetectSkewAngle(result, *image, halved), 0) << c.file;
    EXPECT_NEAR(Degrees(result.skew), c.degrees, 0.35) << c.file << " halved";
  }
}

TEST(DetectSlantAngle, RenderedTextShearedByKnownAmounts) {
  struct Case {
    const char* file;
    float slant;  // dx/dy
  };
  const Case cases[] = {{"line_shear0.png", 0.0f}, {"line_shear-0.15.png", -0.15f}, {"line_shear-0.3.png", -0.3f}};
  for (const Case& c : cases) {
    piximg::ImageGuard image;
    Load(image, c.file);
    AnglerResult result;
    ASSERT_EQ(DetectSlantAngle(result, *image, AnglerSettings()), 0) << c.file;
    // One Hough row of the 0..45 range is atan(1 / (H - 1)), about a degree
    // on these lines: the answer is within two rows.
    EXPECT_NEAR(Degrees(result.skew), Degrees(c.slant), 2.0) << c.file << " " << result.skew;
    EXPECT_LE(result.skew, 0.0f);
  }
}

TEST(DetectSkewAngle, RefusalsAndDegenerateImages) {
  AnglerResult result{7.0f, 7.0f};
  piximg::ImageGuard colour;
  Fill(colour, 40, 20, 3, TYP_UINT8, 200);
  EXPECT_EQ(DetectSkewAngle(result, *colour), -1);
  EXPECT_EQ(DetectSlantAngle(result, *colour, AnglerSettings()), -1);
  EXPECT_EQ(result.skew, 7.0f);
  EXPECT_EQ(result.confidence, 7.0f);

  piximg::ImageGuard wide;
  Fill(wide, 40, 20, 1, TYP_UINT16, 3);
  const std::string error = qz::common::testing::ThrownText<std::exception>([&] { DetectSkewAngle(result, *wide); });
  EXPECT_NE(error.find("Call of [piximg::Copy<uint8_t>(*result, *scaled)]"), std::string::npos) << error;

  AnglerSettings half_crop;
  half_crop.cropping_x = 0.5f;
  piximg::ImageGuard grey;
  Fill(grey, 40, 20, 1, TYP_UINT8, 90);
  EXPECT_NE(qz::common::testing::ThrownText<std::exception>([&] { DetectSkewAngle(result, *grey, half_crop); })
                .find("piximg::GetRegion"),
            std::string::npos);

  // A uniform image has no edges: {0, 1}.
  ASSERT_EQ(DetectSkewAngle(result, *grey), 0);
  EXPECT_EQ(result.skew, 0.0f);
  EXPECT_EQ(result.confidence, 1.0f);

  // Tiny images give finite answers.
  const int sizes[][2] = {{1, 9}, {9, 1}, {2, 2}, {1, 1}, {3, 2}};
  for (const auto& size : sizes) {
    piximg::ImageGuard tiny;
    ASSERT_EQ(piximg::SetupPrototype(*tiny, size[0], size[1], 1, TYP_UINT8), 0);
    for (int y = 0; y < size[1]; ++y)
      for (int x = 0; x < size[0]; ++x) piximg::GetLine(*tiny, y)[x] = static_cast<std::uint8_t>((x * 97 + y * 31) % 256);
    for (const bool crop : {true, false}) {
      AnglerSettings settings;
      if (!crop) settings.cropping_x = settings.cropping_y = 0.0f;
      AnglerResult skew{}, slant{};
      ASSERT_EQ(DetectSkewAngle(skew, *tiny, settings), 0) << size[0] << "x" << size[1];
      ASSERT_EQ(DetectSlantAngle(slant, *tiny, settings), 0) << size[0] << "x" << size[1];
      EXPECT_TRUE(std::isfinite(skew.skew) && std::isfinite(slant.skew)) << size[0] << "x" << size[1];
    }
  }
}

TEST(DetectSkewAngle, SearchThresholdAndWeights) {
  piximg::ImageGuard image;
  Load(image, "line_rot2.5.png");
  AnglerResult reference, result;
  ASSERT_EQ(DetectSkewAngle(reference, *image), 0);
  AnglerSettings settings;
  // Weights 0 and 1 both leave the 45..135 profile alone.
  settings.vertical_profile_weight = 0.0f;
  ASSERT_EQ(DetectSkewAngle(result, *image, settings), 0);
  AnglerResult one;
  settings.vertical_profile_weight = 1.0f;
  ASSERT_EQ(DetectSkewAngle(one, *image, settings), 0);
  EXPECT_EQ(result.skew, one.skew);
  // A threshold that leaves at most one row picks row 0, the steepest slope.
  settings.max_angle_threshold = 0.0f;
  ASSERT_EQ(DetectSkewAngle(result, *image, settings), 0);
  EXPECT_EQ(result.skew, -1.0f);
  settings.apply_scale = true;
  ASSERT_EQ(DetectSkewAngle(result, *image, settings), 0);
  EXPECT_EQ(result.skew, -0.5f);
  // Half the profile only holds the negative slopes; out-of-range thresholds
  // stay inside the profile.
  settings = AnglerSettings();
  settings.max_angle_threshold = 0.5f;
  ASSERT_EQ(DetectSkewAngle(result, *image, settings), 0);
  EXPECT_LT(result.skew, 0.0f);
  for (const float threshold : {-3.0f, 7.0f, std::nanf("")}) {
    settings.max_angle_threshold = threshold;
    ASSERT_EQ(DetectSkewAngle(result, *image, settings), 0);
    EXPECT_TRUE(std::isfinite(result.skew));
  }
  settings.max_angle_threshold = 7.0f;
  ASSERT_EQ(DetectSkewAngle(result, *image, settings), 0);
  EXPECT_EQ(result.skew, reference.skew);
}

TEST(AngleProfile, BestRowAndConversions) {
  EXPECT_EQ(BestRow({1.0f, 5.0f, 5.0f, 2.0f}, 1.0f), 1);  // the lower of equal rows
  EXPECT_EQ(BestRow({1.0f, 5.0f, 9.0f, 2.0f}, 0.5f), 1);  // only rows 0 and 1
  EXPECT_EQ(BestRow({1.0f, 5.0f}, 0.4f), 0);
  EXPECT_EQ(BestRow({}, 1.0f), 0);
  EXPECT_EQ(ConvertToSkew<ARO_0_45>(0, {10, 11}), 0.0f);
  EXPECT_EQ(ConvertToSkew<ARO_0_45>(10, {10, 11}), -1.0f);
  EXPECT_EQ(ConvertToSkew<ARO_45_135>(9, {10, 11}), 0.0f);
  EXPECT_EQ(ConvertToSkew<ARO_45_135>(18, {10, 11}), 1.0f);
  EXPECT_EQ(ConvertToSkew<ARO_45_135>(0, {1, 11}), 0.0f);
  Profile a(5, 0.0f), b{1.0f, 2.0f, 3.0f};
  const Profile scaled = ScaleImageProfile(a, b);
  EXPECT_EQ(scaled.size(), 5u);

  // The adapter table of a symmetric range: (1 + d^2 / (n - 1)^2)^1.5 about the centre.
  piximg::ImageGuard hough;
  ASSERT_EQ(piximg::SetupPrototype(*hough, 2, 5, 1, TYP_REAL32), 0);
  for (int y = 0; y < 5; ++y) {
    piximg::GetLine<float>(*hough, y)[0] = 0.0f;
    piximg::GetLine<float>(*hough, y)[1] = 2.0f;
  }
  const Profile symmetric = ComputeProfile(*hough, true);
  const Profile one_sided = ComputeProfile(*hough, false);
  EXPECT_FLOAT_EQ(symmetric[2], 4.0f);
  EXPECT_FLOAT_EQ(symmetric[0], 4.0f * static_cast<float>(std::pow(1.25, 1.5)));
  EXPECT_EQ(symmetric[0], symmetric[4]);
  EXPECT_FLOAT_EQ(one_sided[0], 4.0f);
  EXPECT_FLOAT_EQ(one_sided[4], 4.0f * static_cast<float>(std::pow(2.0, 1.5)));
  piximg::ImageGuard even;
  ASSERT_EQ(piximg::SetupPrototype(*even, 2, 4, 1, TYP_REAL32), 0);
  EXPECT_THROW(ComputeProfile(*even, true), std::runtime_error);
}

TEST(AngleProfile, RowCriterionTwinsAgreeBitForBit) {
  if (!piximg::CpuHasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(49);
  std::uniform_real_distribution<float> values(0.0f, 5000.0f);
  for (int count = 0; count < 80; ++count) {
    std::vector<float> row(static_cast<std::size_t>(count) + 1);
    for (float& v : row) v = values(random);
    const float scalar = internal::RowCriterionScalar(row.data(), count);
    const float vector = internal::RowCriterionAvx2(row.data(), count);
    EXPECT_EQ(std::memcmp(&scalar, &vector, sizeof(float)), 0) << count;
    double exact = 0.0;
    for (int j = 1; j < count; ++j) exact += (double(row[j]) - row[j - 1]) * (double(row[j]) - row[j - 1]);
    EXPECT_NEAR(scalar, exact, exact * 1e-5 + 1e-3);
  }
}

}  // namespace
}  // namespace mixangler
