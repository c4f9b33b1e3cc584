// Bilinear demosaicing: the vector path against its plain twin on every
// phase, width and flip; the interior against OpenCV's Bayer conversion;
// the unwritten border; and GetRGBFrame2's stride rule on a simulated camera.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "libvorn/bayer_decode.h"
#include "libvorn/libvorn.h"
#include "libvorn/testing/vorn_fixture.h"

namespace vorn_test {
namespace {

constexpr uint8_t kCanary = 0xA7;

std::vector<uint8_t> RandomMosaic(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> m(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint8_t& v : m) v = static_cast<uint8_t>(rng());
  return m;
}

TEST(DecodeBayer, VectorPathMatchesThePlainTwin) {
  for (int width : {3, 4, 17, 18, 19, 33, 34, 35, 50, 64, 101}) {
    for (int height : {3, 4, 5, 6, 9}) {
      const std::vector<uint8_t> mosaic = RandomMosaic(width, height, static_cast<unsigned>(width * 31 + height));
      for (int flags = 0; flags < 32; ++flags) {
        const bool demosaic = flags & 1, rgb = flags & 2, flip = flags & 4, green = flags & 8, blue = flags & 16;
        const int stride = 3 * width + 5;
        std::vector<uint8_t> a(static_cast<size_t>(stride * height), kCanary), b = a;
        DecodeBayerBilinear(mosaic.data(), a.data(), demosaic, rgb, width, height, flip, green, blue, stride);
        vorn::DecodeBayerBilinearPlain(mosaic.data(), b.data(), demosaic, rgb, width, height, flip, green, blue,
                                       stride);
        ASSERT_EQ(a, b) << "width " << width << " height " << height << " flags " << flags;
      }
    }
  }
}

struct Phase {
  uint8_t code;
  int opencv;
};
// The codes name the first non-green/green pair of mosaic row 1 as OpenCV
// names its Bayer patterns, and the decoder writes R, G, B.
constexpr Phase kPhases[] = {{0xC1, cv::COLOR_BayerRG2RGB},
                             {0xC2, cv::COLOR_BayerGR2RGB},
                             {0xC3, cv::COLOR_BayerGB2RGB},
                             {0xC4, cv::COLOR_BayerBG2RGB}};

TEST(DecodeBayer, InteriorEqualsOpenCvShiftedOneColumn) {
  const int width = 259, height = 131;
  const std::vector<uint8_t> mosaic = RandomMosaic(width, height, 7);
  cv::Mat src(height, width, CV_8UC1, const_cast<uint8_t*>(mosaic.data()));
  for (const Phase& phase : kPhases) {
    bool green = false, blue = false;
    vorn::PatternFlags(phase.code, &green, &blue);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3, kCanary);
    DecodeBayerBilinear(mosaic.data(), out.data(), true, true, width, height, false, green, blue, width * 3);
    cv::Mat reference;
    cv::cvtColor(src, reference, phase.opencv);
    for (int y = 1; y < height - 1; ++y)
      for (int x = 1; x < width - 1; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(out[(static_cast<size_t>(y) * width + x - 1) * 3 + c], reference.at<cv::Vec3b>(y, x)[c])
              << std::hex << int(phase.code) << std::dec << " at " << x << "," << y << " channel " << c;
  }
}

TEST(DecodeBayer, CodeC4FirstPixelFromItsWindow) {
  const uint8_t m[3 * 3] = {10, 20, 30,  //
                            40, 50, 60,  //
                            70, 80, 91};
  bool green = false, blue = false;
  vorn::PatternFlags(0xC4, &green, &blue);
  std::vector<uint8_t> out(9 * 3, kCanary);
  DecodeBayerBilinear(m, out.data(), true, true, 3, 3, false, green, blue, 9);
  EXPECT_EQ(out[9 + 2], 50);                                  // own value, third byte
  EXPECT_EQ(out[9 + 0], (10 + 30 + 70 + 91 + 2) >> 2);        // diagonal, first byte
  EXPECT_EQ(out[9 + 1], (20 + 40 + 60 + 80 + 2) >> 2);        // cross, green
}

TEST(DecodeBayer, UniformMosaicIsGreyEverywhereWritten) {
  const int width = 40, height = 7;
  std::vector<uint8_t> mosaic(static_cast<size_t>(width * height), 100);
  for (uint8_t code = 0xC1; code <= 0xC5; ++code) {
    bool green = false, blue = false;
    vorn::PatternFlags(code, &green, &blue);
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 3), kCanary);
    DecodeBayerBilinear(mosaic.data(), out.data(), true, true, width, height, false, green, blue, width * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const bool written = y >= 1 && y <= height - 2 && x <= width - 3;
          ASSERT_EQ(out[static_cast<size_t>((y * width + x) * 3 + c)], written ? 100 : kCanary)
              << int(code) << " " << x << "," << y;
        }
  }
}

// With flip the rows come out in reverse order; an odd height keeps each
// row's phase, an even height inverts it first so that the colours stay.
TEST(DecodeBayer, FlipReversesRowsKeepingColours) {
  for (int height : {5, 6}) {
    const int width = 37;
    const std::vector<uint8_t> mosaic = RandomMosaic(width, height, static_cast<unsigned>(height));
    const int stride = width * 3;
    std::vector<uint8_t> plain(static_cast<size_t>(stride * height), kCanary), flipped = plain;
    DecodeBayerBilinear(mosaic.data(), plain.data(), true, true, width, height, false, false, false, stride);
    DecodeBayerBilinear(mosaic.data(), flipped.data(), true, true, width, height, true, false, false, stride);
    for (int r = 1; r <= height - 2; ++r) {
      // Flipped row r decodes mosaic row height-1-r in that row's own phase,
      // which is what the unflipped output row of that number holds.
      const int source = height - 1 - r;
      for (int i = 0; i < (width - 2) * 3; ++i) {
        ASSERT_EQ(flipped[static_cast<size_t>(r * stride + i)], plain[static_cast<size_t>(source * stride + i)])
            << height << " row " << r << " byte " << i;
      }
    }
  }
}

TEST(DecodeBayer, GreyPathCopiesTheCentreValues) {
  const int width = 21, height = 5;
  const std::vector<uint8_t> mosaic = RandomMosaic(width, height, 3);
  std::vector<uint8_t> grey(static_cast<size_t>(width * height), kCanary);
  DecodeBayerBilinear(mosaic.data(), grey.data(), false, false, width, height, false, false, false, width);
  std::vector<uint8_t> triple(static_cast<size_t>(width * height * 3), kCanary);
  DecodeBayerBilinear(mosaic.data(), triple.data(), false, true, width, height, true, false, false, width * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool written = y >= 1 && y <= height - 2 && x >= 1 && x <= width - 2;
      EXPECT_EQ(grey[static_cast<size_t>(y * width + x)], written ? mosaic[static_cast<size_t>(y * width + x)] : kCanary);
    }
  for (int r = 1; r <= height - 2; ++r)
    for (int p = 0; p < width - 2; ++p)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(triple[static_cast<size_t>((r * width + p) * 3 + c)],
                  mosaic[static_cast<size_t>((height - 1 - r) * width + p + 1)]);
}

TEST(DecodeBayer, TooSmallFramesWriteNothing) {
  const std::vector<uint8_t> mosaic(64, 9);
  std::vector<uint8_t> out(64 * 3, kCanary);
  DecodeBayerBilinear(mosaic.data(), out.data(), true, true, 8, 2, false, false, false, 24);
  DecodeBayerBilinear(mosaic.data(), out.data(), true, true, 2, 8, false, false, false, 6);
  DecodeBayerBilinear(nullptr, out.data(), true, true, 8, 8, false, false, false, 24);
  EXPECT_EQ(out, std::vector<uint8_t>(64 * 3, kCanary));
}

using RgbFrameTest = VornTest;

TEST_F(RgbFrameTest, StrideRuleAndDecodedFrame) {
  OpenOne();
  const int32_t did = 0x1234, width = GetHRes(did), rows = GetVRes(did);
  std::vector<uint8_t> out(static_cast<size_t>(width * 3 * rows) + 16, kCanary);
  // Demosaicing writes three bytes per pixel even without rgb.
  EXPECT_EQ(GetRGBFrame2(did, out.data(), true, false, false, width, 0), 101);
  EXPECT_EQ(GetRGBFrame2(did, out.data(), true, true, false, width * 3 - 1, 0), 101);
  EXPECT_EQ(GetRGBFrame2(did, out.data(), false, false, false, width - 1, 0), 101);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), kCanary));
  EXPECT_EQ(GetRGBFrame(did, out.data(), true, true, false, 0), 0);
  EXPECT_EQ(out.back(), kCanary);
  EXPECT_NE(out[static_cast<size_t>(width * 3 * 2)], kCanary);  // a written row
  EXPECT_EQ(GetRGBFrame2(did, out.data(), false, false, false, 0, 2), 0);
  EXPECT_EQ(GetRGBFrame2(999, out.data(), true, true, false, 0, 0), 4);
  uint8_t code = 0;
  EXPECT_EQ(GetPatternType(did, &code), 0);
  EXPECT_EQ(code, 0xC1);
}

TEST(RgbFrameClosed, NotLoadedGives5) {
  uint8_t out[16];
  EXPECT_EQ(GetRGBFrame2(0x1234, out, true, true, false, 0, 0), 5);
  EXPECT_EQ(GetImageLive(0x1234, out, 1), 5);
}

}  // namespace
}  // namespace vorn_test
