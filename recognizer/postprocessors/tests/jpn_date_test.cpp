// The Japanese date patterns and the routines that choose among them and
// raise the share of digit readings.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/postprocessors/dates/jpn_date_postprocessor.h"

namespace {

using namespace tolvex_internal;
using qz::ocr::OcrCell;
using qz::ocr::OcrString;
using qz::ocr::OcrVariant;

OcrCell Cell(std::vector<OcrVariant> variants) {
  OcrCell cell;
  cell.variants = std::move(variants);
  return cell;
}

// One reading per position: a digit where the pattern has "d", a letter
// elsewhere, each at `confidence`.
OcrString Following(const std::string& pattern, float confidence) {
  OcrString string;
  for (const char letter : pattern) string.cells.push_back(Cell({{letter == 'd' ? u'7' : u'年', confidence, 0}}));
  return string;
}

TEST(JpnDatePatterns, TheTableByLength) {
  const auto& patterns = JpnDatePatterns();
  ASSERT_EQ(patterns.size(), 5u);
  EXPECT_EQ(patterns.at(7), std::vector<std::string>{"hhdhdhd"});
  EXPECT_EQ(patterns.at(8), (std::vector<std::string>{"hhdhdhdh", "hhddhdhd", "hhdhddhd", "hhdhdhdd"}));
  EXPECT_EQ(patterns.at(9), (std::vector<std::string>{"hhddhdhdh", "hhdhddhdh", "hhdhdhddh", "hhdhddhdd",
                                                      "hhddhdhdd", "hhddhddhd"}));
  EXPECT_EQ(patterns.at(10), (std::vector<std::string>{"hhdhddhddh", "hhddhdhddh", "hhddhddhdh", "hhddhddhdd"}));
  EXPECT_EQ(patterns.at(11), std::vector<std::string>{"hhddhddhddh"});
  for (const auto& [length, list] : patterns) {
    for (const std::string& pattern : list) EXPECT_EQ(pattern.size(), length) << pattern;
  }
}

TEST(JpnDatePatterns, ThePatternLikelihood) {
  EXPECT_DOUBLE_EQ(ComputePatternProbability(Following("hhdhdhd", 0.5f), "hhdhdhd"), std::pow(0.5, 7));
  // A digit position holding only a letter counts 1e-6.
  OcrString string = Following("hhdhdhd", 0.5f);
  string.cells[2] = Cell({{u'l', 0.9f, 0}});
  EXPECT_DOUBLE_EQ(ComputePatternProbability(string, "hhdhdhd"), std::pow(0.5, 6) * 1e-6);
  // The first digit reading counts, wherever it stands among the readings;
  // a cell without readings counts 1e-6 either way.
  string.cells[2] = Cell({{u'l', 0.9f, 0}, {u'1', 0.25f, 0}, {u'7', 0.75f, 0}});
  string.cells[3] = OcrCell();
  EXPECT_DOUBLE_EQ(ComputePatternProbability(string, "hhdhdhd"), std::pow(0.5, 5) * 0.25 * 1e-6);
  // Only "d" is special; cells past the pattern are not looked at.
  EXPECT_DOUBLE_EQ(ComputePatternProbability(Following("hhdhdhd", 0.5f), "xx"), 0.25);
  EXPECT_DOUBLE_EQ(ComputePatternProbability(OcrString(), ""), 1.0);
  EXPECT_THROW(ComputePatternProbability(Following("hhdhdh", 0.5f), "hhdhdhd"), std::out_of_range);
}

TEST(JpnDatePatterns, TheChoiceAndItsDigitRuns) {
  const std::vector<std::string>& nine = JpnDatePatterns().at(9);
  std::vector<DigitRun> runs = {{-1, -1}};
  EXPECT_EQ(SelectDatePattern(Following("hhdhddhdd", 0.9f), nine, runs), 3);
  EXPECT_EQ(runs, (std::vector<DigitRun>{{-1, -1}, {2, 3}, {4, 6}, {7, 9}}));

  runs.clear();
  EXPECT_EQ(SelectDatePattern(Following("hhddhdhdd", 0.9f), nine, runs), 4);
  EXPECT_EQ(runs, (std::vector<DigitRun>{{2, 4}, {5, 6}, {7, 9}}));

  // Equal likelihoods keep the first; so do differences within 1e-9.
  runs.clear();
  OcrString equal;
  for (int i = 0; i < 8; ++i) equal.cells.push_back(Cell({{u'1', 0.5f, 0}, {u'a', 0.5f, 0}}));
  EXPECT_EQ(SelectDatePattern(equal, JpnDatePatterns().at(8), runs), 0);
  // The second is ten times as likely, but by far less than 1e-9.
  EXPECT_EQ(SelectDatePattern(Following("hhdhdhd", 1e-5f), {"hhdhdhh", "hhdhdhd"}, runs), 0);
  EXPECT_EQ(SelectDatePattern(Following("hhdhdhd", 0.5f), {"hhdhdhh", "hhdhdhd"}, runs), 1);

  runs.clear();
  EXPECT_EQ(SelectDatePattern(Following("hhdhdhd", 0.5f), {}, runs), -1);
  EXPECT_TRUE(runs.empty());
}

float Confidence(const OcrCell& cell, std::size_t i) { return cell.variants[i].confidence; }

TEST(JpnDateDigitShare, RaisesTheDigitsAndScalesTheRest) {
  OcrCell cell = Cell({{u'1', 0.3f, 0}, {u'l', 0.7f, 0}});
  EXPECT_TRUE(RaiseDigitShare(cell, 0.9));
  EXPECT_FLOAT_EQ(Confidence(cell, 0), 0.9f);
  EXPECT_FLOAT_EQ(Confidence(cell, 1), 0.1f);
  EXPECT_EQ(cell.variants[0].value, u'1');

  cell = Cell({{u'1', 0.3f, 0}, {u'l', 0.7f, 0}});
  EXPECT_TRUE(RaiseDigitShare(cell, 0.2));
  EXPECT_EQ(Confidence(cell, 0), 0.3f);

  OcrCell letters = Cell({{u'l', 0.6f, 0}, {u'I', 0.4f, 0}});
  EXPECT_FALSE(RaiseDigitShare(letters, 0.5));
  EXPECT_EQ(Confidence(letters, 0), 0.6f);

  OcrCell empty;
  EXPECT_FALSE(RaiseDigitShare(empty, 0.5));
  EXPECT_TRUE(RaiseDigitShare(empty, 0.0));
}

TEST(JpnDateDigitShare, NeverMakesAConfidenceNegativeInfiniteOrNotANumber) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const double shares[] = {0.0, 0.5, 0.99, 1.0, 1.5, 3.0, 1e300, INFINITY, -1.0, NAN};
  for (int i = 0; i < 2000; ++i) {
    OcrCell cell;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int v = 0; v < count; ++v) cell.variants.push_back({random() % 2 ? u'4' : u'A', unit(random), 0});
    // Readings that already total 1 or more.
    if (i % 3 == 0) cell.variants.push_back({u'9', 1.0f, 0});
    for (const double share : shares) {
      OcrCell raised = cell;
      RaiseDigitShare(raised, share);
      for (const OcrVariant& variant : raised.variants) {
        ASSERT_TRUE(std::isfinite(variant.confidence) && variant.confidence >= 0.0f) << "share " << share;
      }
    }
  }
  // A share above 1 counts as 1: the digits take everything.
  OcrCell cell = Cell({{u'1', 0.3f, 0}, {u'l', 0.7f, 0}});
  EXPECT_TRUE(RaiseDigitShare(cell, 1.5));
  EXPECT_FLOAT_EQ(Confidence(cell, 0), 1.0f);
  EXPECT_EQ(Confidence(cell, 1), 0.0f);
  EXPECT_FALSE(RaiseDigitShare(cell, NAN));
}

}  // namespace
