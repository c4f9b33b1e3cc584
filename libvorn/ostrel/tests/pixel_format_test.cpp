// The pixel-format tables: names, sample sizes, and the lookups outside them.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "libvorn/ostrel/pixel_format.h"

namespace {

using Ostrel::PixelFormat;

struct FormatCase {
  PixelFormat format;
  const char* name;
  uint32_t bits, channels;
};

constexpr FormatCase kFormats[] = {
    {PixelFormat::Invalid, "Invalid", 0, 0},   {PixelFormat::Gray8, "Gray8", 8, 1},
    {PixelFormat::BayerBG8, "BayerBG8", 8, 1}, {PixelFormat::BayerGB8, "BayerGB8", 8, 1},
    {PixelFormat::BayerGR8, "BayerGR8", 8, 1}, {PixelFormat::BayerRG8, "BayerRG8", 8, 1},
    {PixelFormat::RGB8, "RGB8", 8, 3},         {PixelFormat::Gray16, "Gray16", 16, 1},
    {PixelFormat::YCrCb, "YCrCb", 8, 3},       {PixelFormat::JPEG, "JPEG", 0, 1},
};

TEST(PixelFormat, NamesAndSampleLayout) {
  for (const FormatCase& c : kFormats) {
    EXPECT_EQ(Ostrel::GetPixelFormatName(c.format), c.name);
    const Ostrel::ImageFormatDesc& desc = Ostrel::getImageFormatDesc(c.format);
    EXPECT_EQ(desc.bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(desc.channels, c.channels) << c.name;
    const bool reserved_zero = c.format == PixelFormat::Invalid || c.format == PixelFormat::JPEG;
    EXPECT_EQ(desc.reserved, reserved_zero ? 0u : 0xDEADBEEFu) << c.name;
  }
}

TEST(PixelFormat, DualFormatHasALayoutButNoName) {
  const Ostrel::ImageFormatDesc& desc = Ostrel::getImageFormatDesc(PixelFormat::Dual8);
  EXPECT_EQ(desc.bitsPerSample, 8u);
  EXPECT_EQ(desc.channels, 2u);
  try {
    Ostrel::GetPixelFormatName(PixelFormat::Dual8);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "map::at");
  }
}

TEST(PixelFormat, ValueOutsideTheTableThrowsMapAt) {
  try {
    Ostrel::getImageFormatDesc(static_cast<PixelFormat>(11));
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "map::at");
  }
}

}  // namespace
