// The deskewer engine "common": factory, settings and the resized estimate.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/image_utils.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "text/deskew/common_deskewer_engine.h"
#include "text/deskewer_engine.h"
#include "text/mixangler.h"
#include "text/text_components.h"

namespace qz::deskewer {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::unique_ptr<DeskewerEngine> Make(const std::string& config) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(config, "config");
  return DeskewerEngine::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

std::unique_ptr<DeskewerEngine> MakeCommon(const std::string& settings) {
  return Make(R"({"mclass": "DeskewerEngine", "type": "common", "settings": )" + settings + "}");
}

void Load(piximg::ImageGuard& image, const std::string& name) {
  const std::string path = std::string(QZ_MODULE_DIR) + "/tests/data/angle/" + name;
  ASSERT_EQ(qz::utils::LoadImage(*image, path.c_str()), 0) << path;
}

TEST(DeskewerEngines, FactoryMessages) {
  struct Case {
    const char* config;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type": "common"})", "Trying to configure DeskewerEngine common without specified \"mclass\""},
      {R"({"mclass": "deskewer", "type": "common"})", "Trying to configure DeskewerEngine with a config of mclass deskewer"},
      {R"({"mclass": "DeskewerEngine", "type": "fancy"})", "DeskewerEngine fancy is not registered"},
      {R"({"mclass": "DeskewerEngine", "type": "common", "settings": {"cropping_x": 0.5}})",
       "DeskewerEngine: \"cropping_x\" is out of range"},
      {R"({"mclass": "DeskewerEngine", "type": "common", "settings": {"width_downscale": 0}})",
       "DeskewerEngine: \"width_downscale\" is out of range"},
      {R"({"mclass": "DeskewerEngine", "type": "common", "settings": {"presmoothing_sigma_y": -1}})",
       "DeskewerEngine: \"presmoothing_sigma_y\" is out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Make(c.config); }), c.error) << c.config;
  EXPECT_EQ(qz::text::GetRegisteredDeskewerEngineKeys(), std::vector<std::string>{"common"});
  EXPECT_FALSE(ErrorOf([] { MakeCommon(R"({"apply_scale": 1})"); }).empty());
}

TEST(DeskewerEngines, SettingsAndDefaults) {
  const auto defaults = Make(R"({"mclass": "DeskewerEngine", "type": "common"})");
  EXPECT_EQ(defaults->GetName(), "common");
  const auto& d = dynamic_cast<const CommonDeskewerEngine&>(*defaults).GetSettings();
  EXPECT_EQ(d.cropping_x, 0.1f);
  EXPECT_EQ(d.presmoothing_sigma_y, 1.5f);
  EXPECT_EQ(d.vertical_profile_weight, 0.5f);
  EXPECT_EQ(d.width_downscale, 1.0f);
  const auto set = MakeCommon(R"({"apply_scale": true, "cropping_y": 0.2, "max_angle_threshold": 1,
                                  "height_downscale": 0.5, "vertical_profile_weight": 0, "other": "x"})");
  const auto& s = dynamic_cast<const CommonDeskewerEngine&>(*set).GetSettings();
  EXPECT_TRUE(s.apply_scale);
  EXPECT_EQ(s.cropping_y, 0.2f);
  EXPECT_EQ(s.cropping_x, 0.1f);
  EXPECT_EQ(s.max_angle_threshold, 1.0f);
  EXPECT_EQ(s.height_downscale, 0.5f);
  EXPECT_EQ(s.vertical_profile_weight, 0.0f);
  EXPECT_EQ(set->CreateInstance(qz::yajl::Node(), qz::arch::FilePath())->GetName(), "common");
}

TEST(DeskewerEngines, CommonMeasuresInTheCallersPixels) {
  piximg::ImageGuard image;
  Load(image, "line_rot8.png");
  const auto plain = MakeCommon("{}");
  mixangler::AnglerResult direct;
  ASSERT_EQ(mixangler::DetectSkewAngle(direct, *image), 0);
  const DeskewerResult result = plain->Process(*image);
  EXPECT_EQ(result.skew, direct.skew);
  EXPECT_EQ(result.confidence, 1.0f);

  // Half the width: the slope measured on the half-width copy, times 0.5.
  const auto halved = MakeCommon(R"({"width_downscale": 0.5, "vertical_profile_weight": 1})");
  piximg::ImageGuard half;
  ASSERT_EQ(piximg::CloneResizedPrototype(*half, *image, static_cast<int>(0.5f * image->width + 0.5f), image->height),
            0);
  ASSERT_EQ((piximg::Scale<std::uint8_t, QO_SUBPIXEL>(*half, *image)), 0);
  mixangler::AnglerSettings weight_one;
  weight_one.vertical_profile_weight = 1.0f;
  ASSERT_EQ(mixangler::DetectSkewAngle(direct, *half, weight_one), 0);
  const DeskewerResult scaled = halved->Process(*image);
  EXPECT_EQ(scaled.skew, direct.skew * 0.5f);
  EXPECT_NEAR(std::atan(scaled.skew) * 180.0 / 3.14159265358979, 8.0, 0.3);
}

TEST(DeskewerEngines, Failures) {
  piximg::ImageGuard colour;
  ASSERT_EQ(piximg::SetupPrototype(*colour, 30, 20, 3, TYP_UINT8), 0);
  // The function part is the compiler's own signature text: matched by pattern.
  const std::string colour_error = ErrorOf([&] { MakeCommon("{}")->Process(*colour); });
  EXPECT_EQ(colour_error.rfind("Call of [DetectSkewAngle(result, image, settings_)] from [", 0), 0u) << colour_error;
  EXPECT_NE(colour_error.find("qz::deskewer::CommonDeskewerEngine::Process("), std::string::npos)
      << colour_error;
  EXPECT_NE(ErrorOf([&] { MakeCommon("{}")->Process(*colour); }).find("failed with error BAD_ARGS"), std::string::npos);

  piximg::ImageGuard grey;
  ASSERT_EQ(piximg::SetupPrototype(*grey, 30, 20, 1, TYP_UINT8), 0);
  const std::string tiny = ErrorOf([&] { MakeCommon(R"({"height_downscale": 0.01})")->Process(*grey); });
  EXPECT_NE(tiny.find("Call of [piximg::CloneResizedPrototype(proc_image, image"), std::string::npos) << tiny;
  EXPECT_NE(tiny.find("CONTRACT_VIOLATION"), std::string::npos) << tiny;

  piximg::ImageGuard wide;
  ASSERT_EQ(piximg::SetupPrototype(*wide, 30, 20, 1, TYP_UINT16), 0);
  EXPECT_NE(ErrorOf([&] { MakeCommon(R"({"width_downscale": 0.5})")->Process(*wide); })
                .find("Call of [piximg::Scale<uint8_t, QO_SUBPIXEL>(proc_image, image)]"),
            std::string::npos);
}

}  // namespace
}  // namespace qz::deskewer
