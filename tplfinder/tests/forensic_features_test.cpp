#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tplfinder/forensic_template_features.h"
#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

ForensicTemplateFeatures Make(const std::string& json_text) {
  const Json json(json_text);
  return ForensicTemplateFeatures(json.root, qz::arch::FilePath().WithPath("bundle/forensic"));
}

std::string WithFields(const std::string& fields) {
  return R"({"name": "f", "size_px": [1000, 600], "ovd_templates": {}, "internal_fields": )" + fields + "}";
}

TEST(ForensicFeatures, DescriptionFromTheBundle) {
  const Bundle bundle = Bundle::Folder();
  const auto forensic = bundle.Path("bundle/forensic/passport.json").GetComponent<ForensicTemplateFeatures>();
  EXPECT_EQ(forensic->GetName(), "passport_forensic");
  EXPECT_EQ(forensic->GetSizePx().width, 1000);
  const OvdTemplateElement& element = forensic->GetOvdTemplates().at("hologram").at(0);
  EXPECT_EQ(element.type, "kinegram");
  EXPECT_DOUBLE_EQ(element.rect.x, 0.1);
  EXPECT_DOUBLE_EQ(element.rect.y, 0.1);
  EXPECT_DOUBLE_EQ(element.rect.width, 0.5);
  EXPECT_DOUBLE_EQ(element.rect.height, 0.5);
  EXPECT_TRUE(element.supported);
  EXPECT_EQ(forensic->FindOvdTemplateName(7), "hologram");
  const ForensicInternalField& photo = forensic->GetInternalFields().at("photo");
  EXPECT_EQ(photo.type, 3);
  EXPECT_EQ(photo.area_kind, ForensicInternalField::kSingleArea);
  EXPECT_EQ(photo.match_list, (std::set<std::int32_t>{7}));
  EXPECT_EQ(photo.photo_zone.height, 4);
  EXPECT_EQ(photo.mask_path.GetPath(), "bundle/forensic/masks/photo.png");
  const ForensicInternalField& rest = forensic->GetInternalFields().at("rest");
  EXPECT_EQ(rest.area_kind, ForensicInternalField::kNoArea);
  EXPECT_TRUE(rest.match_list.empty());
  EXPECT_EQ(rest.photo_zone.width, 0);
  EXPECT_EQ(rest.mask_path.GetPath(), "");
}

TEST(ForensicFeatures, SizeMustBeTwoPositiveIntegers) {
  const std::string error =
      "ForensicTemplateFeatures::ForensicTemplateFeatures: bundle/forensic do not have mandatory field \"size_px\" or "
      "the field not an array of the length 2";
  for (const char* size : {R"("size_px": [1000],)", "", R"("size_px": [0, 600],)", R"("size_px": [1000, -1],)",
                           R"("size_px": [1000, 600, 1],)", R"("size_px": "1000x600",)"}) {
    EXPECT_EQ(ErrorOf([&] {
                Make(std::string(R"({"name": "f", )") + size + R"( "ovd_templates": {}, "internal_fields": {}})");
              }),
              error)
        << size;
  }
  const ForensicTemplateFeatures empty = Make(WithFields("{}"));
  EXPECT_TRUE(empty.GetOvdTemplates().empty());
  EXPECT_TRUE(empty.GetInternalFields().empty());
  EXPECT_EQ(empty.FindOvdTemplateName(7), "");
}

TEST(ForensicFeatures, AreaKindsAndTheirTests) {
  const ForensicTemplateFeatures f = Make(WithFields(R"({
      "one": {"type": 1, "area": [10, 20, 30, 40]},
      "flat": {"type": 1, "area": [10, 10, 100, 0]},
      "list": {"type": 1, "area": [[0, 0, 10, 10], [5, 5, 10, 10]]},
      "none": {"type": 1, "area": "rest"},
      "huge": {"type": 1, "area": [-2000000000, -2000000000, 2147483647, 2147483647]}})"));
  const auto& fields = f.GetInternalFields();
  EXPECT_EQ(fields.at("flat").area_kind, ForensicInternalField::kNoArea);
  EXPECT_EQ(fields.at("list").area_kind, ForensicInternalField::kAreaList);

  const ForensicInternalField& one = fields.at("one");
  EXPECT_TRUE(one.Contains(10, 20));
  EXPECT_TRUE(one.Contains(40, 60));
  EXPECT_FALSE(one.Contains(41, 60));
  EXPECT_EQ(one.IntersectionArea({40, 20, 10, 10}), 0);
  EXPECT_EQ(one.IntersectionArea({0, 0, 20, 30}), 100);
  EXPECT_EQ(fields.at("list").IntersectionArea({0, 0, 20, 20}), 200);
  EXPECT_TRUE(fields.at("list").Contains(15, 15));
  EXPECT_FALSE(fields.at("list").Contains(16, 3));
  EXPECT_EQ(ErrorOf([&] { fields.at("none").Contains(1, 1); }), "Not implemented");
  EXPECT_EQ(ErrorOf([&] { fields.at("none").IntersectionArea({0, 0, 1, 1}); }), "Not implemented");

  // Rectangles spanning the 32-bit range: areas in 64 bits, no overflow.
  const ForensicInternalField& huge = fields.at("huge");
  EXPECT_EQ(huge.IntersectionArea({0, 0, 2147483647, 2147483647}), std::int64_t{147483647} * 147483647);
  EXPECT_EQ(huge.IntersectionArea({-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}),
            std::int64_t{1999999999} * 1999999999);
  EXPECT_TRUE(huge.Contains(-1, -1));
}

TEST(ForensicFeatures, FirstTemplateByNameHoldingAnId) {
  const ForensicTemplateFeatures f = Make(
      R"({"name": "f", "size_px": [100, 100], "internal_fields": {}, "ovd_templates": {
          "b": [{"type": "t", "rect": [0, 0, 1, 1], "supported": false, "id": 7}],
          "a": [{"type": "t", "rect": [0, 0, 1, 1], "supported": true, "id": 3},
                {"type": "t", "rect": [0, 0, 1, 1], "supported": true, "id": 7}]}})");
  EXPECT_EQ(f.FindOvdTemplateName(7), "a");
  EXPECT_EQ(f.FindOvdTemplateName(3), "a");
  EXPECT_EQ(f.FindOvdTemplateName(8), "");
}

TEST(ForensicFeatures, MalformedMembersFailWithTheNodeErrors) {
  EXPECT_EQ(ErrorOf([] { Make(WithFields(R"({"x": {"type": 1, "area": []}})")); }),
            "[config][internal_fields][x][area]: incorrect index: 0");
  EXPECT_EQ(ErrorOf([] { Make(WithFields(R"({"x": {"type": 1, "area": [1, 2, 3]}})")); }),
            "[config][internal_fields][x][area]: incorrect index: 3");
  EXPECT_EQ(ErrorOf([] { Make(WithFields("[]")); }), "[config][internal_fields]: non-object nodes has no key-childs");
}

}  // namespace
}  // namespace qz::tplfinder
