// The zone configuration: defaults, the geometry keys and their precedence,
// the checks' settings, output names, and workflows by path or inline.

#include <gtest/gtest.h>

#include "zpw/document_zone_configuration.h"
#include "zpw/tests/test_support.h"

namespace qz::zpw {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::FieldsWorkflow;
using testing::MakeZone;

const std::string kWorkflow = "\"workflow\": " + FieldsWorkflow("{}");

std::unique_ptr<DocumentZoneConfiguration> Zone(const std::string& members) {
  return MakeZone("{" + kWorkflow + (members.empty() ? "" : ", " + members) + "}");
}

std::string Bands(const DocumentZoneConfiguration& zone) {
  std::string text;
  for (const ZoneBand& b : zone.GetBands()) {
    text += "[" + std::to_string(b.x0) + " " + std::to_string(b.y0) + " " + std::to_string(b.x1) + " " +
            std::to_string(b.y1) + " " + std::to_string(b.thickness) + "]";
  }
  for (const RelativeZoneBand& b : zone.GetRelativeBands()) {
    char item[120];
    std::snprintf(item, sizeof item, "r[%g %g %g %g %g]", b.x0, b.y0, b.x1, b.y1, b.thickness);
    text += item;
  }
  return text;
}

TEST(ZoneConfiguration, DefaultsOfANodeWithOnlyAWorkflow) {
  const auto zone = Zone("");
  EXPECT_TRUE(zone->GetBands().empty());
  EXPECT_TRUE(zone->GetRelativeBands().empty());
  EXPECT_FALSE(zone->HasSizeOverride());
  EXPECT_EQ(zone->GetLeadSpectrumType(), "vis");
  EXPECT_EQ(zone->GetAcceptableHighlightFraction(), 0.01);
  EXPECT_EQ(zone->GetValidityFraction(), 0.0);
  EXPECT_EQ(zone->GetFingerFraction(), 0.0);
  EXPECT_EQ(zone->GetMinFieldCount(), 0);
  EXPECT_EQ(zone->GetHighlightRejectionType(), HIGHLIGHT_REJECTION_NO);
  EXPECT_TRUE(zone->GetOutputFingerFieldName().empty());
  EXPECT_FALSE(zone->GetUseSourceImage() || zone->GetFlipHorizontally() || zone->GetReduceImageChannels() ||
               zone->GetKeepOriginalResolution() || zone->GetKeepOriginalRatio() || zone->GetForceProcessing());
  EXPECT_EQ(zone->GetZoneName(), "tpl:zone");
  EXPECT_EQ(zone->GetTemplateName(), "tpl");
  EXPECT_EQ(zone->GetDocumentName(), "doc");
  ASSERT_NE(zone->GetWorkflow(), nullptr);
  EXPECT_EQ(zone->GetWorkflow()->GetName(), "test_fields");
}

TEST(ZoneConfiguration, GeometryKeysAndTheirPrecedence) {
  struct Case {
    const char* members;
    const char* bands;
  };
  const Case cases[] = {
      {R"("band": [1, 2, 3, 4, 5, 99])", "[1 2 3 4 5]"},
      {R"("rect": [10, 20, 100, 31])", "[10 35 110 35 31]"},
      {R"("relative_band": [0.1, 0.2, 0.9, 0.2, 0.05])", "r[0.1 0.2 0.9 0.2 0.05]"},
      {R"("relative_rect": [0.1, 0.2, 0.5, 0.1])", "r[0.1 0.25 0.6 0.25 0.1]"},
      {R"("bands": [[1, 2, 3, 4, 5], [6, 7, 8, 9, 10]])", "[1 2 3 4 5][6 7 8 9 10]"},
      {R"("rects": [[0, 0, 10, 4], [5, 5, 20, 7]])", "[0 2 10 2 4][5 8 25 8 7]"},
      {R"("relative_rects": [[0, 0, 1, 0.5]])", "r[0 0.25 1 0.25 0.5]"},
      {R"("rects": [])", ""},
      // The first key present in the order band, rect, relative_band,
      // relative_rect, bands, rects, relative_rects wins.
      {R"("rects": [[0, 0, 10, 4]], "band": [1, 2, 3, 4, 5])", "[1 2 3 4 5]"},
      {R"("bands": [[1, 2, 3, 4, 5]], "relative_rect": [0, 0, 1, 1])", "r[0 0.5 1 0.5 1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bands(*Zone(c.members)), c.bands) << c.members;
}

TEST(ZoneConfiguration, BadGeometryIsRefusedNamingTheKey) {
  struct Case {
    const char* members;
    const char* error;
  };
  const Case cases[] = {
      {R"("band": [1, 2, 3, 4])", "[config][band]: incorrect index: 4"},
      {R"("band": [1, 2, 3, 4, 0])",
       "DocumentZoneConfiguration: zone tpl:zone: \"band\" needs a positive thickness (height)"},
      {R"("rect": [10, 20, 100, -3])",
       "DocumentZoneConfiguration: zone tpl:zone: \"rect\" needs a positive thickness (height)"},
      {R"("rects": [[0, 0, 10, 4], [0, 0, 10, 0]])",
       "DocumentZoneConfiguration: zone tpl:zone: \"rects\" needs a positive thickness (height)"},
      {R"("relative_rect": [0, 0, 1, -0.5])",
       "DocumentZoneConfiguration: zone tpl:zone: \"relative_rect\" needs a positive thickness (height)"},
      {R"("rect": [2147483000, 0, 1000, 4])",
       "DocumentZoneConfiguration: zone tpl:zone: \"rect\" gives a coordinate outside the 32-bit range"},
      {R"("band": [1.5, 2, 3, 4, 5])", "[config][band][0]: node not an int"},
      {R"("size_override": [-10, 50])", "DocumentZoneConfiguration: zone tpl:zone: \"size_override\" must not be negative"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Zone(c.members); }), c.error) << c.members;
}

TEST(ZoneConfiguration, SizeOverrideNeedsBothValues) {
  const auto half = Zone(R"("size_override": [300, 0])");
  EXPECT_FALSE(half->HasSizeOverride());
  EXPECT_EQ(half->GetSizeOverride().width, 300);
  EXPECT_TRUE(Zone(R"("size_override": [300, 40])")->HasSizeOverride());
}

TEST(ZoneConfiguration, ChecksSettings) {
  const auto zone = Zone(R"("highlight_rejection": "full", "acceptable_highlight_fraction": 0.2,
      "validity_fraction": 1, "output_finger_field_name": "fingers", "finger_fraction": 0.25,
      "min_field_count": 300, "lead_spectrum_type": "ir", "use_source_image": true, "flip_horizontally": true,
      "keep_original_resolution": true, "keep_original_ratio": true, "reduce_image_channels": true,
      "force_processing": true)");
  EXPECT_EQ(zone->GetHighlightRejectionType(), HIGHLIGHT_REJECTION_FULL);
  EXPECT_EQ(zone->GetAcceptableHighlightFraction(), 0.2);
  EXPECT_EQ(zone->GetValidityFraction(), 1.0);
  EXPECT_EQ(zone->GetOutputFingerFieldName(), "fingers");
  EXPECT_EQ(zone->GetFingerFraction(), 0.25);
  // Stored configurations rely on the count being kept in eight bits.
  EXPECT_EQ(zone->GetMinFieldCount(), 44);
  EXPECT_EQ(Zone(R"("min_field_count": -1)")->GetMinFieldCount(), 255);
  EXPECT_EQ(zone->GetLeadSpectrumType(), "ir");
  EXPECT_TRUE(zone->GetUseSourceImage() && zone->GetFlipHorizontally() && zone->GetKeepOriginalResolution() &&
              zone->GetKeepOriginalRatio() && zone->GetReduceImageChannels() && zone->GetForceProcessing());
  EXPECT_EQ(Zone(R"("highlight_rejection": "core")")->GetHighlightRejectionType(), HIGHLIGHT_REJECTION_CORE);
  EXPECT_EQ(Zone(R"("highlight_rejection": "no")")->GetHighlightRejectionType(), HIGHLIGHT_REJECTION_NO);
  EXPECT_EQ(ErrorOf([] { Zone(R"("highlight_rejection": "Core")"); }),
            "Unknown type of highlight rejector: Core. The allowed list of types are: core, full, no");
  EXPECT_EQ(ErrorOf([] { Zone(R"("use_source_image": 1)"); }), "[config][use_source_image]: node not a boolean");
}

TEST(ZoneConfiguration, OutputFieldNames) {
  const auto zone = Zone(R"("fields_prefix": "a_", "fields_postfix": "_b",
                           "fields_translation": {"number": "doc_number"})");
  EXPECT_EQ(zone->GetOutputFieldName("number"), "a_doc_number_b");
  EXPECT_EQ(zone->GetOutputFieldName("name"), "a_name_b");
  EXPECT_EQ(Zone("")->GetOutputFieldName("name"), "name");
}

TEST(ZoneConfiguration, AWorkflowByPathIsSharedAndAnInlineOneIsPrivate) {
  const Bundle bundle;
  const auto first = MakeZone(R"({"workflow": "workflows/fields_a.json"})", bundle);
  const auto second = MakeZone(R"({"workflow": ":/workflows/fields_a.json"})", bundle);
  EXPECT_EQ(first->GetWorkflow(), second->GetWorkflow());
  const std::string inline_zone = "{" + kWorkflow + "}";
  EXPECT_NE(MakeZone(inline_zone, bundle)->GetWorkflow(), MakeZone(inline_zone, bundle)->GetWorkflow());
}

TEST(ZoneConfiguration, WorkflowErrors) {
  EXPECT_EQ(ErrorOf([] { MakeZone(R"({"band": [0, 0, 1, 1, 1]})"); }),
            "[config][workflow]: calling MaybeChild(type) from non-existing node");
  EXPECT_EQ(ErrorOf([] { MakeZone(R"({"workflow": {"type": "test_fields"}})"); }),
            "Trying to configure ZoneProcessingWorkflow test_fields without specified \"mclass\"");
  EXPECT_EQ(ErrorOf([] { MakeZone(R"({"workflow": {"mclass": "ZoneProcessingWorkflows", "type": "x"}})"); }),
            "Trying to configure ZoneProcessingWorkflow with a config of mclass ZoneProcessingWorkflows");
  EXPECT_EQ(ErrorOf([] { MakeZone(R"({"workflow": {"mclass": "ZoneProcessingWorkflow", "type": "ocr"}})"); }),
            "ZoneProcessingWorkflow ocr is not registered");
  // A path without a component cache behind it.
  const testing::Json config(R"({"workflow": "workflows/fields_a.json"})");
  EXPECT_NE(ErrorOf([&] {
              DocumentZoneConfiguration zone(config.root, qz::arch::FilePath(), DocumentZoneInfo{});
            }).find("FilePath::GetComponent<T>: ComponentStorage is expired or has never been created"),
            std::string::npos);
}

}  // namespace
}  // namespace qz::zpw
