// Character classes, pattern scores and type matching: the specimens against
// the sample bundle's types, trimming and placement, the -150 floor, the
// rival veto, NaN confidences and blank cells.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "mrz/mrz_type_matching.h"
#include "mrz_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;
using Scores = std::map<std::string, double>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

OcrCell CellOf(std::vector<std::pair<char16_t, float>> variants) {
  OcrCell cell;
  for (const auto& [code, confidence] : variants) cell.variants.push_back({static_cast<std::uint16_t>(code), confidence, 0});
  return cell;
}

OcrString StringOf(std::vector<OcrCell> cells) {
  OcrString string;
  string.cells = std::move(cells);
  return string;
}

const MrzPatternStore& SampleStore() {
  static const MrzPatternStore store = [] {
    const qz::yajl::Document document = qz::yajl::LoadDocument(MrzEnginePath() / "mrz_types.json");
    return MrzPatternStore(qz::yajl::Node(document).Child("mrz_types"), MrzEnginePath());
  }();
  return store;
}

std::set<std::string> SampleTypes() {
  std::set<std::string> names;
  for (const auto& entry : SampleStore().patterns) names.insert(entry.first);
  return names;
}

TEST(MrzCharClasses, ValueOfACellPerClass) {
  const OcrCell ab = CellOf({{'A', 0.2f}, {'B', 0.7f}});
  const OcrCell digits = CellOf({{'<', 0.1f}, {'5', 0.3f}, {'S', 0.6f}});
  const OcrCell blank;
  const struct {
    wchar_t character;
    const OcrCell* cell;
    double value;
  } cases[] = {
      {L'*', &ab, 0.7f},     {L'#', &ab, 0.0},      {L'@', &ab, 0.7f},     {L'^', &ab, 0.2f},
      {L'?', &ab, 0.2f},     {L'%', &ab, 0.0},      {L'#', &digits, 0.3f}, {L'$', &digits, 0.3f},
      {L'x', &digits, 0.1f}, {L'@', &digits, 0.6f}, {L'A', &ab, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetMrzCharClassValue(c.character, *c.cell), c.value) << char(c.character);
  for (const wchar_t character : std::wstring(L"@#$x^?%*")) {
    EXPECT_TRUE(IsMrzCharClass(character));
    EXPECT_EQ(GetMrzCharClassValue(character, blank), 0.0);  // a blank cell is worth nothing
  }
  EXPECT_FALSE(IsMrzCharClass(L'<'));
}

TEST(ScoreMrzPattern, SumsLogsOfClassValuesAndLiterals) {
  const OcrString cells = StringOf({CellOf({{'A', 0.2f}, {'B', 0.7f}}), CellOf({{'1', 0.5f}}), CellOf({{'Q', 1.0f}})});
  EXPECT_DOUBLE_EQ(ScoreMrzPattern(cells, L"*#"), std::log(double(0.7f)) + std::log(double(0.5f)));
  EXPECT_DOUBLE_EQ(ScoreMrzPattern(cells, L"A1"), double(std::log(0.2f)) + double(std::log(0.5f)));
  EXPECT_EQ(ScoreMrzPattern(cells, L""), 0.0);
  EXPECT_EQ(ScoreMrzPattern(cells, L"#"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ScoreMrzPattern(cells, L"C"), -std::numeric_limits<double>::infinity());
  EXPECT_THROW(ScoreMrzPattern(cells, L"****"), std::out_of_range);
  // NaN and negative confidences never score as a fit.
  EXPECT_EQ(ScoreMrzPattern(StringOf({CellOf({{'A', kNaN}})}), L"*"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ScoreMrzPattern(StringOf({CellOf({{'A', -0.5f}})}), L"A"), -std::numeric_limits<double>::infinity());
}

TEST(MatchMrzPatterns, SpecimensFitTheirTypes) {
  const struct {
    Lines lines;
    std::string type;
  } cases[] = {{kTd3, "mrz.mrp"}, {kTd1, "mrz.td1"}, {kTd2, "mrz.td2"}, {kMrva, "mrz.mrva"}, {kMrvb, "mrz.mrvb"}};
  for (const auto& c : cases) {
    std::vector<OcrString> lines = NoisyLines(c.lines);
    const Scores scores = MatchMrzPatterns(lines, SampleStore(), SampleTypes());
    ASSERT_EQ(scores.size(), 1u) << c.type;
    EXPECT_EQ(scores.begin()->first, c.type);
    EXPECT_GT(scores.begin()->second, 0.0);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Text(lines[i]), c.lines[i]);
  }
}

TEST(MatchMrzPatterns, TrimsSpacesAndCutsLinesToTheBestWindow) {
  // A stray cell and a space before the first line, a trailing space on the
  // second: the window is 44 cells and the lines come back as printed.
  std::vector<OcrString> lines = {Noisy("K " + kTd3[0]), Noisy(kTd3[1] + " ")};
  EXPECT_EQ(MatchMrzPatterns(lines, SampleStore(), SampleTypes()).count("mrz.mrp"), 1u);
  EXPECT_EQ(Text(lines[0]), kTd3[0]);
  EXPECT_EQ(Text(lines[1]), kTd3[1]);
  // 45 and 44 cells: line 0 has two placements and keeps the better one.
  lines = {Noisy(kTd3[0] + "7"), Noisy(kTd3[1])};
  EXPECT_EQ(MatchMrzPatterns(lines, SampleStore(), SampleTypes()).count("mrz.mrp"), 1u);
  EXPECT_EQ(Text(lines[0]), kTd3[0]);
  lines = {Noisy("9" + kTd3[0]), Noisy("1" + kTd3[1] + "1")};
  EXPECT_EQ(MatchMrzPatterns(lines, SampleStore(), SampleTypes()).count("mrz.mrp"), 1u);
  EXPECT_EQ(Text(lines[0]), kTd3[0]);
  EXPECT_EQ(Text(lines[1]), kTd3[1]);
  // Lines too different in length give nothing, and stay as trimmed.
  lines = {Noisy(" " + kTd1[0]), Noisy(kTd2[1])};
  EXPECT_TRUE(MatchMrzPatterns(lines, SampleStore(), SampleTypes()).empty());
  EXPECT_EQ(Text(lines[0]), kTd1[0]);
  std::vector<OcrString> none;
  EXPECT_TRUE(MatchMrzPatterns(none, SampleStore(), SampleTypes()).empty());
}

// A store of one-line types over one-cell windows, and a line of one cell
// reading X with confidence x and Y with confidence y.
MrzPatternStore OneCellStore(std::map<std::string, std::wstring> types) {
  MrzPatternStore store;
  for (const auto& [name, pattern] : types) store.patterns[name] = {pattern};
  return store;
}

Scores MatchOneCell(const MrzPatternStore& store, float x, float y, const std::set<std::string>& allowed) {
  std::vector<OcrString> lines = {StringOf({CellOf({{'X', x}, {'Y', y}})})};
  return MatchMrzPatterns(lines, store, allowed);
}

TEST(MatchMrzPatterns, ARivalMoreThanAThousandTimesLikelierVetoes) {
  const MrzPatternStore store = OneCellStore({{"a", L"X"}, {"b", L"Y"}});
  EXPECT_TRUE(MatchOneCell(store, std::exp(-7.0f), 1.0f, {"a"}).empty());
  const Scores scores = MatchOneCell(store, std::exp(-6.0f), 1.0f, {"a"});
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_NEAR(scores.at("a"), std::exp(-6.0), 1e-9);
  // Allowed, the likelier type wins and the other shares its placement.
  const Scores both = MatchOneCell(store, std::exp(-7.0f), 1.0f, {"a", "b"});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NEAR(both.at("a"), std::exp(-7.0), 1e-9);
  EXPECT_EQ(both.at("b"), 1.0);
  EXPECT_TRUE(MatchOneCell(store, 0.5f, 0.5f, {}).empty());
}

TEST(MatchMrzPatterns, ScoresAtOrBelowTheFloorAreRefused) {
  // Three cells of '*' worth exp(-50.0033) each sum to about -150.01; of
  // exp(-49.9667), to about -149.9.
  const MrzPatternStore store = OneCellStore({{"a", L"***"}});
  for (const auto& [each, accepted] : {std::pair{-50.0033f, false}, std::pair{-49.9667f, true}}) {
    const float confidence = std::exp(each);
    std::vector<OcrString> lines = {StringOf({CellOf({{'A', confidence}}), CellOf({{'B', confidence}}),
                                              CellOf({{'C', confidence}})})};
    EXPECT_EQ(MatchMrzPatterns(lines, store, {"a"}).size(), accepted ? 1u : 0u) << each;
  }
}

TEST(MatchMrzPatterns, AllowedTypesOfTheBestPlacementAllAppear) {
  const MrzPatternStore store = OneCellStore({{"a", L"X"}, {"b", L"*"}, {"c", L"Y"}});
  const Scores scores = MatchOneCell(store, 0.25f, 0.5f, {"a", "b", "c"});
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_NEAR(scores.at("a"), 0.25, 1e-8);
  EXPECT_NEAR(scores.at("b"), 0.5, 1e-8);
  EXPECT_NEAR(scores.at("c"), 0.5, 1e-8);
}

TEST(MatchMrzPatterns, NaNConfidencesNeverMakeATypeWin) {
  const MrzPatternStore store = OneCellStore({{"a", L"X"}, {"b", L"Y"}});
  EXPECT_TRUE(MatchOneCell(store, kNaN, kNaN, {"a", "b"}).empty());
  const Scores one = MatchOneCell(store, kNaN, 0.5f, {"a", "b"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one.at("b"), 0.5, 1e-8);
  // A NaN rival vetoes nothing; a NaN allowed type is never best.
  EXPECT_EQ(MatchOneCell(store, 0.5f, kNaN, {"a"}).count("a"), 1u);
  EXPECT_TRUE(MatchOneCell(store, kNaN, 0.5f, {"a"}).empty());
}

TEST(MatchMrzPatterns, BlankEndCellsAndOversizedStores) {
  std::vector<OcrString> lines = NoisyLines(kTd3);
  lines[1].cells.push_back(OcrCell());
  EXPECT_EQ(ErrorOf([&] { MatchMrzPatterns(lines, SampleStore(), SampleTypes()); }),
            "OcrCell::GetBestByConfidence: no variants");
  // A store filled by hand bypasses the loader's bound; matching keeps it.
  MrzPatternStore store;
  store.patterns["big"] = std::vector<std::wstring>(14, L"*");
  std::vector<OcrString> many(14, StringOf({CellOf({{'A', 1.0f}}), CellOf({{'A', 1.0f}}), CellOf({{'A', 1.0f}})}));
  EXPECT_THROW(MatchMrzPatterns(many, store, {"big"}), std::length_error);
  // A later pattern longer than the window is out of range, as in scoring.
  store.patterns = {{"a", {L"*", L"**"}}};
  lines = {StringOf({CellOf({{'A', 1.0f}})}), StringOf({CellOf({{'A', 1.0f}})})};
  EXPECT_THROW(MatchMrzPatterns(lines, store, {"a"}), std::out_of_range);
}

}  // namespace
