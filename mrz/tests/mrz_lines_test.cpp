// Splitting a full MRZ, the string confidence, decomposition by line
// templates and composition back, over hand-made layouts and over the sample
// bundle's type files with the ICAO specimens.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mrz/mrz_lines.h"
#include "mrz/mrz_pattern_store.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

OcrString Join(const Lines& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return Noisy(all);
}

TEST(SplitMrzLines, SplitsOnlyTheTabledLengths) {
  const struct {
    Lines lines;
    std::size_t count;
  } cases[] = {{kTd3, 2}, {kTd1, 3}, {kTd2, 2}, {{kTd1[0]}, 1}};
  for (const auto& c : cases) {
    std::vector<OcrString> lines = {Noisy("stale")};
    SplitMrzLines(Join(c.lines), lines);
    ASSERT_EQ(lines.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(Text(lines[i]), c.lines[i]);
  }
  for (const std::size_t length : {0, 29, 31, 44, 71, 87, 89, 91, 176}) {
    std::vector<OcrString> lines = {Noisy("stale")};
    SplitMrzLines(Noisy(std::string(length, 'A')), lines);
    EXPECT_TRUE(lines.empty()) << length;
  }
}

OcrCell CellOf(std::vector<std::pair<char, float>> variants) {
  OcrCell cell;
  for (const auto& [code, confidence] : variants) cell.variants.push_back({static_cast<std::uint16_t>(code), confidence, 0});
  return cell;
}

TEST(ComputeStringConfidence, SmallestBestConfidenceWithBlankCellsCountingZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<OcrCell> cells;
    double expected;
  } cases[] = {
      {{}, 1.0},
      {{CellOf({{'A', 0.9f}}), CellOf({{'B', 0.2f}, {'C', 0.7f}})}, 0.7f},
      // A blank cell is missing evidence, not certainty.
      {{CellOf({{'A', 0.9f}}), CellOf({}), CellOf({{'B', 0.7f}})}, 0.0},
      {{CellOf({{'A', 0.9f}}), CellOf({{'B', nan}})}, 0.0},
      {{CellOf({{'A', 0.9f}}), CellOf({{'B', nan}, {'C', 0.6f}})}, 0.6f},
  };
  for (const auto& c : cases) {
    OcrString string;
    string.cells = c.cells;
    EXPECT_EQ(ComputeStringConfidence(string), c.expected);
  }
  OcrString sorted;
  sorted.cells = {CellOf({{'B', 0.2f}, {'C', 0.7f}, {'D', 0.2f}})};
  ComputeStringConfidence(sorted);
  EXPECT_EQ(Text(sorted), "C");
  EXPECT_EQ(sorted.cells[0].variants[1].value, 'B');  // equal confidences keep their order
  EXPECT_EQ(sorted.cells[0].variants[2].value, 'D');
}

const MrzLegend kLegend = {{L'P', "kind"}, {L'<', "filler"}, {L'I', "issuer"}, {L'N', "number"}, {L'X', "extra"}};

TEST(DecomposeMrzLines, OneFieldPerRunWithItsStringConfidence) {
  OcrFieldCollection fields = {{"stale", OcrField()}};
  DecomposeMrzLines(fields, {Noisy("AB<UTO", 0.8f)}, {L"PP<III"}, kLegend);
  EXPECT_EQ(Contents(fields), (Lines{"filler=<", "issuer=UTO", "kind=AB"}));
  const OcrField& kind = fields.at("kind");
  ASSERT_EQ(kind.confidence.entries.size(), 1u);
  EXPECT_EQ(kind.confidence.entries[0].class_name, "decomposer");
  EXPECT_EQ(kind.confidence.entries[0].type_name, "default");
  EXPECT_FLOAT_EQ(kind.confidence.entries[0].self_confidence, 0.8f);
  EXPECT_FLOAT_EQ(kind.confidence.entries[0].cumulative_confidence, 0.8f);
  EXPECT_TRUE(kind.is_accepted);
  EXPECT_FALSE(kind.is_terminal);
  EXPECT_EQ(kind.value.cells[0].quad.a.x, 0);  // cells are copied whole
  EXPECT_EQ(kind.value.cells[1].variants.size(), 2u);  // B and its 8

  // Of two filler runs, the last run of the last line names the field.
  DecomposeMrzLines(fields, {Noisy("AB<UTO"), Noisy("12<<<X")}, {L"PP<III", L"NN<<<X"}, kLegend);
  EXPECT_EQ(Text(fields.at("filler")), "<<<");
  EXPECT_EQ(Text(fields.at("extra")), "X");
}

TEST(DecomposeMrzLines, Errors) {
  OcrFieldCollection fields = {{"stale", OcrField()}};
  EXPECT_EQ(ErrorOf([&] { DecomposeMrzLines(fields, {Noisy("AB")}, {L"PP", L"II"}, kLegend); }),
            "Wrong number of mrz lines.");
  EXPECT_EQ(Contents(fields), Lines{"stale="});
  EXPECT_EQ(ErrorOf([&] { DecomposeMrzLines(fields, {Noisy("AB"), Noisy("UT")}, {L"PP", L"III"}, kLegend); }),
            "Wrong length of mrz line.");
  EXPECT_EQ(Contents(fields), Lines{"kind=AB"});  // the earlier line stays
  EXPECT_THROW(DecomposeMrzLines(fields, {Noisy("AB")}, {L"PQ"}, kLegend), std::out_of_range);
  EXPECT_EQ(ErrorOf([&] { DecomposeMrzRun(fields, Noisy("AB"), L"PP", kLegend, 3); }), "Bad position index.");
  EXPECT_EQ(DecomposeMrzRun(fields, Noisy("AB"), L"PP", kLegend, 2), std::wstring::npos);
  EXPECT_EQ(DecomposeMrzRun(fields, Noisy("ABC"), L"PPI", kLegend, 0), 2u);
}

TEST(ComposeMrzLines, GivesBackTheLinesAndFillsFillerRunsOfAnotherLength) {
  OcrFieldCollection fields;
  const std::vector<OcrString> input = {Noisy("AB<UTO"), Noisy("12<<<X")};
  const MrzLayout layout = {L"PP<III", L"NN<<<X"};
  DecomposeMrzLines(fields, input, layout, kLegend);
  fields.at("number").confidence = ConfidenceInfo({ConfidenceEntry("a", "b", 1.0f, 0.25f)});
  std::vector<OcrString> lines;
  ComposeMrzLines(lines, fields, layout, kLegend);
  ASSERT_EQ(lines.size(), 2u);
  // The filler field holds "<<<": the first line's one-cell run is filled.
  EXPECT_EQ(Text(lines[0]), "AB<UTO");
  EXPECT_EQ(Text(lines[1]), "12<<<X");
  EXPECT_EQ(lines[0].cells[2].variants.size(), 1u);
  EXPECT_EQ(lines[0].cells[2].confidence, 1.0f);
  EXPECT_EQ(lines[0].cells[2].quad.b.x, 0);
  EXPECT_EQ(lines[1].cells[2].quad.a.x, 20);  // the filler field's own cells
  const OcrField& line2 = fields.at("mrz_line2");
  EXPECT_EQ(Text(line2), "12<<<X");
  ASSERT_EQ(line2.confidence.entries.size(), 2u);  // a default trail, then the composer's
  EXPECT_EQ(line2.confidence.entries[1].class_name, "composer");
  EXPECT_FLOAT_EQ(line2.confidence.entries[1].self_confidence, 1.0f);
  EXPECT_FLOAT_EQ(line2.confidence.entries[1].cumulative_confidence, 0.25f);
  EXPECT_FLOAT_EQ(fields.at("mrz_line1").confidence.entries[1].cumulative_confidence, 0.9f);

  // A field without a trail is no evidence: the line confidence falls to 0.
  fields.at("issuer").confidence.entries.clear();
  ComposeMrzLines(lines, fields, layout, kLegend);
  EXPECT_FLOAT_EQ(fields.at("mrz_line1").confidence.entries.back().cumulative_confidence, 0.0f);
}

TEST(ComposeMrzLines, Errors) {
  OcrFieldCollection fields;
  const MrzLayout layout = {L"PP<III", L"NN<<<X"};
  DecomposeMrzLines(fields, {Noisy("AB<UTO"), Noisy("12<<<X")}, layout, kLegend);
  fields.erase("number");
  fields.erase("mrz_line1");
  std::vector<OcrString> lines;
  EXPECT_EQ(ErrorOf([&] { ComposeMrzLines(lines, fields, layout, kLegend); }), "Field is missing: number.");
  EXPECT_EQ(Text(fields.at("mrz_line1")), "AB<UTO");  // written before the failure
  fields["number"] = OcrField(Noisy("123"), ConfidenceInfo());
  EXPECT_EQ(ErrorOf([&] { ComposeMrzLines(lines, fields, layout, kLegend); }), "Wrong field size: number.");
  fields.erase("filler");
  EXPECT_EQ(ErrorOf([&] { ComposeMrzLines(lines, fields, layout, kLegend); }), "Field is missing: filler.");
  EXPECT_THROW(ComposeMrzLines(lines, fields, {L"QQ"}, kLegend), std::out_of_range);
}

// The specimens through the sample bundle's type files.
TEST(MrzTypeFiles, SpecimensDecomposeIntoTheirFieldsAndComposeBack) {
  const struct {
    std::string file;
    std::string type;
    Lines lines;
    Lines expected;
  } cases[] = {
      {"td3", "mrz.mrp", kTd3,
       {"mrz_birth_date=740812", "mrz_cd_birth_date=2", "mrz_cd_composite=0", "mrz_cd_expiry_date=9",
        "mrz_cd_number=6", "mrz_cd_opt_data=1", "mrz_doc_type_code=P<", "mrz_expiry_date=120415", "mrz_gender=F",
        "mrz_issuer=UTO", "mrz_name=ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "mrz_nationality=UTO",
        "mrz_number=L898902C3", "mrz_opt_data=ZE184226B<<<<<"}},
      {"td1", "mrz.td1", kTd1,
       {"mrz_birth_date=740812", "mrz_cd_birth_date=2", "mrz_cd_composite=6", "mrz_cd_expiry_date=9",
        "mrz_cd_number=7", "mrz_doc_type_code=I<", "mrz_expiry_date=120415", "mrz_gender=F", "mrz_issuer=UTO",
        "mrz_name=ERIKSSON<<ANNA<MARIA<<<<<<<<<<", "mrz_nationality=UTO", "mrz_number=D23145890",
        "mrz_opt_data=<<<<<<<<<<<<<<<", "mrz_opt_data_2=<<<<<<<<<<<"}},
      {"td2", "mrz.td2", kTd2,
       {"mrz_birth_date=740812", "mrz_cd_birth_date=2", "mrz_cd_composite=6", "mrz_cd_expiry_date=9",
        "mrz_cd_number=7", "mrz_doc_type_code=I<", "mrz_expiry_date=120415", "mrz_gender=F", "mrz_issuer=UTO",
        "mrz_name=ERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "mrz_nationality=UTO", "mrz_number=D23145890",
        "mrz_opt_data=<<<<<<<"}},
      {"mrva", "mrz.mrva", kMrva,
       {"mrz_birth_date=400907", "mrz_cd_birth_date=8", "mrz_cd_expiry_date=9", "mrz_cd_number=4",
        "mrz_doc_type_code=V<", "mrz_expiry_date=961210", "mrz_gender=F", "mrz_issuer=UTO",
        "mrz_name=ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "mrz_nationality=XXX", "mrz_number=L8988901C",
        "mrz_opt_data=6ZE184226B<<<<<<"}},
      {"mrvb", "mrz.mrvb", kMrvb,
       {"mrz_birth_date=400907", "mrz_cd_birth_date=8", "mrz_cd_expiry_date=9", "mrz_cd_number=4",
        "mrz_doc_type_code=V<", "mrz_expiry_date=961210", "mrz_gender=F", "mrz_issuer=UTO",
        "mrz_name=ERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "mrz_nationality=XXX", "mrz_number=L8988901C",
        "mrz_opt_data=<<<<<<<<"}},
  };
  for (const auto& c : cases) {
    const MrzTypeFile type = ReadMrzTypeFile(MrzEnginePath() / ("types/" + c.file + ".json"), true);
    EXPECT_EQ(type.type, c.type);
    ASSERT_EQ(type.patterns.size(), c.lines.size());
    OcrFieldCollection fields;
    DecomposeMrzLines(fields, NoisyLines(c.lines), type.layout, type.legend);
    EXPECT_EQ(Contents(fields), c.expected) << c.file;
    std::vector<OcrString> lines;
    ComposeMrzLines(lines, fields, type.layout, type.legend);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(Text(lines[i]), c.lines[i]);
      EXPECT_EQ(lines[i].cells.size(), c.lines[i].size());
      EXPECT_EQ(lines[i].cells.back().quad.a.x, static_cast<int>(c.lines[i].size() - 1) * 10);
    }
    // Lines before the one holding the number are written before the error.
    fields.erase("mrz_number");
    fields.erase("mrz_line1");
    EXPECT_EQ(ErrorOf([&] { ComposeMrzLines(lines, fields, type.layout, type.legend); }),
              "Field is missing: mrz_number.");
    const bool first_holds_number = type.layout[0].find(L'n') != std::wstring::npos;
    EXPECT_EQ(fields.count("mrz_line1"), first_holds_number ? 0u : 1u) << c.file;
  }
}

}  // namespace
