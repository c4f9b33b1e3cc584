// The "dynamic" vertical segmentator: configuration checks, the placement
// search on zones drawn by ImageMagick (tests/data/vsg/zones) and processing.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/image_utils.h"
#include "common/json_document.h"
#include "common/testing/thrown.h"
#include "piximg/copy.h"
#include "piximg/record.h"
#include "text/text_components.h"
#include "text/tests/zone_fixtures.h"
#include "text/vertical_segmentator.h"
#include "text/vsg/dynamic_vertical_segmentator.h"

namespace vsg {
namespace {

using testing::DrawnFields;
using testing::ExpectSameOnEightThreads;
using testing::IoU;
using testing::LoadZone;

template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

std::unique_ptr<VerticalSegmentator> Make(const std::string& settings) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(R"({"mclass": "VerticalSegmentator", "type": "dynamic", "settings": )" + settings + "}",
                                    "config");
  return VerticalSegmentator::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
}

std::string Settings(const std::string& extra = "") {
  return R"("settings": {"gap_left": 0, "gap_right": 0, "gap_top": 0, "gap_bot": 0, "grid_step_x": 1, "grid_step_y": 1,
             "rejection_threshold": 0.1, "default_gap_dp_cost": 0, "default_gap_otsu_cost": 1)" + extra + "}";
}

// Two lines of a label and a value on a 640 x 150 zone.
std::string TwoLineLayout(const char* label_cost = "1") {
  const std::string line = std::string(R"({"line_type": "field", "height": 26, "delta_height": 8, "fields": [
      {"field_type": "gap", "width": 40, "delta_width": 40},
      {"field_type": "field", "width": 230, "delta_width": 90, "cost": )") + label_cost + R"(, "is_optional": false, "field_name": "%L"},
      {"field_type": "gap", "width": 120, "delta_width": 120},
      {"field_type": "field", "width": 220, "delta_width": 80, "cost": 1, "is_optional": false, "field_name": "%V"},
      {"field_type": "gap", "width": 300, "delta_width": 300}]})";
  auto named = [&](const char* label, const char* value) {
    std::string text = line;
    text.replace(text.find("%L"), 2, label);
    text.replace(text.find("%V"), 2, value);
    return text;
  };
  return R"("layout": [{"line_type": "gap", "height": 40, "delta_height": 40}, )" + named("surname_label", "surname") +
         R"(, {"line_type": "gap", "height": 50, "delta_height": 50}, )" + named("given_label", "given") +
         R"(, {"line_type": "gap", "height": 60, "delta_height": 60}])";
}

TEST(DynamicSegmentator, PlacesTheLayoutOnTheDrawnFields) {
  for (const char* steps : {R"("grid_step_x": 1, "grid_step_y": 1)", R"("grid_step_x": 4, "grid_step_y": 2)"}) {
    std::string settings = Settings();
    settings.replace(settings.find(R"("grid_step_x": 1, "grid_step_y": 1)"), 34, steps);
    const auto segmentator = Make("{" + std::string(R"("preprocessing": {"processing_steps": []}, )") + settings + ", " +
                                  TwoLineLayout() + "}");
    EXPECT_EQ(segmentator->GetName(), "dynamic");
    EXPECT_EQ(segmentator->GetSupportedFields(),
              (std::set<std::string>{"given", "given_label", "surname", "surname_label"}));
    piximg::ImageGuard zone;
    LoadZone(zone, "two_lines");
    float confidence = 0.0f;
    const auto fields = segmentator->Process(*zone, confidence, "zone");
    EXPECT_GT(confidence, 0.9f);
    EXPECT_LE(confidence, 1.0f);
    const auto drawn = DrawnFields("two_lines");
    ASSERT_EQ(fields.size(), drawn.size()) << steps;
    for (const auto& [name, rect] : drawn) {
      const FieldData& field = fields.at(name);
      EXPECT_GE(IoU(field.rect, rect), 0.8) << steps << " " << name << " " << field.rect.x << "," << field.rect.y << " "
                                            << field.rect.width << "x" << field.rect.height;
      EXPECT_EQ(field.confidence, 1.0f);
      EXPECT_EQ(field.source_rect.x, field.rect.x);
    }
  }
}

TEST(DynamicSegmentator, ConfigurationMessages) {
  const std::string pre = R"("preprocessing": {"processing_steps": []}, )";
  struct Case {
    std::string settings;
    const char* error;
  };
  const Case cases[] = {
      {pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5}, {"line_type": "field", "height": 5},
          {"line_type": "gap", "height": 5, "delta_height": 6}])",
       "DynamicVerticalSegmentator: delta_height cannot be greater than height at line 2"},
      {pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5}, {"line_type": "field", "height": 5,
          "fields": [{"field_type": "field", "width": 3, "cost": 1}, {"field_type": "gap", "width": 5, "cost": 0.05}]}])",
       "DynamicVerticalSegmentator: non-zero gap cost is not supported at line 1 field 1"},
      {pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5}, {"line_type": "field", "height": 5,
          "fields": [{"field_type": "gap", "width": 5, "is_optional": true}]}])",
       "DynamicVerticalSegmentator: is_optional makes no sense for gap at line 1 field 0"},
      {pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5}, {"line_type": "field", "height": 5,
          "fields": [{"field_type": "gap", "width": 5, "delta_width": 6}]}])",
       "DynamicVerticalSegmentator: delta_width cannot be greater than width at line 1 field 0"},
      {pre + Settings(R"(, "grid_step_x": 0)").replace(Settings().find(R"("grid_step_x": 1)"), 16, R"("grid_step_y": 1)") +
           R"(, "layout": [])",
       "DynamicVerticalSegmentator: \"grid_step_x\" must be at least 1"},
      {pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": -5}])",
       "DynamicVerticalSegmentator: \"height\" cannot be negative at line 0"},
      {pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5}, {"line_type": "field", "height": 5,
          "fields": [{"field_type": "gap", "width": 5}, {"field_type": "field", "width": 3, "cost": 2e9}]}])",
       "DynamicVerticalSegmentator: \"cost\" is out of range at line 1 field 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Make("{" + c.settings + "}"); }), c.error) << c.settings;
  // A gap cost of 0.04 scales to 0; a field without is_optional is optional
  // and takes the settings' widenings.
  const auto accepted = Make("{" + pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5},
      {"line_type": "field", "height": 5, "delta_height": 5, "fields": [{"field_type": "gap", "width": 5, "cost": 0.04},
       {"field_type": "field", "width": 3, "cost": 0.5, "field_name": "a"}, {"field_type": "field", "width": 3, "cost": 1},
       {"field_type": "field", "width": 3, "cost": -0.5, "field_name": "a"}]}]})");
  const auto& dynamic = dynamic_cast<const DynamicVerticalSegmentator&>(*accepted);
  const DynamicLayoutField& a = dynamic.GetLayout()[1].fields[1];
  EXPECT_TRUE(a.is_optional);
  EXPECT_EQ(a.dp_cost, 10);
  EXPECT_EQ(dynamic.GetLayout()[1].fields[3].dp_cost, -10);
  EXPECT_EQ(dynamic.GetLayout()[0].otsu_cost, 20);
  EXPECT_EQ(accepted->GetSupportedFields(), (std::set<std::string>{"", "a"}));
  EXPECT_NE(ErrorOf([] { Make(R"({"preprocessing": {"processing_steps": []}, "layout": []})"); }), "");
}

TEST(DynamicSegmentator, SearchFailures) {
  const std::string pre = R"("preprocessing": {"processing_steps": []}, )";
  piximg::ImageGuard zone;
  LoadZone(zone, "two_lines");
  float confidence = 0.5f;
  const auto two_lines = Make("{" + pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 5},
      {"line_type": "field", "height": 5, "fields": [{"field_type": "gap", "width": 5}]}]})");
  const std::string error = ErrorOf([&] { two_lines->Process(*zone, confidence, ""); });
  EXPECT_NE(error.find("Call of [CheckLayoutSettings(dps)]"), std::string::npos) << error;
  EXPECT_NE(error.find("failed with error BAD_ARGS"), std::string::npos) << error;

  const auto no_gap = Make("{" + pre + Settings() + R"(, "layout": [{"line_type": "gap", "height": 40, "delta_height": 40},
      {"line_type": "field", "height": 20, "fields": [{"field_type": "field", "width": 20, "cost": 1},
       {"field_type": "field", "width": 20, "cost": 1}, {"field_type": "gap", "width": 700, "delta_width": 700}]}, {"line_type": "gap", "height": 150, "delta_height": 150}]})");
  EXPECT_EQ(ErrorOf([&] { no_gap->Process(*zone, confidence, ""); }),
            "DynamicVerticalSegmentator::DP: layout at line 1 must start with gap");

  // Zones under 2 x 2 give nothing.
  piximg::ImageGuard tiny;
  ASSERT_EQ(piximg::SetupPrototype(*tiny, 1, 5, 1, TYP_UINT8), 0);
  EXPECT_TRUE(no_gap->Process(*tiny, confidence, "").empty());
  EXPECT_EQ(confidence, 0.0f);
}

TEST(DynamicSegmentator, PaddingAndRenaming) {
  const auto renamed = Make(std::string("{") + R"("preprocessing": {"processing_steps": []}, )" +
                            Settings(R"(, "adapter_top_padding": 5, "adapter_bot_padding": 5)") + ", " + TwoLineLayout() +
                            R"(, "input_fields_sequence": ["surname", "nothing", "given"],
                                 "output_fields_sequence": ["first", "second", "third"]})");
  piximg::ImageGuard zone;
  LoadZone(zone, "two_lines");
  float confidence = 0.0f;
  const auto fields = renamed->Process(*zone, confidence, "");
  const auto drawn = DrawnFields("two_lines");
  ASSERT_EQ(fields.count("first"), 1u);
  ASSERT_EQ(fields.count("second"), 1u);
  EXPECT_EQ(fields.count("third"), 0u);
  EXPECT_EQ(fields.count("surname"), 0u);
  EXPECT_GE(IoU(fields.at("first").rect, drawn.at("surname")), 0.8);
  EXPECT_GE(IoU(fields.at("second").rect, drawn.at("given")), 0.8);
  EXPECT_GE(IoU(fields.at("surname_label").rect, drawn.at("surname_label")), 0.8);
}

TEST(DynamicSegmentator, OneInstanceServesEightThreads) {
  const auto segmentator =
      Make(std::string("{") + R"("preprocessing": {"processing_steps": []}, )" + Settings() + ", " + TwoLineLayout() + "}");
  piximg::ImageGuard zone;
  LoadZone(zone, "two_lines");
  ExpectSameOnEightThreads(*segmentator, *zone, 1);
}

}  // namespace
}  // namespace vsg

namespace vsg {
namespace {

// A 2000 x 1500 zone with cost 1: its ink sums times the scaled cost pass
// 2^31 many times over, which 32-bit scores could not hold.
TEST(DynamicSegmentator, ALargeZoneWithFullCost) {
  const double s = 3.125;
  auto n = [&](int value) { return std::to_string(static_cast<int>(value * s)); };
  auto field_line = [&](const char* a, const char* b) {
    return R"({"line_type": "field", "height": )" + n(26) + R"(, "delta_height": )" + n(8) + R"(, "fields": [
        {"field_type": "gap", "width": )" + n(40) + R"(, "delta_width": )" + n(40) + R"(},
        {"field_type": "field", "width": )" + n(230) + R"(, "delta_width": )" + n(90) +
           R"(, "cost": 1, "is_optional": false, "field_name": ")" + a + R"("},
        {"field_type": "gap", "width": )" + n(120) + R"(, "delta_width": )" + n(120) + R"(},
        {"field_type": "field", "width": )" + n(220) + R"(, "delta_width": )" + n(80) +
           R"(, "cost": 1, "is_optional": false, "field_name": ")" + b + R"("},
        {"field_type": "gap", "width": )" + n(300) + R"(, "delta_width": )" + n(300) + R"(}]})";
  };
  const std::string config = R"({"preprocessing": {"processing_steps": []}, )" + Settings() +
                             R"(, "layout": [{"line_type": "gap", "height": )" + n(40) + R"(, "delta_height": )" + n(40) +
                             "}, " + field_line("surname_label", "surname") + R"(, {"line_type": "gap", "height": )" +
                             n(50) + R"(, "delta_height": )" + n(50) + "}, " + field_line("given_label", "given") +
                             R"(, {"line_type": "gap", "height": 1500, "delta_height": 1500}]})";
  const auto segmentator = Make(config);
  piximg::ImageGuard small, zone;
  LoadZone(small, "two_lines");
  ASSERT_EQ(piximg::SetupPrototype(*zone, 2000, 1500, 1, TYP_UINT8), 0);
  // The drawn zone enlarged three and a bit times, nearest pixel, on white.
  for (int y = 0; y < 1500; ++y)
    for (int x = 0; x < 2000; ++x) {
      const int sy = static_cast<int>(y / s);
      piximg::GetLine(*zone, y)[x] = sy < small->height ? piximg::GetLine(*small, sy)[static_cast<int>(x / s)] : 255;
    }
  float confidence = 0.0f;
  const auto fields = segmentator->Process(*zone, confidence, "");
  EXPECT_GT(confidence, 0.9f);
  const auto drawn = DrawnFields("two_lines");
  ASSERT_EQ(fields.size(), drawn.size());
  for (const auto& [name, rect] : drawn) {
    const MinRect scaled{static_cast<int>(rect.x * s), static_cast<int>(rect.y * s), static_cast<int>(rect.width * s),
                         static_cast<int>(rect.height * s)};
    EXPECT_GE(IoU(fields.at(name).rect, scaled), 0.8) << name;
  }
}

}  // namespace
}  // namespace vsg
