// "mrz_formatter" and "mrz_formatter_new" over the ICAO specimens read as OCR
// cells with plausible alternatives, with a test attributes integrator.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "attributes_union.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

std::unique_ptr<Postprocessor> Formatter(const std::string& type = "mrz_formatter", const std::string& extra = "",
                                         bool integrator = true) {
  RegisterAttributesUnion();
  std::string settings = R"({"mrz_types": "mrz_types.json")";
  if (integrator) settings += std::string(R"(, "attributes_integrator": )") + kAttributesUnion;
  settings += extra + "}";
  return Make(type, settings, MrzEnginePath());
}

// The lines as fields of the given names, each with an attribute "line" of
// its index.
OcrFieldCollection LineFields(const Lines& lines, const std::vector<std::string>& names, float top = 0.9f) {
  OcrFieldCollection fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    OcrField field(Noisy(lines[i], top), ConfidenceInfo());
    field.attributes["line" + std::to_string(i)] = names[i];
    fields[names[i]] = field;
  }
  return fields;
}

const std::vector<std::string> kTwo = {"mrz2_line1", "mrz2_line2"};
const std::vector<std::string> kThree = {"mrz3_line1", "mrz3_line2", "mrz3_line3"};
const std::vector<std::string> kTwoRotated = {"rotated_mrz2_line1", "rotated_mrz2_line2"};

std::string Joined(const Lines& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

TEST(MrzFormatter, SpecimensBecomeFullMrz) {
  const auto formatter = Formatter();
  const struct {
    Lines lines;
    std::vector<std::string> names;
    std::size_t cells;
  } cases[] = {{kTd3, kTwo, 88}, {kTd2, kTwo, 72}, {kTd1, kThree, 90}, {kMrva, kTwo, 88}, {kMrvb, kTwo, 72}};
  for (const auto& c : cases) {
    OcrFieldCollection fields = LineFields(c.lines, c.names);
    fields["mrz_status"] = OcrField(OcrString("processed"), ConfidenceInfo({ConfidenceEntry("z", "z", 0.5f, 0.5f)}));
    fields["other"] = OcrField(OcrString("text"), ConfidenceInfo());
    const OcrField status = fields.at("mrz_status");
    formatter->Postprocess(fields, {});
    ASSERT_EQ(fields.size(), 2u);
    const OcrField& full = fields.at("full_mrz");
    EXPECT_EQ(full.value.cells.size(), c.cells);
    EXPECT_EQ(Text(full), Joined(c.lines));
    ASSERT_EQ(full.confidence.entries.size(), 1u);
    const ConfidenceEntry& entry = full.confidence.entries[0];
    EXPECT_EQ(entry.class_name + "/" + entry.type_name, "formatter/mrz_formatter");
    EXPECT_EQ(entry.self_confidence, 1.0f);
    EXPECT_EQ(entry.cumulative_confidence, 1.0f);
    EXPECT_TRUE(full.is_accepted);
    EXPECT_FALSE(full.is_terminal);
    EXPECT_EQ(full.attributes.size(), c.lines.size());  // the group's own lines only
    EXPECT_EQ(full.value.cells[0].variants.size(), c.lines[0][0] == 'I' ? 2u : 1u);  // cells copied whole
    EXPECT_EQ(Text(fields.at("mrz_status")), "processed");
    EXPECT_EQ(fields.at("mrz_status").confidence.entries[0].cumulative_confidence, 0.5f);
  }
}

TEST(MrzFormatter, TheBetterReadingWinsAndTiesKeepTheUnrotatedAndThreeLineGroups) {
  const auto formatter = Formatter();
  OcrFieldCollection fields = LineFields(kTd3, kTwo, 0.6f);
  for (auto& [name, field] : LineFields(kTd3, kTwoRotated, 0.95f)) fields[name] = field;
  fields.at("rotated_mrz2_line1").attributes = {{"rotated", "yes"}};
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("full_mrz").attributes.count("rotated"), 1u);

  fields = LineFields(kTd3, kTwo, 0.9f);
  for (auto& [name, field] : LineFields(kTd3, kTwoRotated, 0.9f)) fields[name] = field;
  fields.at("rotated_mrz2_line1").attributes = {{"rotated", "yes"}};
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("full_mrz").attributes.count("rotated"), 0u);
}

TEST(MrzFormatter, AShortFirstLineOfThreeIsPaddedWithFillers) {
  const auto formatter = Formatter();
  OcrFieldCollection fields = LineFields({"I<UTOD231", kTd1[1], kTd1[2]}, kThree);
  formatter->Postprocess(fields, {});
  const OcrField& full = fields.at("full_mrz");
  ASSERT_EQ(full.value.cells.size(), 90u);
  EXPECT_EQ(Text(full), "I<UTOD231" + std::string(21, '<') + kTd1[1] + kTd1[2]);
  EXPECT_EQ(full.value.cells[9].confidence, 1.0f);
  EXPECT_EQ(full.value.cells[9].quad.b.x, 0);
}

TEST(MrzFormatter, RejectionsAndCollectionsLeftAsTheyAre) {
  const auto formatter = Formatter();
  const std::string reason = "rejected by MRZ type or wrong found mrz lines length";
  // Lines of the wrong length.
  OcrFieldCollection fields = LineFields({kTd3[0].substr(0, 40), kTd3[1].substr(0, 40)}, kTwo);
  fields["mrz_status"] = OcrField(OcrString("processed"), ConfidenceInfo());
  formatter->Postprocess(fields, {});
  ASSERT_EQ(fields.size(), 1u);
  const OcrField& status = fields.at("mrz_status");
  EXPECT_TRUE(status.value.cells.empty());
  EXPECT_EQ(status.attributes, (std::map<std::string, std::string>{{"reason", reason}}));
  EXPECT_EQ(status.confidence.entries.size(), 1u);

  // A lone first line of 4 cells is no MRZ at all.
  for (const std::string& line : {std::string("P<UT"), std::string()}) {
    fields = LineFields({line}, kTwo);
    formatter->Postprocess(fields, {});
    EXPECT_EQ(Contents(fields), Lines{"mrz_status=skipped_empty"}) << line;
  }
  fields = LineFields({"P<UTO"}, kTwo);
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("mrz_status").attributes.at("reason"), reason);

  fields.clear();
  formatter->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), Lines{"mrz_status=skipped_empty"});
  // Only a status, or no integrator: nothing changes.
  formatter->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), Lines{"mrz_status=skipped_empty"});
  fields = LineFields(kTd3, kTwo);
  Formatter("mrz_formatter", "", false)->Postprocess(fields, {});
  EXPECT_EQ(fields.size(), 2u);
}

TEST(MrzFormatter, NaNConfidencesNeverMakeATypeWin) {
  const auto formatter = Formatter();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  OcrFieldCollection fields = LineFields(kTd3, kTwo, nan);
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("mrz_status").attributes.count("reason"), 1u);
  EXPECT_EQ(fields.count("full_mrz"), 0u);

  fields = LineFields(kTd3, kTwo, nan);
  for (auto& [name, field] : LineFields(kTd3, kTwoRotated, 0.5f)) fields[name] = field;
  fields.at("rotated_mrz2_line1").attributes = {{"rotated", "yes"}};
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("full_mrz").attributes.count("rotated"), 1u);
}

TEST(MrzFormatter, ABlankCellAtALineEndLeavesTheCollectionUnchanged) {
  const auto formatter = Formatter();
  OcrFieldCollection fields = LineFields(kTd3, kTwo);
  fields.at("mrz2_line2").value.cells.push_back(OcrCell());
  EXPECT_EQ(ErrorOf([&] { formatter->Postprocess(fields, {}); }), "OcrCell::GetBestByConfidence: no variants");
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.at("mrz2_line2").value.cells.size(), 45u);
}


TEST(MrzFormatter, EqualScoresGoToTheThreeLineGroup) {
  const TempBundle bundle("mrz_formatter");
  bundle.Write("a.json", R"({"__type__": "two", "pattern": ["**", "**"], "layout": ["AA", "BB"],
                             "layout_legend": {"A": "a", "B": "b"}})");
  bundle.Write("b.json", R"({"__type__": "three", "pattern": ["**", "**", "**"], "layout": ["AA", "BB", "CC"],
                             "layout_legend": {"A": "a", "B": "b", "C": "c"}})");
  RegisterAttributesUnion();
  const auto formatter = Make("mrz_formatter",
                              std::string(R"({"mrz_types": {"x": "a.json", "y": "b.json"}, "attributes_integrator": )") +
                                  kAttributesUnion + "}",
                              bundle.Path());
  OcrFieldCollection fields = LineFields({"AB", "CD"}, kTwo, 1.0f);
  for (auto& [name, field] : LineFields({"EF", "GH", "IJ"}, kThree, 1.0f)) fields[name] = field;
  formatter->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), Lines{"full_mrz=EFGHIJ"});
}

TEST(MrzFormatter, RefusedTypeFiles) {
  const TempBundle bundle("mrz_formatter");
  bundle.Write("empty.json", R"({"__type__": "t", "pattern": [], "layout": [], "layout_legend": {}})");
  bundle.Write("no_layout.json", R"({"__type__": "t", "pattern": ["A"], "layout_legend": {}})");
  const auto make = [&](const std::string& file) {
    Make("mrz_formatter", R"({"mrz_types": {"t": ")" + file + R"("}})", bundle.Path());
  };
  EXPECT_EQ(ErrorOf([&] { make("empty.json"); }), "MRZ type file empty.json: \"pattern\" holds no lines");
  EXPECT_NE(ErrorOf([&] { make("no_layout.json"); }).find("no such child: layout"), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { Make("mrz_formatter", R"({"mrz_types": {"t": "types/td3.json"},
      "attributes_integrator": {"mclass": "OcrFieldIntegrator", "type": "no_such"}})", MrzEnginePath()); }),
            "OcrFieldIntegrator no_such is not registered");
}

TEST(MrzFormatterNew, PrefixedLinesRawNamesAndRotation) {
  const auto formatter = Formatter("mrz_formatter_new", R"(, "fields_prefix": "zone")");
  OcrFieldCollection fields = LineFields(kTd3, {"zone_mrz_line1", "zone_mrz_line2"});
  fields.at("zone_mrz_line1").attributes["CorrespondingRawFieldNames"] = "b,a";
  fields.at("zone_mrz_line2").attributes["CorrespondingRawFieldNames"] = "a,";
  fields["mrz_line1"] = OcrField(Noisy("ignored"), ConfidenceInfo());
  formatter->Postprocess(fields, {});
  ASSERT_EQ(fields.size(), 1u);
  const OcrField& full = fields.at("zone_full_mrz");
  EXPECT_EQ(Text(full), Joined(kTd3));
  EXPECT_EQ(full.attributes.at("is_rotated"), "0");
  EXPECT_EQ(full.attributes.at("CorrespondingRawFieldNames"), ",a,b");
  EXPECT_EQ(full.confidence.entries[0].type_name, "mrz_formatter");

  fields = LineFields(kTd3, {"zone_mrz_line1", "zone_mrz_line2"}, 0.5f);
  for (auto& [name, field] : LineFields(kTd3, {"zone_rotated_mrz_line1", "zone_rotated_mrz_line2"}, 0.9f)) {
    field.attributes["CorrespondingRawFieldNames"] = "rotated";
    fields[name] = field;
  }
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.at("zone_full_mrz").attributes.at("is_rotated"), "1");
  EXPECT_EQ(fields.at("zone_full_mrz").attributes.at("CorrespondingRawFieldNames"), "");
}

TEST(MrzFormatterNew, RejectionsAndGaps) {
  const auto formatter = Formatter("mrz_formatter_new");
  OcrFieldCollection fields = LineFields({kTd1[0], kTd1[2]}, {"mrz_line1", "mrz_line3"});
  formatter->Postprocess(fields, {});
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(Text(fields.at("mrz_status")), "rejected");
  EXPECT_EQ(fields.at("mrz_status").attributes.at("reason"), "rejected by MRZ type or wrong found mrz lines length");
  fields = LineFields({kTd3[0], kTd3[1]}, {"mrz_line1", "mrz_line3"});
  formatter->Postprocess(fields, {});
  EXPECT_EQ(fields.count("full_mrz"), 1u);

  const auto prefixed = Formatter("mrz_formatter_new", R"(, "fields_prefix": "p")");
  fields = {{"mrz_status", OcrField(OcrString("x"), ConfidenceInfo())}};
  prefixed->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), Lines{"p_mrz_status=skipped_empty"});
  prefixed->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), Lines{"p_mrz_status=skipped_empty"});
  EXPECT_TRUE(fields.at("p_mrz_status").attributes.empty());
}

}  // namespace
