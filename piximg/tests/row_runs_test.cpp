// FindRunStarts on both vector paths against a plain scan, for rows of every
// length around the vector widths and for rows of long and short runs.

#include "piximg/regions/row_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "piximg/testing/test_images.h"

namespace {

std::vector<std::int32_t> ModelStarts(const std::vector<std::uint8_t>& row) {
  std::vector<std::int32_t> starts;
  for (std::size_t x = 0; x < row.size(); ++x)
    if (x == 0 || row[x] != row[x - 1]) starts.push_back(static_cast<std::int32_t>(x));
  starts.push_back(static_cast<std::int32_t>(row.size()));
  return starts;
}

TEST(FindRunStarts, MatchesThePlainScanOnBothPaths) {
  std::mt19937 rng(6);
  piximg_test::ForBothVectorPaths([&] {
    for (int width = 0; width <= 3000; width += width < 100 ? 1 : 977) {
      for (const int run : {1, 3, 40}) {
        // Runs of about `run` pixels over three values.
        std::vector<std::uint8_t> row(width);
        std::uint8_t v = 0;
        for (int x = 0; x < width; ++x) {
          if (rng() % run == 0) v = static_cast<std::uint8_t>(rng() % 3);
          row[x] = v;
        }
        std::vector<std::int32_t> starts(width + 1, -7);
        const int count = FindRunStarts(row.data(), width, starts.data());
        const std::vector<std::int32_t> want = ModelStarts(row);
        ASSERT_EQ(count, width == 0 ? 0 : static_cast<int>(want.size()) - 1) << "width " << width;
        starts.resize(count + 1);
        ASSERT_EQ(starts, width == 0 ? std::vector<std::int32_t>{0} : want) << "width " << width;
      }
    }
  });
}

}  // namespace
