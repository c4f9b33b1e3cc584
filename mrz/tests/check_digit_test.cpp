// Check digits of the ICAO Doc 9303 specimens. The expected digits come from
// data/check_digits.tsv, which data/check_digits.py computes from the
// published rule and checks against the digits the specimens print.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mrz/mrz_lines.h"

namespace {

using qz::ocr::ComputeMrzCheckDigit;

struct Case {
  std::string text;
  bool skip_fillers;
  wchar_t digit;
};

std::vector<Case> ReadCases() {
  std::ifstream in(std::string(QZ_MODULE_DIR) + "/tests/data/check_digits.tsv");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string text, flag, digit;
    std::getline(fields, text, '\t');
    std::getline(fields, flag, '\t');
    std::getline(fields, digit, '\t');
    cases.push_back({text, flag == "1", static_cast<wchar_t>(digit.at(0))});
  }
  return cases;
}

TEST(MrzCheckDigit, SpecimensAsTheStandardRuleComputesThem) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_EQ(cases.size(), 20u);
  for (const Case& c : cases) {
    const std::wstring wide(c.text.begin(), c.text.end());
    const std::u32string u32(c.text.begin(), c.text.end());
    const std::vector<std::int32_t> i32(c.text.begin(), c.text.end());
    const std::vector<std::uint32_t> u32v(c.text.begin(), c.text.end());
    const int count = static_cast<int>(c.text.size());
    EXPECT_EQ(ComputeMrzCheckDigit(wide.c_str(), count, c.skip_fillers), c.digit) << c.text;
    EXPECT_EQ(ComputeMrzCheckDigit(u32.c_str(), count, c.skip_fillers), c.digit) << c.text;
    EXPECT_EQ(ComputeMrzCheckDigit(i32.data(), count, c.skip_fillers), c.digit) << c.text;
    EXPECT_EQ(ComputeMrzCheckDigit(u32v.data(), count, c.skip_fillers), c.digit) << c.text;
  }
}

TEST(MrzCheckDigit, CountsBelowOneAndForeignCharactersAreWorthNothing) {
  const wchar_t text[] = L"7\u00c4a4";  // a letter outside A-Z counts as 0
  EXPECT_EQ(ComputeMrzCheckDigit(text, -3, false), L'0');
  EXPECT_EQ(ComputeMrzCheckDigit(static_cast<const wchar_t*>(nullptr), 0, true), L'0');
  EXPECT_EQ(ComputeMrzCheckDigit(text, 4, false), L'7');  // 49 + 0 + 0 + 28 = 77
  // A long run keeps its sum in range: 10^6 nines give 9 * 11 * 333333 + 63.
  const std::wstring nines(999999, L'9');
  EXPECT_EQ(ComputeMrzCheckDigit(nines.c_str(), static_cast<int>(nines.size()), false), L'0' + (9 * 11 * 333333) % 10);
}

}  // namespace
