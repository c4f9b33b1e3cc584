// The operations of the Ukrainian and Egyptian checkers against Python's
// own computations (tests/data/make_fixtures.py): the day count of a birth
// date by datetime subtraction, and the replacement table by a str.replace
// loop, for keys and values of one length and of different lengths.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf_conversions.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "test_util.h"

namespace {

using namespace tolvex_internal;
using namespace tolvex_internal::testing;

std::unique_ptr<UkrIdTinCheckerPostprocessor> Ukr() {
  return MakeAs<UkrIdTinCheckerPostprocessor>(
      "ukr_id_tin_checker",
      R"({"tin_field_name": "t", "birth_date_field_name": "b", "gender_field_name": "g", "check_name": "c"})");
}

std::vector<std::string> FixtureLines(const std::string& name) {
  std::ifstream in("data/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UkrainianTin, FirstDigitsCountTheDaysSinceTheLastDayOf1899) {
  const auto ukr = Ukr();
  const std::vector<std::string> lines = FixtureLines("birth_date_counts.txt");
  ASSERT_GT(lines.size(), 400u);
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::string date;
    long count = 0;
    fields >> date >> count;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%05ld", count);
    const std::string tin = std::string(digits) + "12345";
    // Counts of six digits (from 14.10.2173 on) have no place in a TIN.
    EXPECT_EQ(ukr->MatchesBirthDate(date, tin), count < 100000) << line;
    std::snprintf(digits, sizeof digits, "%05ld", count + 1);
    EXPECT_FALSE(ukr->MatchesBirthDate(date, std::string(digits) + "12345")) << line;
  }
}

TEST(UkrainianTin, EdgesOfTheTinAndTheDate) {
  const auto ukr = Ukr();
  EXPECT_TRUE(ukr->MatchesBirthDate("01.01.1900", "0000194321"));
  EXPECT_TRUE(ukr->MatchesBirthDate("31.12.1899", "00000"));
  EXPECT_TRUE(ukr->MatchesBirthDate("18.05.1927", "09999"));
  // A TIN shorter than five characters is compared whole.
  EXPECT_FALSE(ukr->MatchesBirthDate("01.01.1900", "0000"));
  EXPECT_FALSE(ukr->MatchesBirthDate("01.01.1900", ""));
  // A date that does not read as one never matches: "1.1.1900", a date with
  // letters, and the all-zero date whose count is negative.
  for (const char* date : {"1.1.1900", "0l.01.1900", "", "00.00.0000", "01.01.1900 "}) {
    for (const char* tin : {"00001", "-6939", "-693991", "00000"}) {
      EXPECT_FALSE(ukr->MatchesBirthDate(date, tin)) << date << " " << tin;
    }
  }
}

using Text = Utf16Text;

Text T(const std::string& utf8) { return qz::common::Utf8ToUtf16(utf8); }
std::string S(const Text& text) { return qz::common::Utf16ToUtf8(text); }

std::unique_ptr<EgyIdNumberCheckerPostprocessor> Egy(const std::string& replace) {
  return MakeAs<EgyIdNumberCheckerPostprocessor>(
      "egy_id_number_checker", R"({"number_field_name": "n", "check_name": "c", "replace": )" + replace + "}");
}

// Each line of a fixture: "key=value,...;text;result".
void ExpectFixture(const std::string& name) {
  const std::vector<std::string> lines = FixtureLines(name);
  ASSERT_EQ(lines.size(), 300u) << name;
  for (const std::string& line : lines) {
    const std::size_t first = line.find(';');
    const std::size_t second = line.find(';', first + 1);
    std::string replace = "{";
    std::istringstream entries(line.substr(0, first));
    for (std::string entry; std::getline(entries, entry, ',');) {
      const std::size_t equals = entry.find('=');
      replace += (replace.size() > 1 ? ", \"" : "\"") + entry.substr(0, equals) + "\": \"" +
                 entry.substr(equals + 1) + "\"";
    }
    replace += "}";
    const std::string text = line.substr(first + 1, second - first - 1);
    EXPECT_EQ(S(Egy(replace)->ApplyReplacements(T(text))), line.substr(second + 1)) << line;
  }
}

TEST(EgyptianReplacements, SameLengthTablesAgreeWithPython) { ExpectFixture("replacements.txt"); }

TEST(EgyptianReplacements, SplicedTablesAgreeWithPython) { ExpectFixture("replacements_spliced.txt"); }

TEST(EgyptianReplacements, TheLongerKeyFirstAndOccurrencesFormedByReplacing) {
  EXPECT_EQ(S(Egy("{}")->ApplyReplacements(T("121"))), "121");
  EXPECT_EQ(S(Egy(R"({"1": "2"})")->ApplyReplacements(T("121"))), "222");
  EXPECT_EQ(S(Egy(R"({"12": "ab", "2": "x"})")->ApplyReplacements(T("122"))), "abx");
  // "ab" is formed by the replacement of "b" after the "a" before it.
  EXPECT_EQ(S(Egy(R"({"ba": "ab"})")->ApplyReplacements(T("bbba"))), "abbb");
  // Keys of one length in the table's order: "01" before "12".
  EXPECT_EQ(S(Egy(R"({"12": "xx", "01": "yy"})")->ApplyReplacements(T("012"))), "yy2");
  // Arabic-Indic digits, one code unit each.
  EXPECT_EQ(S(Egy(R"({"٠": "0", "١": "1"})")->ApplyReplacements(T("١٠١"))), "101");
}

TEST(EgyptianReplacements, KeysAndValuesOfDifferentLengthsAreSpliced) {
  EXPECT_EQ(S(Egy(R"({"12": "a"})")->ApplyReplacements(T("123"))), "a3");
  EXPECT_EQ(S(Egy(R"({"1": "ab"})")->ApplyReplacements(T("123"))), "ab23");
  EXPECT_EQ(S(Egy(R"({"-": ""})")->ApplyReplacements(T("12-34-5"))), "12345");
  EXPECT_EQ(S(Egy(R"({"ab": "b"})")->ApplyReplacements(T("aaab"))), "b");
}

TEST(EgyptianReplacements, ACapEndsAKeyThatWouldReplaceWithoutEnd) {
  // Every "ab" -> "bbaa" leaves a new "ab" behind: the text would grow for
  // ever. The cap of 16 + 8 x 3 replacements ends it.
  const Text grown = Egy(R"({"ab": "bbaa"})")->ApplyReplacements(T("aab"));
  EXPECT_EQ(grown.size(), 3u + 2u * 40u);
  EXPECT_EQ(S(Egy(R"({"ab": "bbaa", "x": "y"})")->ApplyReplacements(T("xaab"))).find('x'), 0u);
}

}  // namespace
