// The photo integrator: its settings, its colour measures against lcms2
// (sRGB) and NumPy (the principal direction, data/make_eigen_cases.py), and
// its sessions fed with portraits drawn by ImageMagick
// (data/make_photos.sh), the face scores coming in the fields' confidence
// trails.

#include "recognizer/image_integrator/photo_integrator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximgio/binary_memory_stream.h"
#include "piximgio/image_file_io.h"
#include "recognizer/image_integrator/photo_measures.h"

namespace {

namespace ii = qz::image_integrator;
using piximg_test::MatOf;
using piximg_test::TestImage;
using ::testing::HasSubstr;

const std::string kData = std::string(QZ_MODULE_DIR) + "/tests/data/";

struct Photo {
  explicit Photo(const std::string& name) {
    std::ifstream in(kData + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    piximgio::BinaryMemoryReadonlyStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(piximgio::AllocAndLoad(&image.get(), &stream, 0), 0) << name;
  }
  const PixImg& get() const { return image.get(); }
  piximg::ImageGuard image;
};

std::unique_ptr<ii::PhotoIntegrator> Integrator(const std::string& settings = "{}") {
  const qz::yajl::Document document(settings, "settings");
  return std::make_unique<ii::PhotoIntegrator>(qz::yajl::Node(document), qz::arch::FilePath());
}

ii::PhotoIntegratorSession& AsPhoto(std::unique_ptr<ii::ImageIntegratorSession>& session) {
  return dynamic_cast<ii::PhotoIntegratorSession&>(*session);
}

qz::ocr::OcrField FaceField(float points, float detection) {
  qz::ocr::OcrField field;
  field.confidence.Append("FaceKeypointsDetector", "FaceKeypoints", points);
  field.confidence.Append("FaceDetector", "FaceDetection", detection);
  return field;
}

TEST(PhotoIntegratorSettings, DefaultsAndReplacedValues) {
  const ii::PhotoIntegratorSessionParams defaults = Integrator()->GetResources().params;
  EXPECT_EQ(defaults.low_resolution_img_width, 40);
  EXPECT_EQ(defaults.num_imgs_for_upd_median, 10);
  EXPECT_EQ(defaults.satur_hist_qv, 0.99);
  EXPECT_EQ(defaults.white_flare_tr, 245);
  EXPECT_EQ(defaults.acceptance_tr, 0.5f);
  EXPECT_EQ(defaults.space_weight_sigma_y, 6.0f);
  EXPECT_FALSE(defaults.dbg_save_film);
  const auto set = Integrator(R"({"white_flare_tr": 200, "acceptance_tr": 0.3, "satur_hist_qv": 0.9,
                                   "objdet_facedet_path": "faces/det.bin"})");
  EXPECT_EQ(set->GetResources().params.white_flare_tr, 200);
  EXPECT_EQ(set->GetResources().params.acceptance_tr, 0.3f);
  EXPECT_EQ(set->GetResources().params.satur_hist_qv, 0.9);
  EXPECT_EQ(set->GetResources().detector_path.GetPath(), "faces/det.bin");
  // The detector is never run here; asking for it says why it cannot load.
  EXPECT_THROW(set->GetResources().face_detector.Get(), std::runtime_error);
}

TEST(PhotoIntegratorSettings, WrongTypesAndSizesFail) {
  for (const char* settings : {R"({"white_flare_tr": 1.5})", R"({"acceptance_tr": "high"})",
                               R"({"dbg_save_film": 1})", R"({"objdet_facedet_path": 3})"}) {
    EXPECT_THROW(Integrator(settings), std::exception) << settings;
  }
  EXPECT_THROW(Integrator(R"({"low_resolution_img_width": 0})")->SpawnSession({}), std::runtime_error);
  try {
    Integrator(R"({"num_imgs_for_upd_median": -20})")->SpawnSession({});
    ADD_FAILURE();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector::reserve");
  }
}

TEST(PhotoMeasures, SrgbTablesAgreeWithLcms2) {
  // lcms2's sRGB against a linear-light profile of the same primaries and
  // white point.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsHPROFILE linear_rgb = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsHTRANSFORM decode = cmsCreateTransform(srgb, TYPE_RGB_8, linear_rgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_NOOPTIMIZE);
  cmsHTRANSFORM encode = cmsCreateTransform(linear_rgb, TYPE_RGB_FLT, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(decode, nullptr);
  ASSERT_NE(encode, nullptr);

  TestImage codes(TYP_UINT8, 256, 1, 1), decoded(TYP_REAL32, 256, 1, 1), back(TYP_UINT8, 256, 1, 1);
  for (int c = 0; c < 256; ++c) MatOf(codes.img()).at<std::uint8_t>(0, c) = static_cast<std::uint8_t>(c);
  ASSERT_EQ(ii::srgb2linrgb(decoded.img(), codes.img()), 0);
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t grey[3] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c)};
    float reference[3];
    cmsDoTransform(decode, grey, reference, 1);
    const float ours = MatOf(decoded.img()).at<float>(0, c);
    EXPECT_NEAR(ours, reference[1], 2e-3) << c;
    // The inverse brings lcms2's linear value back to the code within one.
    TestImage linear_value(TYP_REAL32, 1, 1, 1), code(TYP_UINT8, 1, 1, 1);
    MatOf(linear_value.img()).at<float>(0, 0) = reference[1];
    ASSERT_EQ(ii::linrgb2srgb(code.img(), linear_value.img()), 0);
    EXPECT_LE(std::abs(MatOf(code.img()).at<std::uint8_t>(0, 0) - c), 1) << c;
  }
  // Linear values across the range encode within one code of lcms2's.
  TestImage ramp(TYP_REAL32, 1001, 1, 1), encoded(TYP_UINT8, 1001, 1, 1);
  for (int i = 0; i <= 1000; ++i) MatOf(ramp.img()).at<float>(0, i) = static_cast<float>(i / 1000.0);
  ASSERT_EQ(ii::linrgb2srgb(encoded.img(), ramp.img()), 0);
  for (int i = 0; i <= 1000; ++i) {
    const float v = MatOf(ramp.img()).at<float>(0, i);
    const float rgb[3] = {v, v, v};
    std::uint8_t reference[3];
    cmsDoTransform(encode, rgb, reference, 1);
    EXPECT_LE(std::abs(MatOf(encoded.img()).at<std::uint8_t>(0, i) - reference[1]), 1) << v;
  }
  cmsDeleteTransform(decode);
  cmsDeleteTransform(encode);
  cmsCloseProfile(srgb);
  cmsCloseProfile(linear_rgb);
  cmsFreeToneCurve(linear);

  // What is not a number, negative or beyond 1 stays in the codes.
  TestImage odd(TYP_REAL32, 4, 1, 1), odd_codes(TYP_UINT8, 4, 1, 1);
  const float values[4] = {std::nanf(""), -1.0f, 7.0f, INFINITY};
  for (int i = 0; i < 4; ++i) MatOf(odd.img()).at<float>(0, i) = values[i];
  ASSERT_EQ(ii::linrgb2srgb(odd_codes.img(), odd.img()), 0);
  EXPECT_EQ(MatOf(odd_codes.img()).at<std::uint8_t>(0, 0), 0);
  EXPECT_EQ(MatOf(odd_codes.img()).at<std::uint8_t>(0, 1), 0);
  EXPECT_EQ(MatOf(odd_codes.img()).at<std::uint8_t>(0, 2), 255);
  EXPECT_EQ(MatOf(odd_codes.img()).at<std::uint8_t>(0, 3), 255);
}

TEST(PhotoMeasures, LinearToSrgbIsTheNearestCode) {
  // Every float between two neighbouring codes' linear values, densely: the
  // nearer code, ties to the lower one.
  const float* table = ii::SrgbToLinearTable();
  constexpr int kCount = 1 << 17;
  TestImage linear(TYP_REAL32, kCount, 1, 1), codes(TYP_UINT8, kCount, 1, 1);
  float* values = MatOf(linear.img()).ptr<float>(0);
  for (int i = 0; i < kCount; ++i) values[i] = static_cast<float>(i) / kCount;
  values[1] = table[1];
  values[2] = 0.5f * (table[200] + table[201]);
  ASSERT_EQ(ii::linrgb2srgb(codes.img(), linear.img()), 0);
  const std::uint8_t* out = MatOf(codes.img()).ptr<std::uint8_t>(0);
  for (int i = 0; i < kCount; ++i) {
    const float x = values[i];
    int best = 0;
    for (int c = 1; c < 256; ++c) {
      if (std::fabs(table[c] - x) < std::fabs(table[best] - x)) best = c;
    }
    ASSERT_EQ(out[i], best) << x;
  }
}

TEST(PhotoMeasures, RoundTripSaturationAndNeutralGrey) {
  TestImage codes(TYP_UINT8, 256, 1, 1), linear(TYP_REAL32, 256, 1, 1), back(TYP_UINT8, 256, 1, 1);
  for (int c = 0; c < 256; ++c) MatOf(codes.img()).at<std::uint8_t>(0, c) = static_cast<std::uint8_t>(c);
  ASSERT_EQ(ii::srgb2linrgb(linear.img(), codes.img()), 0);
  ASSERT_EQ(ii::linrgb2srgb(back.img(), linear.img()), 0);
  EXPECT_EQ(cv::norm(MatOf(codes.img()), MatOf(back.img()), cv::NORM_INF), 0);

  // Pure red 255 sqrt(1/2) = 180.3; pure green 255 sqrt(1/2 + 4/6) above
  // 255; grey 0; pure blue 255 sqrt(4/6) = 208.2.
  TestImage rgb(TYP_REAL32, 4, 1, 3), saturation(TYP_UINT8, 4, 1, 1);
  const cv::Vec3f colours[4] = {{1, 0, 0}, {0, 1, 0}, {0.4f, 0.4f, 0.4f}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) MatOf(rgb.img()).at<cv::Vec3f>(0, i) = colours[i];
  ASSERT_EQ(ii::getSaturationMapInLinRgb(saturation.img(), rgb.img()), 0);
  const std::uint8_t* s = MatOf(saturation.img()).ptr<std::uint8_t>(0);
  EXPECT_EQ(s[0], 180);
  EXPECT_EQ(s[1], 255);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[3], 208);

  // A neutral grey image: the principal direction is (1, 1, 1), every scale
  // 1, the target the common mean; the correction only brightens to 0.98.
  TestImage grey(TYP_REAL32, 6, 5, 3);
  cv::Mat g = MatOf(grey.img());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) g.at<cv::Vec3f>(y, x) = cv::Vec3f::all(0.1f + 0.05f * static_cast<float>(x));
  ii::ColorStat stat;
  ii::getColorStatInLinRgb(stat, grey.img(), 0.2f, PixImg{});
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(stat.scale[c], 1.0f, 1e-5f);
    EXPECT_NEAR(stat.target[c], stat.mean[0], 1e-6f);
  }
  ASSERT_EQ(ii::correctColorsByStatInLinRgb(grey.img(), stat), 0);
  double largest = 0;
  cv::minMaxLoc(g.reshape(1), nullptr, &largest);
  EXPECT_NEAR(largest, 0.98, 1e-5);
}

struct EigenCase {
  double moments[6];
  double e[3];
};
const EigenCase kEigenCases[] = {
#include "data/eigen_cases.inc"
};

TEST(PhotoMeasures, PrincipalDirectionMatchesNumpyEigh) {
  for (const EigenCase& c : kEigenCases) {
    double e[3];
    ii::PrincipalDirection(c.moments, e);
    const double dot = e[0] * c.e[0] + e[1] * c.e[1] + e[2] * c.e[2];
    const double norm = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    EXPECT_NEAR(norm, 1.0, 1e-9);
    // The sign is free: the angle between the lines is below 1e-4 rad.
    EXPECT_LT(std::acos(std::min(1.0, std::fabs(dot))), 1e-4)
        << c.moments[0] << " " << c.moments[1] << " " << c.moments[2] << " " << c.moments[3];
  }
}

bool AllFinite(const ii::ColorStat& stat) {
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(stat.mean[c]) || !std::isfinite(stat.scale[c]) || !std::isfinite(stat.target[c])) return false;
  }
  return true;
}

TEST(PhotoMeasures, DegenerateColoursGiveFiniteStatisticsAndCorrections) {
  for (const cv::Scalar& colour : {cv::Scalar(0, 0, 0), cv::Scalar(128, 128, 128), cv::Scalar(255, 0, 0),
                                  cv::Scalar(0, 255, 0), cv::Scalar(255, 255, 255)}) {
    TestImage srgb(TYP_UINT8, 9, 7, 3), linear(TYP_REAL32, 9, 7, 3), corrected(TYP_UINT8, 9, 7, 3),
        saturation(TYP_UINT8, 9, 7, 1);
    MatOf(srgb.img()).setTo(colour);
    ASSERT_EQ(ii::srgb2linrgb(linear.img(), srgb.img()), 0);
    ii::ColorStat stat;
    ii::getColorStatInLinRgb(stat, linear.img(), 0.2f, PixImg{});
    EXPECT_TRUE(AllFinite(stat)) << colour;
    ASSERT_EQ(ii::getColCorrAndSaturationMap(corrected.img(), saturation.img(), linear.img(), stat), 0);
    cv::Mat values = MatOf(linear.img());
    EXPECT_TRUE(cv::checkRange(values)) << colour;
  }
}

TEST(PhotoMeasures, WeightedQuantileAndClarityErrors) {
  TestImage values(TYP_UINT8, 4, 1, 1), weights(TYP_REAL32, 4, 1, 1);
  const std::uint8_t v[4] = {10, 20, 30, 40};
  const float w[4] = {1, 1, 1, 5};
  for (int i = 0; i < 4; ++i) {
    MatOf(values.img()).at<std::uint8_t>(0, i) = v[i];
    MatOf(weights.img()).at<float>(0, i) = w[i];
  }
  int out = -1;
  // Total 8: above 0.5 x 8 from the top at 40 (5), above 0.7 x 8 at 30 (6).
  ASSERT_EQ(ii::GetQuantileWeighted(out, 0.5, values.img(), weights.img()), 0);
  EXPECT_EQ(out, 40);
  ASSERT_EQ(ii::GetQuantileWeighted(out, 0.7, values.img(), weights.img()), 0);
  EXPECT_EQ(out, 30);
  ASSERT_EQ(ii::GetQuantileWeighted(out, 1.0, values.img(), weights.img()), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(ii::GetQuantileWeighted(out, 0.5, weights.img(), weights.img()), -1);

  TestImage grey(TYP_UINT8, 16, 16, 1), zero(TYP_REAL32, 16, 16, 1);
  MatOf(grey.img()).setTo(50);
  MatOf(zero.img()).setTo(0);
  const ii::PhotoIntegratorSessionParams params;
  try {
    ii::ComputeClarityConfidenceWeighted(grey.img(), zero.img(), &params);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to check image focus: number of accumulated pixels <= 0");
  }
}

TEST(PhotoIntegratorSession, PublishesTheBestPortraitWithItsAttributes) {
  const auto integrator = Integrator();
  auto session = integrator->SpawnSession({});
  const Photo portrait("portrait.png"), green("portrait_green.png");
  ASSERT_EQ(portrait.get().channels, 3);
  session->PushImage(portrait.get(), nullptr, FaceField(0.9f, 0.8f));
  const ii::ImageIntegrationResult& result = session->GetBestImage();
  const auto& photos = AsPhoto(session).GetPhotos();
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0].reject_reason, "") << "clarity " << photos[0].score_clarity << " sat " << photos[0].sat_level_center << " over " << photos[0].overexposed_count;
  EXPECT_NEAR(result.score, 0.9 * 0.8, 1e-6);
  EXPECT_TRUE(result.is_accepted);
  EXPECT_EQ(result.attributes.at("processed_photos_number"), "1");
  EXPECT_EQ(result.attributes.at("best_photo_frame_idx"), "0");
  EXPECT_EQ(cv::norm(MatOf(result.image.Get()), MatOf(portrait.get()), cv::NORM_INF), 0);

  // A better face score wins; a weaker one is counted but not published.
  session->PushImage(green.get(), nullptr, FaceField(0.95f, 0.9f));
  session->PushImage(portrait.get(), nullptr, FaceField(0.9f, 0.5f));
  EXPECT_EQ(result.attributes.at("processed_photos_number"), "3");
  EXPECT_EQ(result.attributes.at("best_photo_frame_idx"), "1");
  EXPECT_NEAR(result.score, 0.95 * 0.9, 1e-6);
  EXPECT_EQ(cv::norm(MatOf(result.image.Get()), MatOf(green.get()), cv::NORM_INF), 0);
  EXPECT_EQ(result.count, 3);

  // A face-points score under 0.8 x the best rejects its photo.
  session->PushImage(portrait.get(), nullptr, FaceField(0.5f, 1.0f));
  EXPECT_EQ(result.attributes.at("best_photo_frame_idx"), "1");
  for (const auto& photo : AsPhoto(session).GetPhotos()) {
    if (photo.frame_idx == 3) {
      EXPECT_EQ(photo.reject_reason, ii::PhotoIntegratorSession::kRejectedByFacePoints);
    }
  }

  session->Reset();
  EXPECT_TRUE(AsPhoto(session).GetPhotos().empty());
  EXPECT_EQ(result.count, 0);
  session->PushImage(portrait.get(), nullptr, FaceField(0.9f, 0.8f));
  EXPECT_EQ(result.attributes.at("best_photo_frame_idx"), "0");
}

TEST(PhotoIntegratorSession, DegeneratePhotosStayFiniteAndRejectedOnesAreNeverAccepted) {
  const auto integrator = Integrator();
  for (const char* name : {"black.png", "flat_grey.png", "red.png", "white.png", "portrait_blurred.png"}) {
    auto session = integrator->SpawnSession({});
    const Photo photo(name);
    ASSERT_EQ(photo.get().channels, 3) << name;
    session->PushImage(photo.get(), nullptr, FaceField(0.9f, 0.95f));
    const ii::ImageIntegrationResult& result = session->GetBestImage();
    const auto& pool = AsPhoto(session).GetPhotos();
    ASSERT_EQ(pool.size(), 1u) << name;
    const auto& record = pool[0];
    EXPECT_TRUE(std::isfinite(result.score)) << name;
    EXPECT_TRUE(cv::checkRange(MatOf(record.img_lowres_weights.Get()))) << name;
    EXPECT_TRUE(cv::checkRange(MatOf(record.img_source_weights.Get()))) << name;
    // Still published, callers rely on an image, but never as accepted.
    EXPECT_NE(result.image.Get().p_zero_line, nullptr) << name;
    EXPECT_NE(record.reject_reason, "") << name;
    EXPECT_FALSE(result.is_accepted) << name << ": " << record.reject_reason;
    if (std::string(name) == "white.png") {
      EXPECT_EQ(record.reject_reason, ii::PhotoIntegratorSession::kRejectedByOverexposure);
      EXPECT_NEAR(result.score, 0.9 * 0.95, 1e-6);
    }
    if (std::string(name) == "portrait_blurred.png") {
      EXPECT_EQ(record.reject_reason, ii::PhotoIntegratorSession::kRejectedByClarity);
      EXPECT_EQ(result.score, 0.0);
    }
  }
}

TEST(PhotoIntegratorSession, RefusesUnusablePhotosBeforeTheyEnterThePool) {
  const auto integrator = Integrator();
  auto session = integrator->SpawnSession({});
  const Photo portrait("portrait.png");
  session->PushImage(portrait.get(), nullptr, FaceField(0.9f, 0.8f));
  TestImage four(TYP_UINT8, 96, 120, 4), thin(TYP_UINT8, 1, 120, 3), flat(TYP_UINT8, 96, 1, 3);
  for (TestImage* image : {&four, &thin, &flat}) {
    MatOf(image->img()).setTo(cv::Scalar::all(100));
    EXPECT_THROW(session->PushImage(image->img(), nullptr, FaceField(1.0f, 1.0f)), std::invalid_argument);
  }
  EXPECT_EQ(AsPhoto(session).GetPhotos().size(), 1u);
  EXPECT_EQ(AsPhoto(session).GetPhotoCount(), 1);
  EXPECT_EQ(session->GetBestImage().count, 1);
  EXPECT_EQ(session->GetBestImage().attributes.at("best_photo_frame_idx"), "0");
}

TEST(PhotoIntegratorSession, WeightMapsScaledCopiesAndHighlights) {
  const auto integrator = Integrator();
  auto session = integrator->SpawnSession({});
  auto& photo_session = AsPhoto(session);
  const cv::Mat spatial = MatOf(photo_session.GetSpatialWeights());
  const cv::Mat ground = MatOf(photo_session.GetGroundWeights());
  ASSERT_EQ(spatial.size(), cv::Size(40, 40));
  EXPECT_EQ(spatial.at<float>(20, 20), 1.0f);
  double lowest = 0, highest = 0;
  cv::minMaxLoc(ground, &lowest, &highest);
  EXPECT_GE(lowest, 0.0);
  EXPECT_GT(highest, 0.0);
  EXPECT_EQ(cv::countNonZero(ground.rowRange(32, 40)), 0);

  // A 256 x 200 photo is analysed at 164 x 128; without a highlight pointer
  // the record holds no highlight.
  TestImage wide(TYP_UINT8, 256, 200, 3);
  const Photo portrait("portrait.png");
  cv::resize(MatOf(portrait.get()), MatOf(wide.img()), cv::Size(256, 200));
  session->PushImage(wide.img(), nullptr, FaceField(0.9f, 0.8f));
  const auto& record = photo_session.GetPhotos().back();
  EXPECT_EQ(record.img_source_scaled.Get().width, 164);
  EXPECT_EQ(record.img_source_scaled.Get().height, 128);
  EXPECT_FALSE(record.img_highlight_overlay.HasPixels());

  // A highlight mask with more than 1 % of its pixels at 255 leaves a new
  // photo's score at 0.
  TestImage highlight(TYP_UINT8, 96, 120, 1);
  MatOf(highlight.img()).setTo(0);
  MatOf(highlight.img())(cv::Rect(0, 0, 20, 10)).setTo(255);  // 200 of 11520 pixels
  auto glared = integrator->SpawnSession({});
  glared->PushImage(portrait.get(), &highlight.img(), FaceField(0.9f, 0.8f));
  EXPECT_EQ(AsPhoto(glared).GetPhotos().back().score, 0.0);
  EXPECT_FALSE(glared->GetBestImage().is_accepted);
}

TEST(PhotoIntegratorSession, GreyPhotosGoToTheBestImageLogic) {
  const auto integrator = Integrator();
  auto session = integrator->SpawnSession({});
  const Photo grey("portrait_grey.png");
  ASSERT_EQ(grey.get().channels, 1);
  session->PushImage(grey.get(), nullptr, FaceField(0.9f, 0.8f));
  EXPECT_TRUE(AsPhoto(session).GetPhotos().empty());
  const ii::ImageIntegrationResult& result = session->GetBestImage();
  EXPECT_EQ(result.count, 1);
  EXPECT_TRUE(result.is_accepted);
  // The field's weight is its trail's cumulative confidence: 0.9 x 0.8.
  EXPECT_GT(result.score, 0.0);
  EXPECT_LE(result.score, 0.72 + 1e-6);
  EXPECT_TRUE(result.attributes.empty());
}

}  // namespace
