// The constants built at start-up for the passport postprocessors, the
// feature matcher and the PDF417 line sampler.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>

#include "common/debug_logger.h"
#include "common/feature_matcher_constants.h"
#include "common/pdf417_module_ratios.h"
#include "common/rus_passport_alphabet.h"

namespace {

using namespace qz::common;

TEST(StartupConstants, RussianPassportAlphabet) {
  EXPECT_EQ(kRusPassportAlphabet.size(), 102u);
  ASSERT_EQ(kRusPassportAlphabetUtf16.size(), 69u);
  const auto& units = kRusPassportAlphabetUtf16;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(units[i], '0' + i);
  EXPECT_EQ(units[15], 0x0415);  // Е
  EXPECT_EQ(units[16], 0x0401);  // Ё
  EXPECT_EQ(units[17], 0x0416);  // Ж
  EXPECT_EQ(units[42], 0x042F);  // Я
  EXPECT_EQ(units[43], 'A');
  EXPECT_EQ(units[51], 'U');  // in the place of I
  EXPECT_EQ(units[63], 'U');
  EXPECT_EQ(units[68], 'Z');
  EXPECT_EQ(std::count(units.begin(), units.end(), 'I'), 0);
}

TEST(StartupConstants, FeatureMatcherConstants) {
  EXPECT_EQ(kNullDevicePath, "/dev/null");
  EXPECT_EQ(kSegmentKindNames[0], "SEG_EDGE");
  EXPECT_EQ(kSegmentKindNames[1], "SEG_RIDGE");
  EXPECT_EQ(kSegmentKindNames[2], "SEG_IMAGINARY");
  EXPECT_EQ(kHalfPi, 1.5707963267948966);
  EXPECT_TRUE(kUseHardwarePopcount);
  for (const auto* logger : {&kRansacMainLoopLogger, &kRansacSelectCandidatesLogger, &kRansacFinetuneCandidatesLogger}) {
    ASSERT_NE(logger->get(), nullptr);
    EXPECT_FALSE((*logger)->IsEnabled());
  }
  EXPECT_FALSE(qz::dbg::CreateLogger("bar::pdf417::detector::original_grid_extractor::line_sampler::main", 0)
                   ->IsEnabled());
}

// Bar-space pattern from element widths, first bar first.
std::int32_t Pattern(std::initializer_list<int> widths) {
  std::int32_t bits = 0;
  int element = 0;
  for (int w : widths) {
    for (int i = 0; i < w; ++i) bits = (bits << 1) | (element % 2 == 0 ? 1 : 0);
    ++element;
  }
  return bits;
}

TEST(StartupConstants, Pdf417ModuleRatios) {
  // 0x1025e: widths 1, 6, 1, 2, 1, 1, 4, 1.
  ASSERT_EQ(Pattern({1, 6, 1, 2, 1, 1, 4, 1}), 0x1025e);
  const std::int32_t patterns[] = {0x1025e, Pattern({6, 1, 1, 1, 1, 1, 1, 5}), Pattern({2, 2, 2, 2, 2, 2, 2, 3})};
  const auto ratios = MakePdf417ModuleRatios(patterns, 3);
  ASSERT_EQ(ratios.size(), 3u);
  const int widths[3][8] = {{1, 6, 1, 2, 1, 1, 4, 1}, {6, 1, 1, 1, 1, 1, 1, 5}, {2, 2, 2, 2, 2, 2, 2, 3}};
  for (int r = 0; r < 3; ++r) {
    int total = 0;
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(ratios[r][k], static_cast<float>(widths[r][k]) / 17.0f) << r << " " << k;
      total += widths[r][k];
    }
    EXPECT_EQ(total, 17);
  }
  EXPECT_FLOAT_EQ(ratios[0][1], 0.3529412f);
  // A pattern that is no codeword still gives an answer.
  const std::int32_t zero = 0;
  EXPECT_EQ(MakePdf417ModuleRatios(&zero, 1).size(), 1u);
}

}  // namespace
