// The template image integrators built from configuration files: settings
// and their defaults, the factory texts, the shared attributes integrator
// and the cycle guard, and the field requirements reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recognizer/template_image/attributes_integrators.h"
#include "test_support.h"

namespace {

using template_image_test::Bundle;
using tolvex_internal::ConfidenceCalcType;
using tolvex_internal::TemplateImageIntegratorImpl;
using ::testing::HasSubstr;

const char* kPriority = R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
    "settings": {"priority": ["A", "B"], "attribute": "side"}})";

std::string Tii(const std::string& settings) {
  return R"({"mclass": "TemplateImageIntegrator", "type": "template_image_integrator", "settings": )" + settings + "}";
}

std::string LoadError(const Bundle& bundle, const std::string& file) {
  try {
    bundle.Integrator(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(TemplateImageIntegrator, DefaultsOfEverySetting) {
  Bundle bundle("defaults");
  bundle.Write("attrs.json", kPriority);
  bundle.Write("tii.json", Tii(R"({"attributes_integrator": "attrs.json",
                                   "flare_detector": "missing.json"})"));
  const auto integrator = bundle.Integrator("tii.json");
  ASSERT_EQ(integrator->GetName(), "template_image_integrator");
  const auto& p = dynamic_cast<const TemplateImageIntegratorImpl&>(*integrator).GetParams();
  EXPECT_FALSE(p.use_last_accepted);
  EXPECT_TRUE(p.use_flare);
  EXPECT_FALSE(p.compute_absent_flare);
  EXPECT_EQ(p.flare_threshold, 240);  // the detector file is not read
  EXPECT_TRUE(p.use_focus);
  EXPECT_TRUE(p.use_confidence);
  EXPECT_EQ(p.confidence_single_field_calc_type, ConfidenceCalcType::Minimum);
  EXPECT_EQ(p.conf_full_tpl_calc_type_, ConfidenceCalcType::Offset);
  EXPECT_EQ(p.threshold_conf, 0.95f);
  EXPECT_EQ(p.flare_delta_y, 5);
  EXPECT_EQ(p.flare_symb_x, 2);
  EXPECT_EQ(p.flare_space_x, 2);
  EXPECT_EQ(p.flare_final_threshold, 1.0f);
  EXPECT_EQ(p.flare_high_threshold_col, 0.5f);
  EXPECT_EQ(p.flare_low_threshold_col, 0.3f);
  EXPECT_TRUE(p.use_terminality_index);
  EXPECT_EQ(p.focus_options_.fill_value, 255);
  EXPECT_EQ(p.focus_options_.mark_value, 0);
  EXPECT_EQ(p.focus_options_.trigger_value, 255);
  EXPECT_EQ(p.out_of_frame_threshold, 0.15f);
}

TEST(TemplateImageIntegrator, ReadsSettingsAndTheFlareDetector) {
  Bundle bundle("settings");
  bundle.Write("attrs.json", kPriority);
  bundle.Write("flare/detector.json", R"({"threshold": 200})");
  bundle.Write("tii.json", Tii(R"({"attributes_integrator": "attrs.json", "compute_absent_flare": true,
      "flare_detector": "flare/detector.json", "confidence_single_field_calc_type": "median",
      "confidence_full_tpl_calc_type": "Mean", "threshold_conf": 0.5, "flare_delta_y": 7,
      "focus_options": {"recognize_code": 300, "unwrap_radius_percent": 254}, "out_of_frame_threshold": 0.25,
      "use_last_accepted": true})"));
  const auto& p =
      dynamic_cast<const TemplateImageIntegratorImpl&>(*bundle.Integrator("tii.json")).GetParams();
  EXPECT_EQ(p.flare_threshold, 200);
  EXPECT_EQ(p.confidence_single_field_calc_type, ConfidenceCalcType::Median);
  EXPECT_EQ(p.conf_full_tpl_calc_type_, ConfidenceCalcType::Minimum);  // capitalised: not a word
  EXPECT_EQ(p.threshold_conf, 0.5f);
  EXPECT_EQ(p.flare_delta_y, 7);
  EXPECT_EQ(p.focus_options_.fill_value, 44);  // 300's low 8 bits
  EXPECT_EQ(p.focus_options_.mark_value, 0);
  EXPECT_EQ(p.focus_options_.trigger_value, 254);
  EXPECT_EQ(p.out_of_frame_threshold, 0.25f);
  EXPECT_TRUE(p.use_last_accepted);
}

TEST(TemplateImageIntegrator, FactoryTextsAndRefusedSettings) {
  Bundle bundle("factory");
  bundle.Write("attrs.json", kPriority);
  bundle.Write("foo.json", R"({"mclass": "TemplateImageIntegrator", "type": "foo"})");
  bundle.Write("no_mclass.json", R"({"type": "template_image_integrator"})");
  bundle.Write("other.json", R"({"mclass": "ImageIntegrator", "type": "template_image_integrator"})");
  bundle.Write("no_attrs.json", Tii("{}"));
  bundle.Write("bad_type.json", Tii(R"({"attributes_integrator": "attrs.json", "use_flare": 1})"));
  EXPECT_THAT(LoadError(bundle, "foo.json"), HasSubstr("TemplateImageIntegrator foo is not registered"));
  EXPECT_THAT(LoadError(bundle, "no_mclass.json"),
              HasSubstr("Trying to configure TemplateImageIntegrator template_image_integrator without specified "
                        "\"mclass\""));
  EXPECT_THAT(LoadError(bundle, "other.json"),
              HasSubstr("Trying to configure TemplateImageIntegrator with a config of mclass ImageIntegrator"));
  EXPECT_THAT(LoadError(bundle, "no_attrs.json"), HasSubstr("no such child: attributes_integrator"));
  EXPECT_THAT(LoadError(bundle, "bad_type.json"), HasSubstr("use_flare"));
  EXPECT_EQ(tolvex_internal::GetTemplateImageIntegratorKeys(),
            (std::vector<std::string>{"template_image_integrator", "multi_attributes", "priority_attributes"}));
}

TEST(TemplateImageIntegrator, SharesAttributesIntegratorsAndRefusesCycles) {
  Bundle bundle("sharing");
  bundle.Write("attrs.json", kPriority);
  bundle.Write("one.json", Tii(R"({"attributes_integrator": "attrs.json"})"));
  bundle.Write("two.json", Tii(R"({"attributes_integrator": "attrs.json"})"));
  bundle.Write("self.json", Tii(R"({"attributes_integrator": "self.json"})"));
  bundle.Write("a.json", Tii(R"({"attributes_integrator": "b.json"})"));
  bundle.Write("b.json", Tii(R"({"attributes_integrator": "a.json"})"));
  const auto one = bundle.Integrator("one.json");
  const auto two = bundle.Integrator("two.json");
  EXPECT_EQ(dynamic_cast<const TemplateImageIntegratorImpl&>(*one).GetAttributesIntegrator(),
            dynamic_cast<const TemplateImageIntegratorImpl&>(*two).GetAttributesIntegrator());
  EXPECT_EQ(dynamic_cast<const TemplateImageIntegratorImpl&>(*one).GetAttributesIntegrator(),
            bundle.Integrator("attrs.json"));
  // A configuration that reaches itself fails in the storage's guard.
  EXPECT_THAT(LoadError(bundle, "self.json"), HasSubstr("Configuration cycle: \"self.json\" is loaded again"));
  EXPECT_THAT(LoadError(bundle, "a.json"), HasSubstr("Configuration cycle: \"a.json\" is loaded again"));
}

TEST(AttributesIntegrators, RefusedSettings) {
  Bundle bundle("attribute_settings");
  bundle.Write("no_list.json", R"({"mclass": "TemplateImageIntegrator", "type": "multi_attributes", "settings": {}})");
  bundle.Write("not_string.json", R"({"mclass": "TemplateImageIntegrator", "type": "multi_attributes",
      "settings": {"attributes_list": {"side": 3}}})");
  bundle.Write("priority_not_array.json", R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
      "settings": {"priority": "A"}})");
  bundle.Write("priority_trash.json", R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
      "settings": {"priority": ["A", 2]}})");
  bundle.Write("min_not_int.json", R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
      "settings": {"min_samples": 1.5}})");
  EXPECT_THAT(LoadError(bundle, "no_list.json"), HasSubstr("no such child: attributes_list"));
  EXPECT_THAT(LoadError(bundle, "not_string.json"),
              HasSubstr("Node 'attributes_list' must contain path to attribute integrator"));
  EXPECT_THAT(LoadError(bundle, "priority_not_array.json"), HasSubstr("non-array nodes cannot fill vectors"));
  EXPECT_THAT(LoadError(bundle, "priority_trash.json"), HasSubstr("trash in array"));
  EXPECT_THAT(LoadError(bundle, "min_not_int.json"), HasSubstr("node not an int"));
}

TEST(FieldRequirements, ListsMatchGroupsNamesAndOffsets) {
  Bundle bundle("requirements");
  bundle.Write("tpl/requirements.json", R"({
      "required_fields": ["number", "name"], "optional_fields": ["date"],
      "optional_string_fields": ["full_name"], "must_exist_fields": ["photo"],
      "must_exist_string_fields": ["surname"],
      "match": {"0OQ": ["number", "date"], "1I": ["number"], "5S": "not a list", "8B": ["extra", "extra"]},
      "phys2logic": {"zz_logical": ["p"], "a_logical": ["p", "q"]},
      "tpl_name": "passport", "root_offsets": "offsets/templates.json"})");
  bundle.Write("tpl/offsets/templates.json", R"({"passport": {"integrators": {
      "number": "integrators/number.json", "__default__": "integrators/default.json",
      "name": "integrators/minus.json"}}})");
  bundle.Write("tpl/offsets/integrators/number.json",
               R"({"type": "common", "settings": {"weighting_rejector": "rejectors/worst.json"}})");
  bundle.Write("tpl/offsets/integrators/rejectors/worst.json",
               R"({"type": "worst_character", "settings": {"worst_character_offset": 2}})");
  bundle.Write("tpl/offsets/integrators/default.json",
               R"({"type": "common", "settings": {"weighting_rejector": "rejectors/one.json"}})");
  bundle.Write("tpl/offsets/integrators/rejectors/one.json",
               R"({"type": "worst_character", "settings": {"worst_character_offset": 1}})");
  bundle.Write("tpl/offsets/integrators/minus.json",
               R"({"type": "common", "settings": {"weighting_rejector": "rejectors/minus.json"}})");
  bundle.Write("tpl/offsets/integrators/rejectors/minus.json",
               R"({"type": "worst_character", "settings": {"worst_character_offset": -1}})");
  bundle.Write("attrs.json", kPriority);
  const auto r = bundle.Integrator("attrs.json")->LoadFieldRequirements(bundle.Path("tpl/requirements.json"));
  EXPECT_EQ(r->required_fields, (std::vector<std::string>{"number", "name"}));
  EXPECT_EQ(r->optional_fields, (std::vector<std::string>{"date"}));
  EXPECT_EQ(r->optional_string_fields, (std::vector<std::string>{"full_name"}));
  EXPECT_EQ(r->must_exist_fields, (std::vector<std::string>{"photo"}));
  EXPECT_EQ(r->must_exist_string_fields, (std::vector<std::string>{"surname"}));
  // Stored key order: shorter keys first, then by bytes.
  EXPECT_EQ(r->match_groups, (std::vector<std::string>{"1I", "5S", "8B", "0OQ"}));
  EXPECT_EQ(r->field_match_groups.at("number"), (std::vector<std::int32_t>{0, 3}));
  EXPECT_EQ(r->field_match_groups.at("date"), (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(r->field_match_groups.at("name").empty());
  EXPECT_EQ(r->field_match_groups.at("extra"), (std::vector<std::int32_t>{2, 2}));
  // "zz_logical" comes after "a_logical" in stored order.
  EXPECT_EQ(r->phys2logic.at("p"), "zz_logical");
  EXPECT_EQ(r->phys2logic.at("q"), "a_logical");
  EXPECT_EQ(r->tpl_name, "passport");
  EXPECT_EQ(r->worst_character_offsets.at("number"), 2);
  EXPECT_EQ(r->worst_character_offsets.at("name"), 1);  // -1 takes the default
  EXPECT_EQ(r->worst_character_offsets.at("date"), 1);

  bundle.Write("tpl/other.json", R"({"required_fields": ["number"], "tpl_name": "visa",
      "root_offsets": "offsets/templates.json"})");
  const auto other = bundle.Integrator("attrs.json")->LoadFieldRequirements(bundle.Path("tpl/other.json"));
  EXPECT_EQ(other->worst_character_offsets.at("number"), 0);
  bundle.Write("tpl/empty.json", "{}");
  const auto empty = bundle.Integrator("attrs.json")->LoadFieldRequirements(bundle.Path("tpl/empty.json"));
  EXPECT_TRUE(empty->required_fields.empty() && empty->match_groups.empty() && empty->phys2logic.empty());
  bundle.Write("tpl/bad.json", R"({"required_fields": [1]})");
  EXPECT_THROW(bundle.Integrator("attrs.json")->LoadFieldRequirements(bundle.Path("tpl/bad.json")),
               std::exception);
}

}  // namespace
