// The integrator factory and the best-image session: the registry's texts,
// configuration files, and the session's choice (weight x min(sharpness,
// 100) / 100, ties to the newer image) with the sharpness of the landed
// CalculateScores as the reference.

#include "recognizer/image_integrator/image_integrator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "arch/file_loader.h"
#include "common/image_scores.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"

namespace {

using qz::image_integrator::ImageIntegrator;
using qz::image_integrator::ImageIntegratorSession;
using piximg_test::MatOf;
using piximg_test::TestImage;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::unique_ptr<ImageIntegrator> FromText(const std::string& text) {
  qz::image_integrator::RegisterImageIntegrators();
  const qz::yajl::Document document(text, "config");
  return ImageIntegrator::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

std::string FactoryError(const std::string& text) {
  try {
    FromText(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(ImageIntegratorFactory, BuildsTheRegisteredKeysAndRefusesOtherConfigs) {
  EXPECT_EQ(FromText(R"({"mclass": "ImageIntegrator", "type": "image"})")->GetName(), "image");
  EXPECT_EQ(FromText(R"({"mclass": "ImageIntegrator", "type": "photo", "settings": {}})")->GetName(), "photo");
  EXPECT_EQ(FactoryError(R"({"type": "image"})"), "Trying to configure ImageIntegrator image without specified \"mclass\"");
  EXPECT_EQ(FactoryError(R"({"mclass": "TemplateImageIntegrator", "type": "image"})"),
            "Trying to configure ImageIntegrator with a config of mclass TemplateImageIntegrator");
  EXPECT_EQ(FactoryError(R"({"mclass": "ImageIntegrator", "type": "foo"})"), "ImageIntegrator foo is not registered");
  EXPECT_EQ(qz::image_integrator::GetImageIntegratorKeys(), (std::vector<std::string>{"image", "photo"}));
}

TEST(ImageIntegratorFactory, ReadsAConfigurationFile) {
  qz::image_integrator::RegisterImageIntegrators();
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "image_integrator_config";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "photo.json") << R"({"mclass": "ImageIntegrator", "type": "photo",
      "settings": {"acceptance_tr": 0.25, "objdet_facedet_path": "face.bin"}})";
  const qz::arch::FilePath root(new qz::arch::RootedFileLoader(dir.string()), "", {}, true, true);
  const auto integrator = ImageIntegrator::CreateFromConfigFile(root / "photo.json");
  ASSERT_EQ(integrator->GetName(), "photo");
  EXPECT_NE(integrator->SpawnSession({}), nullptr);
}

// A random 8-bit image: its sharpness is well above 100.
void FillNoise(TestImage& image, int seed) {
  cv::Mat m = MatOf(image.img());
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
}

int SharpnessOf(const PixImg& image) {
  const MinRect roi{image.width / 4, image.height / 4, image.width / 2, image.height / 2};
  ImageScores scores{0.9, 0.1, 0.5, 0.95, 0, 0, 0};
  EXPECT_EQ(CalculateScores(&scores, image, &roi, false), 0);
  return scores.sharpness;
}

bool SamePixels(const PixImg& a, const PixImg& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels &&
         cv::norm(MatOf(a), MatOf(b), cv::NORM_INF) == 0;
}

TEST(BestImageSession, KeepsTheHighestWeightTimesSharpnessFactorWithTiesToTheNewer) {
  const auto session = FromText(R"({"mclass": "ImageIntegrator", "type": "image"})")->SpawnSession({});
  TestImage sharp(TYP_UINT8, 40, 30, 3), flat(TYP_UINT8, 40, 30, 3), sharp2(TYP_UINT8, 40, 30, 3);
  FillNoise(sharp, 1);
  FillNoise(sharp2, 2);
  MatOf(flat.img()).setTo(cv::Scalar(90, 90, 90));
  ASSERT_GT(SharpnessOf(sharp.img()), 100);
  ASSERT_EQ(SharpnessOf(flat.img()), 0);

  // The first push is kept whatever its score, even 0.
  session->PushImage(flat.img(), 0.7);
  const auto& result = session->GetBestImage();
  EXPECT_TRUE(SamePixels(result.image.Get(), flat.img()));
  EXPECT_TRUE(result.is_accepted);
  EXPECT_EQ(result.score, 0.0);

  session->PushImage(sharp.img(), 0.6);  // sharpness above 100: factor 1
  EXPECT_TRUE(SamePixels(result.image.Get(), sharp.img()));
  EXPECT_DOUBLE_EQ(result.score, 0.6);

  session->PushImage(sharp2.img(), 0.5);  // lower: counted, not kept
  EXPECT_TRUE(SamePixels(result.image.Get(), sharp.img()));
  session->PushImage(sharp2.img(), 0.6);  // equal: the newer wins
  EXPECT_TRUE(SamePixels(result.image.Get(), sharp2.img()));
  EXPECT_EQ(result.count, 4);
  EXPECT_EQ(result.weight, 4.0);
  EXPECT_EQ(session->GetTotalPushCount(), 4);
  EXPECT_TRUE(result.attributes.empty());

  // A weight that is not a number is never kept.
  session->PushImage(sharp.img(), std::nan(""));
  EXPECT_TRUE(SamePixels(result.image.Get(), sharp2.img()));

  session->Reset();
  EXPECT_EQ(result.image.Get().p_zero_line, nullptr);
  EXPECT_EQ(result.score, 0.0);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(result.weight, 0.0);
  EXPECT_FALSE(result.is_accepted);
  EXPECT_EQ(session->GetTotalPushCount(), 5);
  session->PushImage(flat.img(), 0.0);
  EXPECT_TRUE(SamePixels(result.image.Get(), flat.img()));
  EXPECT_EQ(result.count, 1);
}

TEST(BestImageSession, ScalesTheWeightBySharpnessBelowOneHundred) {
  // A soft ramp with a low sharpness: the score is weight x sharpness / 100.
  TestImage soft(TYP_UINT8, 64, 48, 1);
  cv::Mat m = MatOf(soft.img());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) m.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(x * 3 + (x * y) % 3);
  const int sharpness = SharpnessOf(soft.img());
  ASSERT_GT(sharpness, 0);
  ASSERT_LT(sharpness, 100);
  ImageIntegratorSession session;
  session.PushImage(soft.img(), 0.8);
  EXPECT_DOUBLE_EQ(session.GetBestImage().score, 0.8 * (sharpness / 100.0));
}

TEST(BestImageSession, RefusesImagesWithoutPixelPairsAndKeepsItsResult) {
  ImageIntegratorSession session;
  TestImage kept(TYP_UINT8, 2, 2, 1);  // the smallest image that is scored
  MatOf(kept.img()).setTo(7);
  session.PushImage(kept.img(), 0.5);
  ASSERT_EQ(session.GetBestImage().count, 1);
  for (auto [w, h, type, code] : {std::tuple{10, 1, TYP_UINT8, "BAD_ARGS"}, std::tuple{1, 10, TYP_UINT8, "BAD_ARGS"},
                                  std::tuple{8, 8, TYP_REAL32, "BAD_ARGS"}}) {
    TestImage bad(type, w, h, 1);
    try {
      session.PushImage(bad.img(), 5.0);
      ADD_FAILURE() << "a " << w << "x" << h << " image was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), MatchesRegex("Call of \\[CalculateScores\\(scores, image, &roi, false\\)\\] from "
                                         "\\[.*ImageIntegratorSession::PushImage.*:[0-9]+\\] failed with error " +
                                         std::string(code)));
    }
  }
  EXPECT_EQ(session.GetBestImage().count, 1);
  EXPECT_EQ(session.GetBestImage().score, 0.0);
  EXPECT_TRUE(SamePixels(session.GetBestImage().image.Get(), kept.img()));
}

TEST(BestImageSession, WeighsFieldsByTheirConfidenceTrailAndIgnoresTheMask) {
  TestImage sharp(TYP_UINT8, 40, 30, 1), mask(TYP_UINT8, 40, 30, 1);
  FillNoise(sharp, 3);
  MatOf(mask.img()).setTo(0);
  qz::ocr::OcrField field;
  field.confidence = qz::ocr::ConfidenceInfo({{"a", "b", 0.5f, 0.75f}});
  ImageIntegratorSession with_mask, without_mask;
  with_mask.PushImage(sharp.img(), &mask.img(), field);
  without_mask.PushImage(sharp.img(), nullptr, field);
  EXPECT_DOUBLE_EQ(with_mask.GetBestImage().score, 0.75);
  EXPECT_DOUBLE_EQ(without_mask.GetBestImage().score, 0.75);

  // No evidence is no confidence: an empty trail weighs 0.0.
  qz::ocr::OcrField empty;
  empty.confidence.entries.clear();
  ImageIntegratorSession session;
  session.PushImage(sharp.img(), nullptr, empty);
  EXPECT_EQ(session.GetBestImage().score, 0.0);
  EXPECT_EQ(session.GetBestImage().count, 1);

  // The container's lead image.
  auto container = qz::utils::ImageOverlaysContainer::Create();
  ASSERT_EQ(container->AddImageOverlay<std::uint8_t>(sharp.img(), qz::utils::OverlayType::GRAYSCALE), 0);
  ImageIntegratorSession from_container;
  from_container.PushImage(container, field);
  EXPECT_TRUE(SamePixels(from_container.GetBestImage().image.Get(), sharp.img()));
  EXPECT_DOUBLE_EQ(from_container.GetBestImage().score, 0.75);
  EXPECT_THROW(from_container.PushImage(std::shared_ptr<qz::utils::ImageOverlaysContainer>(), field),
               std::invalid_argument);
  EXPECT_EQ(from_container.GetBestImage().count, 1);
}

}  // namespace
