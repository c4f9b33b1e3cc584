#pragma once
// Cases of the integer Gaussian models (fixtures written by
// tests/data/make_gauss_fixtures.py and make_gauss_tent_fixtures.py): the
// call, the larger image the source region lies in, the border pixel and the
// expected region.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "piximg/gauss_filter.h"
#include "piximg/pix_img.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace piximg_test {

struct ModelCase {
  int type, width, height, channels;
  BorderOption border;
  int big_width, big_height, x0, y0;
  float sigma_x, sigma_y;
  std::vector<std::int32_t> pixel;
  std::vector<std::uint64_t> big, want;
};

inline std::vector<ModelCase> ReadModelCases(const char* file) {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / file,
                   std::ios::binary);
  std::vector<ModelCase> cases;
  std::int32_t head[9];
  while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
    ModelCase c{head[0], head[1], head[2], head[3], static_cast<BorderOption>(head[4]),
                head[5], head[6], head[7], head[8], 0, 0, {}, {}, {}};
    float sigmas[2];
    in.read(reinterpret_cast<char*>(sigmas), sizeof sigmas);
    c.sigma_x = sigmas[0];
    c.sigma_y = sigmas[1];
    c.pixel.resize(c.channels);
    in.read(reinterpret_cast<char*>(c.pixel.data()), c.channels * 4);
    const int bytes = c.type == TYP_UINT8 ? 1 : 2;
    const auto read = [&](std::size_t count) {
      std::vector<std::uint64_t> v(count);
      for (auto& x : v) {
        std::uint16_t s = 0;
        in.read(reinterpret_cast<char*>(&s), bytes);
        x = s;
      }
      return v;
    };
    c.big = read(static_cast<std::size_t>(c.big_width) * c.big_height * c.channels);
    c.want = read(static_cast<std::size_t>(c.width) * c.height * c.channels);
    cases.push_back(std::move(c));
  }
  return cases;
}

inline void Fill(PixImg& img, const std::vector<std::uint64_t>& v) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) SetSample(img, y, x, c, v[i++]);
}

inline ::testing::AssertionResult HasSamples(const PixImg& img, const std::vector<std::uint64_t>& v) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c, ++i)
        if (GetSample(img, y, x, c) != v[i])
          return ::testing::AssertionFailure() << "sample (" << y << ", " << x << ", " << c
                                               << "): " << GetSample(img, y, x, c) << " vs "
                                               << v[i];
  return ::testing::AssertionSuccess();
}

// Runs one case through GaussFilterImage with `kind`: out of place into a
// destination that starts as a copy of the source when `from_source` (kind
// 1 leaves what BO_VOID does not compute as dst held it), then in place in a
// copy of the larger image; checks the result, the canaries and that the
// source and its margins are never written.
inline void ExpectModelCase(const ModelCase& c, int kind, bool from_source) {
  const Layout layout = c.height % 2 == 0 ? Layout::kBottomUp : Layout::kPadded;
  TestImage big(c.type, c.big_width, c.big_height, c.channels, layout);
  Fill(big.img(), c.big);
  PixImg src{};
  MakeRegionView(src, big.img(), c.x0, c.y0, c.width, c.height, false);
  std::vector<std::uint16_t> pixel(c.pixel.begin(), c.pixel.end());
  std::vector<std::uint8_t> pixel8(c.pixel.begin(), c.pixel.end());
  const void* value = c.type == TYP_UINT8 ? static_cast<const void*>(pixel8.data())
                                          : static_cast<const void*>(pixel.data());
  TestImage dst(c.type, c.width, c.height, c.channels, Layout::kPadded, 1);
  if (from_source) {
    ASSERT_EQ(GaussFilterImage(&dst.img(), &src, 0.0f, 0.0f, BO_REPEAT, kind), 0);
  }
  ASSERT_EQ(GaussFilterImage(&dst.img(), &src, c.sigma_x, c.sigma_y, c.border, kind, value), 0);
  EXPECT_TRUE(HasSamples(dst.img(), c.want));
  EXPECT_TRUE(dst.CanariesIntact());
  EXPECT_TRUE(HasSamples(big.img(), c.big)) << "the source and its margins are never written";
  TestImage copy(c.type, c.big_width, c.big_height, c.channels, layout);
  Fill(copy.img(), c.big);
  PixImg region{};
  MakeRegionView(region, copy.img(), c.x0, c.y0, c.width, c.height, false);
  ASSERT_EQ(GaussFilterImage(&region, &region, c.sigma_x, c.sigma_y, c.border, kind, value), 0);
  EXPECT_TRUE(HasSamples(region, c.want)) << "in place";
  EXPECT_TRUE(copy.CanariesIntact());
}

// Reads the model cases of `file`, checks there are `count` of them and runs
// each through `check` under a trace naming the case.
template <class Check>
void ExpectModelCases(const char* file, std::size_t count, Check&& check) {
  const std::vector<ModelCase> cases = ReadModelCases(file);
  ASSERT_EQ(cases.size(), count);
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << TypeName(c.type) << " " << c.width << "x" << c.height
                                    << "x" << c.channels << " border " << c.border << " sigmas "
                                    << c.sigma_x << "," << c.sigma_y);
    check(c);
  }
}

}  // namespace piximg_test
