// Bayer to RGB8 conversion, checked against OpenCV's bilinear demosaicing
// (the same convention for the Bayer letters and the same rounding).

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <stdexcept>
#include <vector>

#include "libvorn/ostrel/image.h"

namespace {

using Ostrel::Image;
using Ostrel::PixelFormat;

struct Phase {
  PixelFormat format;
  int opencv;
};

constexpr Phase kPhases[] = {{PixelFormat::BayerBG8, cv::COLOR_BayerBG2RGB},
                             {PixelFormat::BayerGB8, cv::COLOR_BayerGB2RGB},
                             {PixelFormat::BayerGR8, cv::COLOR_BayerGR2RGB},
                             {PixelFormat::BayerRG8, cv::COLOR_BayerRG2RGB}};

TEST(ImageConvert, BayerToRgbMatchesOpenCvInside) {
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{64, 48}, std::pair{3, 3}}) {
    std::mt19937 rng(static_cast<unsigned>(width * 131 + height));
    for (const Phase& phase : kPhases) {
      Image mosaic(width, height, phase.format);
      for (size_t i = 0; i < mosaic.size(); ++i) mosaic.data()[i] = static_cast<uint8_t>(rng());
      const Image rgb = mosaic.convert(PixelFormat::RGB8);
      ASSERT_EQ(rgb.format(), PixelFormat::RGB8);
      ASSERT_EQ(rgb.width(), width);
      cv::Mat reference;
      cv::cvtColor(cv::Mat(height, width, CV_8UC1, mosaic.data()), reference, phase.opencv);
      for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgb.data()[(static_cast<size_t>(y) * width + x) * 3 + c], reference.at<cv::Vec3b>(y, x)[c])
                << Ostrel::GetPixelFormatName(phase.format) << " " << width << "x" << height << " at " << x << ","
                << y << " channel " << c;
    }
  }
}

TEST(ImageConvert, OnlyTheInnerPixelsAreComputed) {
  Image mosaic(4, 4, PixelFormat::BayerRG8);
  mosaic.fill(100);
  const Image rgb = mosaic.convert(PixelFormat::RGB8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool inner = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(rgb.data()[(y * 4 + x) * 3 + c], inner ? 100 : 0) << x << "," << y;
    }
}

TEST(ImageConvert, SameFormatSharesPpmTravelsTagDoesNot) {
  Image mosaic(8, 8, PixelFormat::BayerGB8);
  mosaic.fill(3);
  mosaic.setTag(5);
  mosaic.setPpm({100.0f, 200.0f});
  EXPECT_TRUE(mosaic.convert(PixelFormat::BayerGB8).sharesWith(mosaic));
  const Image rgb = mosaic.convert(PixelFormat::RGB8);
  EXPECT_FALSE(rgb.sharesWith(mosaic));
  EXPECT_EQ(rgb.ppm().x, 100.0f);
  EXPECT_EQ(rgb.ppm().y, 200.0f);
  EXPECT_EQ(rgb.tag(), 0);
  Image same_rgb = rgb.convert(PixelFormat::RGB8);
  EXPECT_TRUE(same_rgb.sharesWith(rgb));
}

TEST(ImageConvert, MissingConversionsAreReported) {
  // The grey hooks are empty in this library; other pairs are not in the table.
  EXPECT_THROW(Image(4, 4, PixelFormat::Gray8).convert(PixelFormat::RGB8), std::invalid_argument);
  EXPECT_THROW(Image(4, 4, PixelFormat::RGB8).convert(PixelFormat::Gray8), std::invalid_argument);
  EXPECT_THROW(Image(4, 4, PixelFormat::BayerBG8).convert(PixelFormat::Gray8), std::invalid_argument);
  EXPECT_THROW(Image(4, 4, PixelFormat::Gray16).convert(PixelFormat::Gray8), std::invalid_argument);
  // A mosaic whose block is smaller than its size is not read past its end.
  std::vector<uint8_t> few(8);
  Image short_mosaic(4, 4, PixelFormat::BayerBG8, few.data(), nullptr, few.size());
  EXPECT_THROW(short_mosaic.convert(PixelFormat::RGB8), std::invalid_argument);
}

}  // namespace
