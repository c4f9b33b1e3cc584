// Scaled conversions between bytes and floating-point samples, against the
// arithmetic written out sample by sample and against OpenCV's convertTo.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "piximg/convert.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::SetSample;
using piximg_test::TestImage;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- the definitions, written plainly -----------------------------------

float ByteToReal(std::uint8_t v, float scale, float offset) {
  const float product = static_cast<float>(v) * scale;
  return product + offset;
}

template <typename F>
std::uint8_t RoundToByte(F g) {
  const F h = g < 0 ? g - F(0.5) : g + F(0.5);
  if (h > F(255)) return 255;
  if (h > F(0)) return static_cast<std::uint8_t>(std::trunc(h));
  return 0;
}

std::uint8_t Real32ToByte(float v, float scale, float offset) {
  const float product = v * scale;
  return RoundToByte<float>(product + offset);
}

std::uint8_t Real64ToByte(double v, float scale, float offset) {
  const double product = v * static_cast<double>(scale);
  return RoundToByte<double>(product + static_cast<double>(offset));
}

// ---- helpers ------------------------------------------------------------

int ToReal32(PixImg& dst, const PixImg& src, float scale, float offset) {
  return piximg::ConvertWithScale<real32_t, std::uint8_t>(dst, src, scale, offset);
}
int FromReal32(PixImg& dst, const PixImg& src, float scale, float offset) {
  return piximg::ConvertWithScale<std::uint8_t, real32_t>(dst, src, scale, offset);
}
int FromReal64(PixImg& dst, const PixImg& src, float scale, float offset) {
  return piximg::ConvertWithScale<std::uint8_t, real64_t>(dst, src, scale, offset);
}

template <typename F>
F SampleAs(const PixImg& img, int y, int x, int c) {
  const std::uint64_t bits = GetSample(img, y, x, c);
  F v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

template <typename F>
void SetReal(PixImg& img, int y, int x, int c, F v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  SetSample(img, y, x, c, bits);
}

std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Floating-point samples that reach every branch of the rounding: ordinary
// values across and beyond 0..255, exact halves, specials and raw bit patterns.
template <typename F>
void FillReals(TestImage& img, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(-20.0, 280.0);
  std::uniform_int_distribution<int> kind(0, 9), quarter(-80, 1100);
  const F specials[] = {F(kNaN), F(kInf), F(-kInf), F(0), F(-0.0), F(0.5), F(-0.5), F(254.5),
                        F(255.5), std::numeric_limits<F>::denorm_min()};
  PixImg& p = img.img();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < p.channels; ++c) {
        const int k = kind(rng);
        F v;
        if (k < 5) {
          v = static_cast<F>(value(rng));
        } else if (k < 7) {
          v = static_cast<F>(quarter(rng) / 4.0);  // many exact halves
        } else if (k < 9) {
          v = specials[rng() % std::size(specials)];
        } else {
          std::uint64_t bits = (static_cast<std::uint64_t>(rng()) << 32) | rng();
          std::memcpy(&v, &bits, sizeof v);
        }
        SetReal<F>(p, y, x, c, v);
      }
}

struct Placement {
  Layout layout;
  int misalign;
};
constexpr Placement kPlacements[] = {{Layout::kTight, 0},  {Layout::kTight, 1},
                                     {Layout::kPadded, 2}, {Layout::kBottomUp, 0},
                                     {Layout::kBottomUp, 3}};

struct ScaleOffset {
  float scale;
  float offset;
};
const ScaleOffset kMaps[] = {
    {1.0f, 0.0f}, {1.0f / 255.0f, 0.0f}, {255.0f, 0.0f}, {-3.7f, 12.25f}, {0.1f, 0.3f},
    {1e-3f, -0.5f}, {-2.0f, -0.0f},    // negative zero products and offset
    {3.4e37f, 1e38f},                  // products beyond the float range
};

// ---- bytes to real32 ----------------------------------------------------

// The entry point computes every sample directly; the table kernel must give
// the same floats, for every byte and every map.
TEST(ConvertU8ToR32, DirectAndTablePathsGiveTheDefinition) {
  struct Shape {
    const char* what;
    int width, height, channels;
  };
  const Shape shapes[] = {{"256 samples", 16, 16, 1},
                          {"257 samples", 257, 1, 1},
                          {"258 samples in three channels", 86, 1, 3},
                          {"255 samples in three channels", 17, 5, 3}};
  ForBothVectorPaths([&] {
    for (const ScaleOffset& m : kMaps) {
      for (const Shape& s : shapes) {
        SCOPED_TRACE(std::string(s.what) + " scale " + std::to_string(m.scale));
        TestImage src(TYP_UINT8, s.width, s.height, s.channels);
        TestImage direct(TYP_REAL32, s.width, s.height, s.channels, Layout::kPadded, 1);
        TestImage table(TYP_REAL32, s.width, s.height, s.channels, Layout::kBottomUp, 2);
        int i = 0;
        for (int y = 0; y < s.height; ++y)
          for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.channels; ++c) SetSample(src.img(), y, x, c, (i++ * 7) & 255);
        ASSERT_EQ(ToReal32(direct.img(), src.img(), m.scale, m.offset), 0);
        ASSERT_EQ(ConvertScaledU8ToR32ByTable(table.img(), src.img(), m.scale, m.offset), 0);
        for (int y = 0; y < s.height; ++y)
          for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.channels; ++c) {
              const auto v = static_cast<std::uint8_t>(GetSample(src.img(), y, x, c));
              const std::uint32_t want = Bits(ByteToReal(v, m.scale, m.offset));
              ASSERT_EQ(Bits(SampleAs<float>(direct.img(), y, x, c)), want) << "byte " << int(v);
              ASSERT_EQ(Bits(SampleAs<float>(table.img(), y, x, c)), want) << "byte " << int(v);
            }
        EXPECT_TRUE(direct.CanariesIntact());
        EXPECT_TRUE(table.CanariesIntact());
      }
    }
  });
}

TEST(ConvertU8ToR32, OneOver255) {
  TestImage src(TYP_UINT8, 2, 1, 1), dst(TYP_REAL32, 2, 1, 1);
  SetSample(src.img(), 0, 0, 0, 255);
  SetSample(src.img(), 0, 1, 0, 0);
  const float scale = 1.0f / 255.0f;
  ASSERT_EQ(ToReal32(dst.img(), src.img(), scale, 0.0f), 0);
  const float product = 255.0f * scale;
  EXPECT_EQ(Bits(SampleAs<float>(dst.img(), 0, 0, 0)), Bits(product));
  EXPECT_EQ(Bits(SampleAs<float>(dst.img(), 0, 1, 0)), Bits(0.0f));
}

void CheckRandomToReals() {
  std::mt19937 rng(61);
  for (const Placement& p : kPlacements)
    for (int channels = 1; channels <= 4; ++channels)
      for (int width : {1, 15, 16, 17, 33, 70})
        for (int height : {1, 4}) {
          SCOPED_TRACE(std::string(LayoutName(p.layout)) + "+" + std::to_string(p.misalign) + " " +
                       std::to_string(width) + "x" + std::to_string(height) + "x" +
                       std::to_string(channels));
          TestImage src(TYP_UINT8, width, height, channels, p.layout, p.misalign);
          TestImage dst(TYP_REAL32, width, height, channels, p.layout, p.misalign + 1);
          src.FillRandom(rng);
          const ScaleOffset m = kMaps[rng() % std::size(kMaps)];
          ASSERT_EQ(ToReal32(dst.img(), src.img(),
                                                                     m.scale, m.offset),
                    0);
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
              for (int c = 0; c < channels; ++c) {
                const auto v = static_cast<std::uint8_t>(GetSample(src.img(), y, x, c));
                ASSERT_EQ(Bits(SampleAs<float>(dst.img(), y, x, c)),
                          Bits(ByteToReal(v, m.scale, m.offset)));
              }
          EXPECT_TRUE(dst.CanariesIntact());
        }
}

TEST(ConvertU8ToR32, RandomImagesInEveryLayout) {
  ForBothVectorPaths([] { CheckRandomToReals(); });
}

// Outputs of 16 MiB and more are written with streaming stores from the first
// vector-aligned sample of each row; padded rows start at every alignment,
// and rows at odd addresses cannot stream at all.
TEST(ConvertU8ToR32, LargeImagesGiveTheSameFloats) {
  constexpr int kWidth = 4099, kHeight = 1024;  // 16.02 MiB of floats
  std::mt19937 rng(63);
  TestImage src(TYP_UINT8, kWidth, kHeight, 1);
  src.FillRandom(rng);
  for (int misalign : {0, 1, 4}) {
    ForBothVectorPaths([&] {
      SCOPED_TRACE("misalign " + std::to_string(misalign));
      TestImage dst(TYP_REAL32, kWidth, kHeight, 1, Layout::kPadded, misalign);
      ASSERT_EQ(ToReal32(dst.img(), src.img(), 0.1f, 0.3f), 0);
      for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* in = RowPtr(src.img(), y);
        const std::uint8_t* out = RowPtr(dst.img(), y);
        for (int x = 0; x < kWidth; ++x) {
          float got;
          std::memcpy(&got, out + 4 * x, 4);
          ASSERT_EQ(Bits(got), Bits(ByteToReal(in[x], 0.1f, 0.3f))) << y << "," << x;
        }
      }
      EXPECT_TRUE(dst.CanariesIntact());
    });
  }
}

TEST(ConvertU8ToR32, TableKernelOnThirtyTwoBitIntegers) {
  std::uint32_t values[256];
  for (int v = 0; v < 256; ++v) values[v] = 0x01000193u * static_cast<std::uint32_t>(v) + 5;
  PixImg table{};
  ASSERT_EQ(piximg::WrapScalarVector<std::uint32_t>(table, values, 256, DO_HORIZONTAL), 0);
  std::mt19937 rng(62);
  TestImage src(TYP_UINT8, 9, 3, 3, Layout::kBottomUp), dst(TYP_INT32, 9, 3, 3, Layout::kPadded, 2);
  src.FillRandom(rng);
  ASSERT_EQ(ApplyLookupTableU8To32(dst.img(), src.img(), table), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(GetSample(dst.img(), y, x, c), values[GetSample(src.img(), y, x, c)]);
  EXPECT_TRUE(dst.CanariesIntact());
}

// ---- real32 / real64 to bytes -------------------------------------------

struct RoundCase {
  const char* what;
  double value;
  std::uint8_t from_real32;
  std::uint8_t from_real64;
};

const RoundCase kRoundCases[] = {
    {"-0.4", -0.4, 0, 0},
    {"0.49", 0.49, 0, 0},
    {"0.5 rounds up", 0.5, 1, 1},
    {"1.5", 1.5, 2, 2},
    {"2.5 away from zero", 2.5, 3, 3},
    {"254.5", 254.5, 255, 255},
    {"254.49", 254.49, 254, 254},
    {"255", 255.0, 255, 255},
    {"300 saturates", 300.0, 255, 255},
    {"-0.5", -0.5, 0, 0},
    {"-7", -7.0, 0, 0},
    {"-0", -0.0, 0, 0},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), 0, 0},
    {"+inf", std::numeric_limits<double>::infinity(), 255, 255},
    {"-inf", -std::numeric_limits<double>::infinity(), 0, 0},
    // The half is added in the working precision: just below 0.5 the float
    // sum rounds up to 1, the double sum does not.
    {"0.49999997", 0.49999997, 1, 0},
    {"largest double below 0.5", 0.49999999999999994, 1, 1},
};

template <typename F>
void CheckRoundCases() {
  constexpr int n = static_cast<int>(std::size(kRoundCases));
  const int type = sizeof(F) == 4 ? TYP_REAL32 : TYP_REAL64;
  // Every case at every position of a 67-sample row: vector steps and the
  // one-by-one tail both meet it.
  for (int shift = 0; shift < n; ++shift) {
    TestImage src(type, 67, 2, 1, Layout::kPadded, 1), dst(TYP_UINT8, 67, 2, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 67; ++x) SetReal<F>(src.img(), y, x, 0, static_cast<F>(kRoundCases[(x + shift + y) % n].value));
    const int rc = sizeof(F) == 4
                       ? FromReal32(dst.img(), src.img(), 1.0f, 0.0f)
                       : FromReal64(dst.img(), src.img(), 1.0f, 0.0f);
    ASSERT_EQ(rc, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 67; ++x) {
        const RoundCase& c = kRoundCases[(x + shift + y) % n];
        ASSERT_EQ(GetSample(dst.img(), y, x, 0), sizeof(F) == 4 ? c.from_real32 : c.from_real64)
            << c.what << " at " << x;
      }
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

TEST(ConvertToU8, RoundingCasesFromReal32) {
  ForBothVectorPaths([] { CheckRoundCases<float>(); });
}
TEST(ConvertToU8, RoundingCasesFromReal64) {
  ForBothVectorPaths([] { CheckRoundCases<double>(); });
}

template <typename F>
void CheckRandomToBytes() {
  std::mt19937 rng(71);
  const int type = sizeof(F) == 4 ? TYP_REAL32 : TYP_REAL64;
  for (const Placement& p : kPlacements)
    for (int channels = 1; channels <= 4; ++channels)
      for (int width : {1, 15, 16, 31, 32, 33, 70})
        for (int height : {1, 4}) {
          SCOPED_TRACE(std::string(LayoutName(p.layout)) + "+" + std::to_string(p.misalign) + " " +
                       std::to_string(width) + "x" + std::to_string(height) + "x" +
                       std::to_string(channels));
          TestImage src(type, width, height, channels, p.layout, p.misalign);
          TestImage dst(TYP_UINT8, width, height, channels, p.layout, p.misalign + 1);
          FillReals<F>(src, rng);
          const ScaleOffset m = kMaps[rng() % std::size(kMaps)];
          const int rc = sizeof(F) == 4 ? FromReal32(
                                              dst.img(), src.img(), m.scale, m.offset)
                                        : FromReal64(
                                              dst.img(), src.img(), m.scale, m.offset);
          ASSERT_EQ(rc, 0);
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
              for (int c = 0; c < channels; ++c) {
                const F v = SampleAs<F>(src.img(), y, x, c);
                const std::uint8_t want = sizeof(F) == 4
                                              ? Real32ToByte(static_cast<float>(v), m.scale, m.offset)
                                              : Real64ToByte(static_cast<double>(v), m.scale, m.offset);
                ASSERT_EQ(GetSample(dst.img(), y, x, c), want) << "sample " << v;
              }
          EXPECT_TRUE(dst.CanariesIntact());
        }
}

TEST(ConvertToU8, RandomReal32ImagesInEveryLayout) {
  ForBothVectorPaths([] { CheckRandomToBytes<float>(); });
}
TEST(ConvertToU8, RandomReal64ImagesInEveryLayout) {
  ForBothVectorPaths([] { CheckRandomToBytes<double>(); });
}

// ---- against OpenCV -----------------------------------------------------

// OpenCV's convertTo fuses the multiply-add (its AVX2 path uses FMA), so with
// a non-zero offset it may round differently from the separate product and
// sum defined here. Every sample must match it exactly with offset 0, and
// otherwise either match or be a sample where OpenCV gave the fused result.
TEST(ConvertAgainstOpenCv, BytesToReal32) {
  cv::Mat src(37, 53, CV_8UC3);
  cv::randu(src, 0, 256);
  PixImg s{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(s, src.data, src.cols, src.rows, 3, static_cast<int>(src.step)), 0);
  for (const ScaleOffset& m : kMaps) {
    SCOPED_TRACE("scale " + std::to_string(m.scale) + " offset " + std::to_string(m.offset));
    cv::Mat theirs, ours(src.rows, src.cols, CV_32FC3);
    src.convertTo(theirs, CV_32F, m.scale, m.offset);
    PixImg d{};
    d.scalar_type = TYP_REAL32;
    d.width = ours.cols;
    d.height = ours.rows;
    d.channels = 3;
    d.stride = static_cast<int>(ours.step);
    d.p_zero_line = ours.data;
    ASSERT_EQ(ToReal32(d, s, m.scale, m.offset), 0);
    for (int y = 0; y < src.rows; ++y)
      for (int i = 0; i < src.cols * 3; ++i) {
        const float a = ours.ptr<float>(y)[i], b = theirs.ptr<float>(y)[i];
        if (Bits(a) == Bits(b)) continue;
        ASSERT_NE(m.offset, 0.0f) << "sample " << i << " of row " << y;
        const float fused = std::fma(static_cast<float>(src.ptr<std::uint8_t>(y)[i]), m.scale, m.offset);
        ASSERT_EQ(Bits(b), Bits(fused)) << "sample " << i << " of row " << y;
      }
  }
}

// OpenCV rounds halves to even; compare wherever the sum is not a tie and
// adding the half in single precision is exact, so both roundings agree.
TEST(ConvertAgainstOpenCv, Real32ToBytesAwayFromTies) {
  std::mt19937 rng(82);
  std::uniform_real_distribution<float> value(-30.0f, 300.0f);
  cv::Mat src(41, 67, CV_32FC1);
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x) src.at<float>(y, x) = value(rng);
  PixImg s{};
  s.scalar_type = TYP_REAL32;
  s.width = src.cols;
  s.height = src.rows;
  s.channels = 1;
  s.stride = static_cast<int>(src.step);
  s.p_zero_line = src.data;
  for (float scale : {1.0f, 0.75f, 2.0f}) {
    cv::Mat theirs, ours(src.rows, src.cols, CV_8UC1);
    src.convertTo(theirs, CV_8U, scale, 0.0);
    PixImg d{};
    ASSERT_EQ(piximg::WrapAlignedBuffer(d, ours.data, ours.cols, ours.rows, 1, static_cast<int>(ours.step)), 0);
    ForBothVectorPaths([&] {
      ASSERT_EQ(FromReal32(d, s, scale, 0.0f), 0);
      int compared = 0;
      for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
          const float g = src.at<float>(y, x) * scale;
          const double exact = g < 0 ? double(g) - 0.5 : double(g) + 0.5;
          const float rounded = g < 0 ? g - 0.5f : g + 0.5f;
          if (std::floor(exact) == exact || double(rounded) != exact) continue;
          ++compared;
          ASSERT_EQ(ours.at<std::uint8_t>(y, x), theirs.at<std::uint8_t>(y, x)) << g;
        }
      EXPECT_GT(compared, src.rows * src.cols * 9 / 10);
    });
  }
}

// ---- in place, overlap, empty images and refusals -------------------------

// A real32 image and a byte view with the same first row and stride: the
// same view to the overlap test, converted through a temporary copy.
TEST(ConvertInPlace, BytesToReal32SameStartAndStride) {
  std::mt19937 rng(91);
  TestImage img(TYP_REAL32, 40, 5, 1, Layout::kBottomUp);
  img.FillRandom(rng);
  PixImg bytes = img.img();
  bytes.scalar_type = TYP_UINT8;
  std::vector<std::uint8_t> before;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 40; ++x) before.push_back(static_cast<std::uint8_t>(GetSample(bytes, y, x, 0)));
  ASSERT_EQ(ToReal32(img.img(), bytes, 0.5f, 1.0f), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(Bits(SampleAs<float>(img.img(), y, x, 0)), Bits(ByteToReal(before[y * 40 + x], 0.5f, 1.0f)));
}

template <typename F>
void CheckToBytesInPlace() {
  std::mt19937 rng(92);
  TestImage img(sizeof(F) == 4 ? TYP_REAL32 : TYP_REAL64, 45, 4, 2);
  FillReals<F>(img, rng);
  std::vector<F> before;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 45; ++x)
      for (int c = 0; c < 2; ++c) before.push_back(SampleAs<F>(img.img(), y, x, c));
  PixImg bytes = img.img();
  bytes.scalar_type = TYP_UINT8;
  const int rc = sizeof(F) == 4
                     ? FromReal32(bytes, img.img(), 2.0f, -3.0f)
                     : FromReal64(bytes, img.img(), 2.0f, -3.0f);
  ASSERT_EQ(rc, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 45; ++x)
      for (int c = 0; c < 2; ++c) {
        const F v = before[(y * 45 + x) * 2 + c];
        const std::uint8_t want = sizeof(F) == 4 ? Real32ToByte(static_cast<float>(v), 2.0f, -3.0f)
                                                 : Real64ToByte(static_cast<double>(v), 2.0f, -3.0f);
        ASSERT_EQ(GetSample(bytes, y, x, c), want);
      }
}

TEST(ConvertInPlace, Real32ToBytesSameStartAndStride) {
  ForBothVectorPaths([] { CheckToBytesInPlace<float>(); });
}
TEST(ConvertInPlace, Real64ToBytesSameStartAndStride) {
  ForBothVectorPaths([] { CheckToBytesInPlace<double>(); });
}

TEST(ConvertInPlace, OverlapAtAnotherOffsetIsRefused) {
  std::mt19937 rng(93);
  TestImage img(TYP_REAL32, 40, 5, 1);
  img.FillRandom(rng);
  const auto before = img.Bytes();
  PixImg bytes = img.img();
  bytes.scalar_type = TYP_UINT8;
  bytes.p_zero_line += 1;
  EXPECT_EQ(FromReal32(bytes, img.img(), 1.0f, 0.0f), -1);
  EXPECT_EQ(ToReal32(img.img(), bytes, 1.0f, 0.0f), -1);
  EXPECT_EQ(img.Bytes(), before);
}

TEST(ConvertWithScale, EmptyImagesConvertNothing) {
  TestImage a(TYP_UINT8, 0, 3, 2), b(TYP_REAL32, 0, 3, 2), c(TYP_REAL64, 5, 0, 1),
      d(TYP_UINT8, 5, 0, 1);
  EXPECT_EQ(ToReal32(b.img(), a.img(), 1.0f, 0.0f), 0);
  EXPECT_EQ(FromReal32(a.img(), b.img(), 1.0f, 0.0f), 0);
  EXPECT_EQ(FromReal64(d.img(), c.img(), 1.0f, 0.0f), 0);
  EXPECT_TRUE(a.CanariesIntact() && b.CanariesIntact() && d.CanariesIntact());
}

TEST(ConvertWithScale, RefusedCallsWriteNothing) {
  std::mt19937 rng(94);
  TestImage u8(TYP_UINT8, 10, 4, 1), u8_three(TYP_UINT8, 10, 4, 3), r32(TYP_REAL32, 10, 4, 1);
  TestImage r32_wide(TYP_REAL32, 11, 4, 1), r64_three(TYP_REAL64, 10, 4, 3), r64(TYP_REAL64, 10, 4, 1);
  for (TestImage* t : {&u8, &u8_three, &r32, &r32_wide, &r64_three, &r64}) t->FillRandom(rng);
  const auto u8_before = u8.Bytes(), r32_before = r32.Bytes();
  PixImg unallocated = r32.img();
  unallocated.p_zero_line = nullptr;
  struct Refusal {
    const char* what;
    int rc;
  };
  const Refusal refusals[] = {
      {"real64 source of another channel count",
       FromReal64(u8.img(), r64_three.img(), 1.0f, 0.0f)},
      {"real32 source of another width",
       FromReal32(u8.img(), r32_wide.img(), 1.0f, 0.0f)},
      {"real64 source to the real32 instance",
       FromReal32(u8.img(), r64.img(), 1.0f, 0.0f)},
      {"real32 source to the real64 instance",
       FromReal64(u8.img(), r32.img(), 1.0f, 0.0f)},
      {"byte destination for the real32 result",
       ToReal32(u8.img(), u8_three.img(), 1.0f, 0.0f)},
      {"byte source of another channel count",
       ToReal32(r32.img(), u8_three.img(), 1.0f, 0.0f)},
      {"unallocated source",
       FromReal32(u8.img(), unallocated, 1.0f, 0.0f)},
      {"unallocated destination",
       ToReal32(unallocated, u8.img(), 1.0f, 0.0f)},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.rc, -1) << r.what;
  EXPECT_EQ(u8.Bytes(), u8_before);
  EXPECT_EQ(r32.Bytes(), r32_before);
}

}  // namespace
