// The "common" vertical segmentator on zones drawn by ImageMagick
// (tests/data/vsg/zones/make_zones.sh) and its layout matching.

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
#include "piximg/record.h"
#include "text/text_components.h"
#include "text/tests/zone_fixtures.h"
#include "text/vertical_segmentator.h"
#include "text/vsg/layout_matching.h"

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

const char* const kLayout = R"("layout": [
    {"name": "l1", "objects": [{"name": "surname_label"}, {"name": "surname"}]},
    {"name": "l2", "objects": [{"name": "given_label"}, {"name": "given"}]}])";

std::string Config(const std::string& processing, const std::string& extra = "") {
  return R"({"mclass": "VerticalSegmentator", "type": "common", "settings": {"processing": )" + processing +
         R"(, "settings": {"max_v_size": 45, "min_v_size": 8, "min_h_size": 10, "min_h_gap": 40}, )" + extra + kLayout +
         "}}";
}

qz::arch::FilePath ZoneDir() {
  static const auto loader =
      std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data/vsg");
  static const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  return qz::arch::FilePath(loader, "zones", storage, false, true);
}

std::unique_ptr<VerticalSegmentator> Make(const std::string& config) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(config, "config");
  return VerticalSegmentator::CreateFromConfig(qz::yajl::Node(document), ZoneDir());
}

// Dark text on white: a grey opening fills the letters of a word into one
// dark block, so that columns and rows of a field count as ink. The line cut
// (for touching lines) would take the rounded S and G for a new line start.
const char* const kOpen =
    R"({"use_morphology_open": true, "morphology_open_wx": 4, "morphology_open_wy": 3, "use_line_cut": false})";

TEST(CommonSegmentator, FindsTheDrawnFields) {
  const auto segmentator = Make(Config(kOpen));
  EXPECT_EQ(segmentator->GetName(), "common");
  EXPECT_EQ(segmentator->GetSupportedFields(),
            (std::set<std::string>{"given", "given_label", "surname", "surname_label"}));
  piximg::ImageGuard zone;
  LoadZone(zone, "two_lines");
  float confidence = 0.0f;
  const auto fields = segmentator->Process(*zone, confidence, "");
  EXPECT_EQ(confidence, 1.0f);
  const auto drawn = DrawnFields("two_lines");
  ASSERT_EQ(fields.size(), drawn.size());
  for (const auto& [name, rect] : drawn) {
    ASSERT_EQ(fields.count(name), 1u) << name;
    const FieldData& field = fields.at(name);
    EXPECT_GE(IoU(field.rect, rect), 0.8) << name << " " << field.rect.x << "," << field.rect.y << " "
                                          << field.rect.width << "x" << field.rect.height;
    EXPECT_EQ(field.angle, 0.0f);
    EXPECT_EQ(field.source_rect.x, field.rect.x);
    EXPECT_EQ(field.source_rect.height, field.rect.height);
  }
}

TEST(CommonSegmentator, MapsFieldsBackThroughTheDeskewRotation) {
  const std::string processing =
      R"({"use_morphology_open": true, "morphology_open_wx": 4, "morphology_open_wy": 3, "use_line_cut": false,
          "use_angle_detector": true})";
  const auto segmentator =
      Make(Config(processing, R"("deskewer_engine": {"mclass": "DeskewerEngine", "type": "common"}, )"));
  piximg::ImageGuard zone;
  LoadZone(zone, "two_lines_rot3");
  float confidence = 0.0f;
  const auto fields = segmentator->Process(*zone, confidence, "zone");
  EXPECT_EQ(confidence, 1.0f);
  const auto drawn = DrawnFields("two_lines_rot3");
  ASSERT_EQ(fields.size(), drawn.size());
  for (const auto& [name, rect] : drawn) {
    const FieldData& field = fields.at(name);
    EXPECT_NEAR(field.angle * 180.0 / 3.14159265358979, 3.0, 0.3) << name;
    // The drawn boxes are those of the turned words; the segmentator's is the
    // turned-back box of an upright band, which may drop a first letter whose
    // columns fill less than half the band after the nearest-pixel rotation.
    EXPECT_GE(IoU(field.source_rect, rect), 0.7) << name << " " << field.source_rect.x << "," << field.source_rect.y
                                                 << " " << field.source_rect.width << "x" << field.source_rect.height;
  }
}

TEST(CommonSegmentator, FallbackAndConfiguration) {
  // A blank zone matches nothing; may_empty names the last mandatory line's
  // first mandatory object.
  const auto empty = Make(Config(kOpen, R"("may_empty": true, "set_empty_fields": true, )"));
  piximg::ImageGuard blank;
  ASSERT_EQ(piximg::SetupPrototype(*blank, 200, 60, 3, TYP_UINT8), 0);
  for (int y = 0; y < 60; ++y) std::fill_n(piximg::GetLine(*blank, y), 600, std::uint8_t{255});
  float confidence = 0.0f;
  const auto fallback = empty->Process(*blank, confidence, "");
  EXPECT_EQ(confidence, 1.0f);
  ASSERT_EQ(fallback.size(), 1u);
  const FieldData& field = fallback.at("given_label");
  EXPECT_TRUE(field.is_empty);
  EXPECT_EQ((std::vector<int>{field.rect.x, field.rect.y, field.rect.width, field.rect.height}),
            (std::vector<int>{10, 7, 180, 45}));
  const auto plain = Make(Config(kOpen));
  EXPECT_TRUE(plain->Process(*blank, confidence, "").empty());
  EXPECT_EQ(confidence, 0.0f);

  // A flat zone with saturation and blink removal, and indents beyond the
  // image, stay inside the image.
  const auto odd = Make(R"({"mclass": "VerticalSegmentator", "type": "common", "settings": {
      "processing": {"use_saturation": true, "use_blink_removing": true, "blink_removing_percent": 0.5},
      "settings": {"indent_l": -5, "indent_r": -7, "step_x": -3, "step_y": -3}, "layout": []}})");
  EXPECT_TRUE(odd->Process(*blank, confidence, "").empty());

  // Errors.
  EXPECT_EQ(ErrorOf([] {
              Make(Config("{}", R"("network": {"recognizer_path": "garbage_recognizer.bin"}, )"));
            }),
            "CommonVerticalSegmentator::CommonVerticalSegmentator: failed to load and init network ");
  EXPECT_NE(ErrorOf([] {
              Make(R"({"mclass": "VerticalSegmentator", "type": "common", "settings": {"settings": {}, "layout": []}})");
            }).find("calling MaybeChild"),
            std::string::npos);
  EXPECT_FALSE(ErrorOf([] {
                 Make(R"({"mclass": "VerticalSegmentator", "type": "common", "settings": {"processing": {}, "layout": []}})");
               }).empty());
  // A number as deskewer is ignored; an empty network path loads nothing.
  EXPECT_NO_THROW(Make(Config("{}", R"("deskewer_engine": 5, "network": {"recognizer_path": ""}, )")));
  piximg::ImageGuard wide;
  ASSERT_EQ(piximg::SetupPrototype(*wide, 20, 20, 1, TYP_UINT16), 0);
  EXPECT_EQ(ErrorOf([&] { plain->Process(*wide, confidence, ""); }),
            "CommonVerticalSegmentator::Process: failed to allocate internal processing image");
}

TEST(CommonSegmentator, OneInstanceServesEightThreads) {
  const auto segmentator = Make(Config(kOpen));
  piximg::ImageGuard zone;
  LoadZone(zone, "two_lines");
  ExpectSameOnEightThreads(*segmentator, *zone, 5);
}

// ---- layout matching -----------------------------------------------------

DetectedLine Band(int fields) {
  DetectedLine line;
  for (int i = 0; i < fields; ++i) {
    FieldData field;
    field.confidence = 1.0f;
    field.rect = {i * 10, 0, 5, 5};
    line.fields.push_back(field);
  }
  return line;
}

LayoutLine Line(std::vector<std::pair<std::string, bool>> objects, bool optional = false) {
  LayoutLine line;
  line.is_optional = optional;
  for (const auto& [name, object_optional] : objects) line.objects.push_back({"field", name, object_optional});
  return line;
}

TEST(LayoutMatching, Cases) {
  struct Case {
    const char* what;
    std::vector<DetectedLine> bands;
    std::vector<LayoutLine> layout;
    float score;
    std::map<std::string, int> fields;  // name -> x of the field taken
  };
  const Case cases[] = {
      {"two bands, two lines", {Band(1), Band(1)}, {Line({{"a", false}}), Line({{"b", false}})}, 1.0f, {{"a", 0}, {"b", 0}}},
      {"the optional middle line is skipped",
       {Band(1), Band(1)},
       {Line({{"a", false}}), Line({{"m", false}}, true), Line({{"c", false}})},
       1.0f,
       {{"a", 0}, {"c", 0}}},
      {"too few bands", {Band(1), Band(1)}, {Line({{"a", false}}), Line({{"b", false}}), Line({{"c", false}})}, 0.0f, {}},
      {"too many bands", {Band(1), Band(1), Band(1)}, {Line({{"a", false}}), Line({{"b", false}})}, 0.0f, {}},
      {"three fields on mandatory, optional, mandatory",
       {Band(3)},
       {Line({{"a", false}, {"o", true}, {"c", false}})},
       1.0f,
       {{"a", 0}, {"o", 10}, {"c", 20}}},
      {"two fields: the optional object gets none",
       {Band(2)},
       {Line({{"a", false}, {"o", true}, {"c", false}})},
       1.0f,
       {{"a", 0}, {"c", 10}}},
      {"one field for two mandatory objects", {Band(1)}, {Line({{"a", false}, {"o", true}, {"c", false}})}, 0.0f, {}},
      {"optional then mandatory with one field", {Band(1)}, {Line({{"o", true}, {"a", false}})}, 1.0f, {{"a", 0}}},
      {"a line without objects", {Band(2)}, {Line({})}, 1.0f, {}},
      {"an optional line without objects", {Band(2)}, {Line({}, true)}, 0.5f, {}},
      {"a band on an optional line", {Band(1), Band(1)}, {Line({{"a", false}}, true), Line({{"b", false}})}, 0.8f,
       {{"a", 0}, {"b", 0}}},
      {"no bands", {}, {Line({{"a", false}})}, 0.0f, {}},
  };
  for (const Case& c : cases) {
    std::map<std::string, FieldData> fields;
    EXPECT_FLOAT_EQ(MatchLayout(c.bands, c.layout, fields), c.score) << c.what;
    ASSERT_EQ(fields.size(), c.fields.size()) << c.what;
    for (const auto& [name, x] : c.fields) EXPECT_EQ(fields.at(name).rect.x, x) << c.what << " " << name;
  }
  // Objects named alike on two lines: the upper band's field wins.
  DetectedLine upper = Band(1), lower = Band(1);
  upper.fields[0].rect.y = 1;
  lower.fields[0].rect.y = 2;
  std::map<std::string, FieldData> shared;
  EXPECT_EQ(MatchLayout({upper, lower}, {Line({{"x", false}}), Line({{"x", false}})}, shared), 1.0f);
  EXPECT_EQ(shared.at("x").rect.y, 1);
}

}  // namespace
}  // namespace vsg
