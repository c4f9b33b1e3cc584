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

#include "piximg/pix_img.h"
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

}  // namespace piximg_test
