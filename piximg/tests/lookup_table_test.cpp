// ApplyLookupTable: shared, per-channel and whole-entry tables for every
// accepted index and entry size against a plain look-up, cv::LUT as an
// oracle, and the refusals (including the tables too short for their indices).

#include "piximg/lookup_table.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::MatOf;
using piximg_test::Set;
using piximg_test::SetSample;
using piximg_test::TestImage;

// A table image of `entries` entries of `channels` samples of random bits.
struct Table {
  TestImage image;
  Table(int type, int entries, int channels, std::mt19937& rng)
      : image(type, entries, 1, channels, Layout::kTight) {
    image.FillRandom(rng);
  }
};

void FillIndices(PixImg& img, int entries, std::mt19937& rng) {
  std::uniform_int_distribution<int> index(0, entries - 1);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) SetSample(img, y, x, c, index(rng));
}

struct Combination {
  int index_type, table_type, entries;
};

TEST(ApplyLookupTable, EveryAcceptedCombinationLooksUpEachSample) {
  std::mt19937 rng(51);
  const Combination combinations[] = {
      {TYP_UINT8, TYP_UINT8, 256},    {TYP_UINT8, TYP_INT16, 256},
      {TYP_UINT8, TYP_REAL32, 256},   {TYP_UINT8, TYP_REAL64, 256},
      {TYP_UINT8, TYP_UINT32, 200},   {TYP_UINT16, TYP_UINT16, 65536},
      {TYP_UINT16, TYP_REAL32, 1000}, {TYP_UINT32, TYP_INT32, 3000},
      {TYP_UINT8, TYP_REAL16, 256},
  };
  for (const Combination& k : combinations) {
    for (int table_channels : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << piximg_test::TypeName(k.index_type) << " indices, "
                                        << piximg_test::TypeName(k.table_type) << " entries, "
                                        << table_channels << "-channel table");
      const int entries = table_channels == 1 ? k.entries : k.entries / 3;
      Table table(k.table_type, entries, table_channels, rng);
      TestImage src(k.index_type, 37, 4, 3), dst(k.table_type, 37, 4, 3, Layout::kBottomUp);
      FillIndices(src.img(), entries, rng);
      dst.FillRandom(rng);
      ASSERT_EQ(ApplyLookupTable(&dst.img(), &src.img(), &table.image.img()), 0);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 37; ++x)
          for (int c = 0; c < 3; ++c) {
            const auto index = static_cast<int>(GetSample(src.img(), y, x, c));
            const int column = table_channels == 1 ? 0 : c;
            ASSERT_EQ(GetSample(dst.img(), y, x, c),
                      GetSample(table.image.img(), 0, index, column));
          }
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

TEST(ApplyLookupTable, SeveralChannelTableWithOneChannelSourceCopiesWholeEntries) {
  std::mt19937 rng(52);
  for (int type : {TYP_UINT8, TYP_UINT16}) {
    Table table(type, 300, 4, rng);
    TestImage src(type, 21, 3, 1), dst(type, 21, 3, 4);
    FillIndices(src.img(), type == TYP_UINT8 ? 256 : 300, rng);
    ASSERT_EQ(ApplyLookupTable(&dst.img(), &src.img(), &table.image.img()), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 21; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(
              GetSample(dst.img(), y, x, c),
              GetSample(table.image.img(), 0, static_cast<int>(GetSample(src.img(), y, x, 0)), c));
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

TEST(ApplyLookupTable, InPlaceByteTable) {
  std::mt19937 rng(53);
  Table table(TYP_UINT8, 256, 1, rng);
  TestImage img(TYP_UINT8, 50, 3, 2), copy(TYP_UINT8, 50, 3, 2);
  img.FillRandom(rng);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 50; ++x)
      for (int c = 0; c < 2; ++c) SetSample(copy.img(), y, x, c, GetSample(img.img(), y, x, c));
  ASSERT_EQ(ApplyLookupTable(&img.img(), &img.img(), &table.image.img()), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 50; ++x)
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(
            GetSample(img.img(), y, x, c),
            GetSample(table.image.img(), 0, static_cast<int>(GetSample(copy.img(), y, x, c)), 0));
}

// Outputs of 16 MiB and more are written around the caches; the samples are
// those of the same look-up done row by row, also off a vector boundary.
TEST(ApplyLookupTable, LargeOutputsGiveTheSamplesOfRowByRowWork) {
  std::mt19937 rng(56);
  Table table(TYP_UINT8, 256, 1, rng);
  piximg_test::ExpectLargeOutputLikeRowByRow(
      rng, [&](PixImg* dst, const PixImg* src) { return ApplyLookupTable(dst, src, &table.image.img()); });
}

TEST(ApplyLookupTable, AgreesWithOpenCvLut) {
  std::mt19937 rng(54);
  TestImage src(TYP_UINT8, 211, 13, 3, Layout::kTight), dst(TYP_UINT8, 211, 13, 3, Layout::kTight);
  src.FillRandom(rng);
  const cv::Mat msrc = MatOf(src.img()), mdst = MatOf(dst.img());
  for (int channels : {1, 3}) {
    Table table(TYP_UINT8, 256, channels, rng);
    const cv::Mat lut = MatOf(table.image.img());
    cv::Mat want;
    cv::LUT(msrc, lut, want);
    ASSERT_EQ(ApplyLookupTable(&dst.img(), &src.img(), &table.image.img()), 0);
    EXPECT_EQ(cv::norm(mdst, want, cv::NORM_INF), 0) << channels;
  }
}

TEST(ApplyLookupTable, RefusalsHaveTheirCodesAndLeaveDstUntouched) {
  std::mt19937 rng(55);
  Table bytes(TYP_UINT8, 256, 1, rng);
  Table short_table(TYP_UINT8, 100, 1, rng);
  Table two_rows_storage(TYP_UINT8, 256, 1, rng);
  PixImg two_rows = two_rows_storage.image.img();
  two_rows.height = 2;
  two_rows.stride = 0;
  Table bits(TYP_UINT1, 256, 1, rng);
  Table words(TYP_UINT16, 256, 1, rng);
  Table longs(TYP_UINT64, 256, 1, rng);
  Table two_channels(TYP_UINT8, 256, 2, rng);
  Table three_wide(TYP_UINT32, 256, 3, rng);

  TestImage src(TYP_UINT8, 16, 3, 1), dst(TYP_UINT8, 16, 3, 1), three(TYP_UINT8, 16, 3, 3);
  TestImage src16(TYP_UINT16, 16, 3, 1), dst16(TYP_UINT16, 16, 3, 1), dst64(TYP_UINT64, 16, 3, 1);
  TestImage dst_bits(TYP_UINT1, 16, 3, 1), src_int16(TYP_INT16, 16, 3, 1),
      src_taller(TYP_UINT8, 16, 4, 1);
  TestImage dst32(TYP_UINT32, 16, 3, 3);
  for (TestImage* img : {&src, &src16, &src_int16, &src_taller, &three}) img->FillRandom(rng);
  FillIndices(src.img(), 100, rng);
  SetSample(src.img(), 2, 15, 0, 99);

  struct Case {
    const char* what;
    int expected;
    TestImage* dst;
    const PixImg* src;
    const PixImg* table;
  };
  TestImage src_bad_index(TYP_UINT8, 16, 3, 1);
  FillIndices(src_bad_index.img(), 100, rng);
  SetSample(src_bad_index.img(), 1, 7, 0, 100);
  const Case cases[] = {
      {"table of another type", -1, &dst, &src.img(), &words.image.img()},
      {"table of two rows", -1, &dst, &src.img(), &two_rows},
      {"one-bit table", -1, &dst_bits, &src.img(), &bits.image.img()},
      {"two-channel table, one-channel dst", -1, &dst, &src.img(), &two_channels.image.img()},
      {"int16 indices", -3, &dst16, &src_int16.img(), &words.image.img()},
      {"uint16 indices, 8-byte entries", -3, &dst64, &src16.img(), &longs.image.img()},
      {"whole entries of 4 bytes", -3, &dst32, &src.img(), &three_wide.image.img()},
      {"source of another height", -1, &dst, &src_taller.img(), &bytes.image.img()},
      {"source of another channel count", -1, &dst, &three.img(), &bytes.image.img()},
      {"index past a 100-entry table", -1, &dst, &src_bad_index.img(), &short_table.image.img()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.dst->FillRandom(rng);
    const auto before = k.dst->Bytes();
    EXPECT_EQ(ApplyLookupTable(&k.dst->img(), k.src, k.table), k.expected);
    EXPECT_EQ(k.dst->Bytes(), before);
  }
  // Indices below 100 fit the short table.
  EXPECT_EQ(ApplyLookupTable(&dst.img(), &src.img(), &short_table.image.img()), 0);
  EXPECT_EQ(ApplyLookupTable(nullptr, &src.img(), &bytes.image.img()), -1);
  EXPECT_EQ(ApplyLookupTable(&dst.img(), nullptr, &bytes.image.img()), -1);
  EXPECT_EQ(ApplyLookupTable(&dst.img(), &src.img(), nullptr), -1);
  // A destination inside the table, or in place into wider entries.
  PixImg inside = bytes.image.img();
  inside.width = 16;
  PixImg first_row = src.img();
  first_row.height = 1;
  EXPECT_EQ(ApplyLookupTable(&inside, &first_row, &bytes.image.img()), -1);
  PixImg wider = src16.img();
  wider.scalar_type = TYP_UINT32;
  wider.width = 8;
  PixImg narrow = src16.img();
  narrow.width = 8;
  Table u32(TYP_UINT32, 65536, 1, rng);
  EXPECT_EQ(ApplyLookupTable(&wider, &narrow, &u32.image.img()), -1);
}

}  // namespace
