#include "common/focus_score.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/image_scores.h"
#include "common/tests/image_test_util.h"
#include "piximg/record.h"

namespace {

using namespace qz::common::testing;

// The score written out from its definition: grey mean, central differences,
// 8-bit magnitudes, interpolated quantile of the histogram, smaller direction.
float ReferenceScore(const std::vector<std::uint8_t>& samples, int w, int h, int channels, float q) {
  std::vector<float> g(w * h);
  for (int i = 0; i < w * h; ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
    g[i] = static_cast<float>((sum + channels / 2) / channels);
  }
  auto quantile = [&](bool horizontal) {
    std::vector<double> hist(256, 0.0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float d = 0.0f;
        if (horizontal && x > 0 && x < w - 1) d = g[y * w + x + 1] - g[y * w + x - 1];
        if (!horizontal && y > 0 && y < h - 1) d = g[(y + 1) * w + x] - g[(y - 1) * w + x];
        hist[static_cast<int>(std::abs(d) + 0.5f)] += 1;
      }
    float cum = 0.0f;
    const float n = static_cast<float>(w) * static_cast<float>(h);
    for (int i = 0; i < 256; ++i) {
      const float p = static_cast<float>(hist[i]) / n;
      cum = cum + p;
      if (p > 0 && cum > q) return (static_cast<float>(i + 1) - (cum - q) / p) / 255.0f;
    }
    return 0.0f;
  };
  const float qy = quantile(false), qx = quantile(true);
  return qy < qx ? qy : qx;
}

std::vector<std::uint8_t> Noise(std::size_t n, unsigned seed = 17) {
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

TEST(FocusScore, UniformStripesAndNoise) {
  PixImg flat = MakePixImg(16, 12, 1, std::vector<std::uint8_t>(192, 90));
  EXPECT_FLOAT_EQ(tolvex_common_EstimateFocusScore(0.95f, flat), 0.95f / 255.0f);
  EXPECT_EQ(tolvex_common_EstimateFocusScore(1.5f, flat), 0.0f) << "no bin passes the quantile";
  // Vertical stripes: strong horizontal differences, none vertically.
  std::vector<std::uint8_t> stripes(16 * 12);
  for (int i = 0; i < 192; ++i) stripes[i] = (i % 16) % 2 ? 200 : 0;
  PixImg striped = MakePixImg(16, 12, 1, stripes);
  EXPECT_FLOAT_EQ(tolvex_common_EstimateFocusScore(0.95f, striped), 0.95f / 255.0f);
  // A step from 0 to 255: its differences land in the top bin.
  std::vector<std::uint8_t> step(16 * 12);
  for (int i = 0; i < 192; ++i) step[i] = (i % 16) < 8 ? 0 : 255;
  PixImg stepped = MakePixImg(16, 12, 1, step);
  std::vector<std::uint8_t> step_t(16 * 12);
  for (int i = 0; i < 192; ++i) step_t[i] = i / 16 < 6 ? 0 : 255;
  PixImg both = MakePixImg(16, 12, 1, step_t);
  EXPECT_FLOAT_EQ(tolvex_common_EstimateFocusScore(0.95f, both), 0.95f / 255.0f);
  const std::vector<std::uint8_t> noise = Noise(23 * 17 * 3);
  PixImg colour = MakePixImg(23, 17, 3, noise);
  for (float q : {0.1f, 0.5f, 0.95f})
    EXPECT_FLOAT_EQ(tolvex_common_EstimateFocusScore(q, colour), ReferenceScore(noise, 23, 17, 3, q)) << q;
  for (PixImg* img : {&flat, &striped, &stepped, &both, &colour}) piximg::FreeImage(*img);
}

TEST(FocusScore, MaskedScoreAndWrappers) {
  const std::vector<std::uint8_t> noise = Noise(20 * 20);
  PixImg image = MakePixImg(20, 20, 1, noise);
  PixImg zero_mask = MakePixImg(20, 20, 1, std::vector<std::uint8_t>(400, 0));
  PixImg full_mask = MakePixImg(20, 20, 1, std::vector<std::uint8_t>(400, 255));
  EXPECT_FLOAT_EQ(tolvex_common_EstimateFocusScore(0.95f, image, zero_mask), 0.95f / 255.0f);
  EXPECT_FLOAT_EQ(tolvex_common_EstimateFocusScore(0.95f, image, full_mask),
                  tolvex_common_EstimateFocusScore(0.95f, image));
  float score = -1.0f;
  EXPECT_EQ(EstimateFocusScoreWrapper(&score, image, zero_mask, 0.95f), 0);
  EXPECT_FLOAT_EQ(score, 0.95f / 255.0f);
  PixImg none{};
  score = -1.0f;
  EXPECT_EQ(EstimateFocusScoreWrapper(&score, none, 0.95f), -4);
  EXPECT_EQ(score, -1.0f) << "unchanged on failure";
  try {
    tolvex_common_EstimateFocusScore(0.5f, none);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "tolvex_common_EstimateFocusScore:bad image state");
  }
  PixImg colour_mask = MakePixImg(20, 20, 3, {});
  try {
    tolvex_common_EstimateFocusScore(0.5f, image, colour_mask);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Call of [piximg_raw::AssureImageFitsRaw<CT_CONTRACT>(mask, "
                                         "m1n::Typ(TYP_UINT8), m1n::Channels(1))] from ["),
              std::string::npos);
    EXPECT_NE(std::string(e.what()).find("failed with error CONTRACT_VIOLATION"), std::string::npos);
  }
  EXPECT_EQ(EstimateFocusScoreWrapper(&score, image, colour_mask, 0.5f), -4);
  for (PixImg* img : {&image, &zero_mask, &full_mask, &colour_mask}) piximg::FreeImage(*img);
}

TEST(FocusScore, PaddingMaskMarksRunsReachingTheRowEnds) {
  const FocusOptions options{255, 0, 255};
  PixImg gray = MakePixImg(7, 3, 1, {1, 1, 1, 1, 1, 1, 1,  //
                                     255, 255, 10, 255, 20, 255, 255,  //
                                     1, 1, 1, 1, 1, 1, 1});
  PixImg mask = MakePixImg(7, 3, 1, {});
  std::int32_t bad = -1;
  ASSERT_EQ(ComputeMask1Ch(mask, gray, &options, &bad), 0);
  // Columns 0-1 and 5-6 of row 1 with a one-pixel margin; column 3 stays.
  const std::vector<std::uint8_t> row = {0, 0, 0, 255, 0, 0, 0};
  std::vector<std::uint8_t> expected;
  for (int y = 0; y < 3; ++y) expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(Samples(mask), expected);
  EXPECT_EQ(bad, 18);
  PixImg small = MakePixImg(3, 3, 1, {});
  EXPECT_EQ(ComputeMask1Ch(small, gray, &options, nullptr), -1) << "sizes differ";
  for (PixImg* img : {&gray, &mask, &small}) piximg::FreeImage(*img);
}

TEST(ImageScores, LevelsOfBrightnessAndDifferences) {
  // Left half 20, right half 220: contrast 200.
  std::vector<std::uint8_t> samples(20 * 10);
  for (int i = 0; i < 200; ++i) samples[i] = (i % 20) < 10 ? 20 : 220;
  PixImg image = MakePixImg(20, 10, 1, samples);
  ImageScores scores{0.9, 0.1, 0.5, 0.95, -1, -1, -1};
  ASSERT_EQ(CalculateScores(&scores, image, nullptr, false), 0);
  EXPECT_EQ(scores.contrast, 200);
  EXPECT_EQ(scores.noise, 0);
  ImageScores bad{1.5, 0.1, 0.5, 0.95, -1, -1, -1};
  EXPECT_EQ(CalculateScores(&bad, image, nullptr, false), -1);
  EXPECT_EQ(bad.contrast, -1);
  PixImg flat = MakePixImg(5, 5, 3, std::vector<std::uint8_t>(75, 9));
  EXPECT_EQ(CalculateScores(&scores, flat, nullptr, true), -4) << "zero contrast";
  const MinRect outside{30, 0, 10, 10};
  EXPECT_EQ(CalculateScores(&scores, image, &outside, false), -1) << "empty region";
  // A 10 x 10 region ending at the right edge loses its last column.
  std::uint32_t bright[256], diff[4][256];
  std::uint64_t count = 0;
  const MinRect right{10, 0, 10, 10};
  ASSERT_EQ(ComputeScoreHistograms(bright, diff, &count, image, &right), 0);
  EXPECT_EQ(count, 9u * 9u);
  // A colour region scores as its grey average.
  std::vector<std::uint8_t> colour;
  for (std::uint8_t v : samples) colour.insert(colour.end(), {v, v, v});
  PixImg rgb = MakePixImg(20, 10, 3, colour);
  ImageScores grey_scores{0.9, 0.1, 0.5, 0.95, 0, 0, 0}, colour_scores = grey_scores;
  CalculateScores(&grey_scores, image, nullptr, true);
  CalculateScores(&colour_scores, rgb, nullptr, true);
  EXPECT_EQ(grey_scores.sharpness, colour_scores.sharpness);
  EXPECT_EQ(grey_scores.noise, colour_scores.noise);
  for (PixImg* img : {&image, &flat, &rgb}) piximg::FreeImage(*img);
}

}  // namespace
