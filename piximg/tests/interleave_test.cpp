// Interleave and deinterleave: against cv::split / cv::merge and a reference
// built sample by sample, entries of one and several channels, partial
// channel lists, repeated sources, overlap rules and refusals with canaries,
// on both vector paths.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "piximg/interleave.h"
#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::MatOf;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

using Images = std::vector<std::unique_ptr<TestImage>>;

Images MakeImages(int type, int width, int height, const std::vector<int>& channels,
                  Layout layout, std::mt19937& rng) {
  Images out;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    out.push_back(std::make_unique<TestImage>(type, width, height, channels[k], layout,
                                              static_cast<int>(k)));
    out.back()->FillRandom(rng);
  }
  return out;
}

std::vector<PixImg*> Pointers(Images& images) {
  std::vector<PixImg*> p;
  for (auto& i : images) p.push_back(&i->img());
  return p;
}

// Every sample of entry k, channel j, equals the multi-channel image's sample
// o(k) + j.
::testing::AssertionResult EntriesMatch(const PixImg& multi, const std::vector<PixImg*>& list) {
  int offset = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const PixImg& e = *list[k];
    for (int y = 0; y < multi.height; ++y)
      for (int x = 0; x < multi.width; ++x)
        for (int j = 0; j < e.channels; ++j)
          if (GetSample(e, y, x, j) != GetSample(multi, y, x, offset + j))
            return ::testing::AssertionFailure() << "entry " << k << " (" << y << ", " << x
                                                 << ", " << j << ")";
    offset += e.channels;
  }
  return ::testing::AssertionSuccess();
}

bool AllCanariesIntact(const TestImage& multi, const Images& list) {
  if (!multi.CanariesIntact()) return false;
  for (const auto& i : list)
    if (!i->CanariesIntact()) return false;
  return true;
}

// Sizes around the sixteen-pixel steps of the direct passes and the tiles of
// the transpositions.
const int kSizes[][2] = {{1, 1},  {15, 2},  {16, 16}, {31, 4},
                         {32, 3}, {37, 23}, {3, 100}, {129, 17}};

TEST(Interleave, PlanesMatchOpenCv) {
  std::mt19937 rng(1);
  ForBothVectorPaths([&] {
    for (int c : {3, 4}) {
      for (const auto& s : kSizes) {
        for (Layout layout : {Layout::kTight, Layout::kPadded}) {
          SCOPED_TRACE(testing::Message() << c << " planes " << s[0] << "x" << s[1] << " "
                                          << LayoutName(layout));
          TestImage multi(TYP_UINT8, s[0], s[1], c, layout);
          multi.FillRandom(rng);
          Images planes = MakeImages(TYP_UINT8, s[0], s[1], std::vector<int>(c, 1), layout, rng);
          std::vector<PixImg*> p = Pointers(planes);

          ASSERT_EQ(piximg::Deinterleave<std::uint8_t>(p.data(), multi.img(), p.size()), 0);
          std::vector<cv::Mat> want;
          cv::split(MatOf(multi.img()), want);
          for (int k = 0; k < c; ++k)
            EXPECT_EQ(cv::norm(MatOf(*p[k]), want[k], cv::NORM_INF), 0.0) << k;

          // Fresh random planes, joined, against cv::merge.
          std::vector<cv::Mat> mats;
          for (auto& plane : planes) {
            plane->FillRandom(rng);
            mats.push_back(MatOf(plane->img()));
          }
          ASSERT_EQ(piximg::Interleave<std::uint8_t>(multi.img(), p.data(), p.size()), 0);
          cv::Mat merged;
          cv::merge(mats, merged);
          EXPECT_EQ(cv::norm(MatOf(multi.img()), merged, cv::NORM_INF), 0.0);
          EXPECT_TRUE(AllCanariesIntact(multi, planes));
        }
      }
    }
  });
}

// Four planes joined into an image of at least 16 MiB go through the
// streaming stores: rows that start on a 16-byte boundary (all of them,
// tight), rows that alternate (odd pitch), bottom-up rows, and widths that
// end in a partial step.
TEST(Interleave, LargeFourPlaneImagesMatchDefinition) {
  struct Case {
    int width, height;
    Layout layout;
    int misalign;
  };
  const Case cases[] = {{2052, 2050, Layout::kTight, 0},
                        {2049, 2049, Layout::kPadded, 1},
                        {2052, 2050, Layout::kBottomUp, 0}};
  std::mt19937 rng(7);
  ForBothVectorPaths([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << LayoutName(c.layout));
      TestImage multi(TYP_UINT8, c.width, c.height, 4, c.layout, c.misalign);
      Images planes = MakeImages(TYP_UINT8, c.width, c.height, {1, 1, 1, 1}, c.layout, rng);
      std::vector<PixImg*> p = Pointers(planes);
      ASSERT_EQ(piximg::Interleave<std::uint8_t>(multi.img(), p.data(), p.size()), 0);
      for (int y = 0; y < c.height; ++y) {
        const std::uint8_t* row = RowPtr(multi.img(), y);
        for (int k = 0; k < 4; ++k) {
          const std::uint8_t* plane = RowPtr(*p[k], y);
          for (int x = 0; x < c.width; ++x)
            if (row[4 * x + k] != plane[x]) FAIL() << "(" << y << ", " << x << ", " << k << ")";
        }
      }
      EXPECT_TRUE(AllCanariesIntact(multi, planes));
    }
  });
}

struct Mix {
  const char* what;
  int type;
  int channels;
  std::vector<int> entries;
};

// Entries of several channels go through the channel scratch; real samples
// must come back bit-exactly, NaN payloads included (random bytes make many).
const Mix kMixes[] = {
    {"u8 RGB into planes, bottom-up", TYP_UINT8, 3, {1, 1, 1}},
    {"u8 four channels into 2 + 1 + 1", TYP_UINT8, 4, {2, 1, 1}},
    {"u8 five channels into 1 + 3 + 1", TYP_UINT8, 5, {1, 3, 1}},
    {"u8 four channels into one of four", TYP_UINT8, 4, {4}},
    {"u8 RGBA into planes", TYP_UINT8, 4, {1, 1, 1, 1}},
    {"u8 two channels into planes", TYP_UINT8, 2, {1, 1}},
    {"real32 three planes", TYP_REAL32, 3, {1, 1, 1}},
    {"real32 four channels into 1 + 2 + 1", TYP_REAL32, 4, {1, 2, 1}},
    {"real32 six channels into 3 + 3", TYP_REAL32, 6, {3, 3}},
};

int DeinterleaveAs(int type, std::vector<PixImg*>& list, const PixImg& src) {
  return type == TYP_UINT8 ? piximg::Deinterleave<std::uint8_t>(list.data(), src, list.size())
                           : piximg::Deinterleave<real32_t>(list.data(), src, list.size());
}
int InterleaveAs(int type, PixImg& dst, std::vector<PixImg*>& list) {
  return type == TYP_UINT8 ? piximg::Interleave<std::uint8_t>(dst, list.data(), list.size())
                           : piximg::Interleave<real32_t>(dst, list.data(), list.size());
}

TEST(Interleave, MixedEntriesRoundTrip) {
  std::mt19937 rng(2);
  ForBothVectorPaths([&] {
    for (const Mix& m : kMixes) {
      for (Layout layout : {Layout::kPadded, Layout::kBottomUp}) {
        for (int size = 5; size < 8; ++size) {
          const int* s = kSizes[size];
          SCOPED_TRACE(testing::Message() << m.what << " " << s[0] << "x" << s[1] << " "
                                          << LayoutName(layout));
          TestImage multi(m.type, s[0], s[1], m.channels, layout);
          multi.FillRandom(rng);
          const std::vector<std::uint8_t> original = multi.Bytes();
          Images entries = MakeImages(m.type, s[0], s[1], m.entries, layout, rng);
          std::vector<PixImg*> list = Pointers(entries);
          ASSERT_EQ(DeinterleaveAs(m.type, list, multi.img()), 0);
          EXPECT_TRUE(EntriesMatch(multi.img(), list));
          EXPECT_EQ(multi.Bytes(), original);  // the source is only read

          TestImage back(m.type, s[0], s[1], m.channels, layout);
          ASSERT_EQ(InterleaveAs(m.type, back.img(), list), 0);
          EXPECT_TRUE(SameSamples(back.img(), multi.img()));
          EXPECT_TRUE(AllCanariesIntact(back, entries));
        }
      }
    }
  });
}

TEST(Interleave, OneGreyPlaneRepeatedIntoThreeChannels) {
  std::mt19937 rng(3);
  ForBothVectorPaths([&] {
    for (int type : {TYP_UINT8, TYP_REAL32}) {
      TestImage grey(type, 21, 9, 1), out(type, 21, 9, 3);
      grey.FillRandom(rng);
      std::vector<PixImg*> list = {&grey.img(), &grey.img(), &grey.img()};
      ASSERT_EQ(InterleaveAs(type, out.img(), list), 0);
      EXPECT_TRUE(EntriesMatch(out.img(), {&grey.img()}));
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 21; ++x)
          for (int c = 1; c < 3; ++c)
            ASSERT_EQ(GetSample(out.img(), y, x, c), GetSample(grey.img(), y, x, 0));
      EXPECT_TRUE(out.CanariesIntact());
    }
  });
}

TEST(Interleave, FewerEntryChannelsThanTheImage) {
  std::mt19937 rng(4);
  ForBothVectorPaths([&] {
    // Deinterleave takes the first channels and ignores the rest.
    TestImage src(TYP_UINT8, 19, 7, 4);
    src.FillRandom(rng);
    Images two = MakeImages(TYP_UINT8, 19, 7, {1, 1}, Layout::kPadded, rng);
    std::vector<PixImg*> list = Pointers(two);
    ASSERT_EQ(piximg::Deinterleave<std::uint8_t>(list.data(), src.img(), 2), 0);
    EXPECT_TRUE(EntriesMatch(src.img(), list));

    // Interleave fills the channels it has; the others come out as zeros.
    TestImage dst(TYP_UINT8, 19, 7, 4);
    ASSERT_EQ(piximg::Interleave<std::uint8_t>(dst.img(), list.data(), 2), 0);
    EXPECT_TRUE(EntriesMatch(dst.img(), list));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x) {
        EXPECT_EQ(GetSample(dst.img(), y, x, 2), 0u);
        EXPECT_EQ(GetSample(dst.img(), y, x, 3), 0u);
      }
    EXPECT_TRUE(dst.CanariesIntact());

    // No entry at all.
    const std::vector<std::uint8_t> before = src.Bytes();
    ASSERT_EQ(piximg::Deinterleave<std::uint8_t>(nullptr, src.img(), 0), 0);
    EXPECT_EQ(src.Bytes(), before);
    ASSERT_EQ(piximg::Interleave<std::uint8_t>(dst.img(), nullptr, 0), 0);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x) EXPECT_EQ(GetSample(dst.img(), y, x, 0), 0u);
  });
}

// Three planes and an RGB image sharing one buffer, each plane in the gap of
// the RGB rows: their rows interleave but no byte is shared.
TEST(Interleave, EntriesInTheGapsOfTheImageRowsPass) {
  const int w = 20, h = 6, pitch = 6 * w;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pitch) * h);
  std::mt19937 rng(5);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  PixImg rgb{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(rgb, buffer.data(), w, h, 3, pitch), 0);
  PixImg planes[3] = {};
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(piximg::WrapAlignedBuffer(planes[k], buffer.data() + 3 * w + k * w, w, h, 1, pitch),
              0);
  std::vector<PixImg*> list = {&planes[0], &planes[1], &planes[2]};
  ASSERT_EQ(piximg::Deinterleave<std::uint8_t>(list.data(), rgb, 3), 0);
  EXPECT_TRUE(EntriesMatch(rgb, list));
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  ASSERT_EQ(piximg::Interleave<std::uint8_t>(rgb, list.data(), 3), 0);
  EXPECT_TRUE(EntriesMatch(rgb, list));
}

TEST(Interleave, EmptyImagesWriteNothing) {
  for (const auto& s : {std::pair{0, 5}, std::pair{5, 0}}) {
    TestImage rgb(TYP_UINT8, s.first, s.second, 3);
    TestImage a(TYP_UINT8, s.first, s.second, 1), b(TYP_UINT8, s.first, s.second, 2);
    std::vector<PixImg*> list = {&a.img(), &b.img()};
    const auto before = rgb.Bytes();
    EXPECT_EQ(piximg::Interleave<std::uint8_t>(rgb.img(), list.data(), 2), 0);
    EXPECT_EQ(piximg::Deinterleave<std::uint8_t>(list.data(), rgb.img(), 2), 0);
    EXPECT_EQ(rgb.Bytes(), before);
    EXPECT_TRUE(a.CanariesIntact());
    EXPECT_TRUE(b.CanariesIntact());
  }
}

// Every refusal leaves every image as it was, whichever direction.
TEST(Interleave, RefusalsWriteNothing) {
  std::mt19937 rng(6);
  struct Case {
    const char* what;
    void (*spoil)(PixImg& multi, std::vector<PixImg*>& list, PixImg& spare);
  } cases[] = {
      {"image not allocated", [](PixImg& m, std::vector<PixImg*>&, PixImg&) { m.p_zero_line = nullptr; }},
      {"image of another type", [](PixImg& m, std::vector<PixImg*>&, PixImg&) { m.scalar_type = TYP_INT8; }},
      {"entry not allocated", [](PixImg&, std::vector<PixImg*>& l, PixImg&) { l[1]->channels = 0; }},
      {"entry of another width", [](PixImg&, std::vector<PixImg*>& l, PixImg&) { l[2]->width -= 1; }},
      {"entry of another height", [](PixImg&, std::vector<PixImg*>& l, PixImg&) { l[0]->height += 1; }},
      {"entry of another type", [](PixImg&, std::vector<PixImg*>& l, PixImg&) { l[1]->scalar_type = TYP_INT8; }},
      {"null entry", [](PixImg&, std::vector<PixImg*>& l, PixImg&) { l[1] = nullptr; }},
      {"entry with the image's own rows", [](PixImg& m, std::vector<PixImg*>& l, PixImg& spare) {
         spare = m;
         spare.channels = 1;
         l[2] = &spare;
       }},
      {"entry one byte into the image", [](PixImg& m, std::vector<PixImg*>& l, PixImg& spare) {
         spare = m;
         spare.channels = 1;
         spare.p_zero_line += 1;
         l[0] = &spare;
       }},
      {"entry channels above the image's", [](PixImg&, std::vector<PixImg*>& l, PixImg&) {
         l[2]->channels = 2;  // the entry's buffer holds two channels, see below
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage multi(TYP_UINT8, 13, 5, 3);
    multi.FillRandom(rng);
    // Entries with room for two channels, so that a spoilt channel count
    // still describes memory the test owns.
    Images entries = MakeImages(TYP_UINT8, 13, 5, {2, 2, 2}, Layout::kPadded, rng);
    std::vector<PixImg*> list = Pointers(entries);
    for (PixImg* e : list) e->channels = 1;
    PixImg spare{};
    c.spoil(multi.img(), list, spare);
    std::vector<std::vector<std::uint8_t>> before;
    before.push_back(multi.Bytes());
    for (auto& e : entries) before.push_back(e->Bytes());
    EXPECT_EQ(piximg::Interleave<std::uint8_t>(multi.img(), list.data(), 3), -1);
    EXPECT_EQ(piximg::Deinterleave<std::uint8_t>(list.data(), multi.img(), 3), -1);
    EXPECT_EQ(piximg::Interleave<real32_t>(multi.img(), list.data(), 3), -1);
    EXPECT_EQ(multi.Bytes(), before[0]);
    for (std::size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(entries[k]->Bytes(), before[k + 1]);
  }
  TestImage multi(TYP_UINT8, 4, 4, 3);
  EXPECT_EQ(piximg::Interleave<std::uint8_t>(multi.img(), nullptr, 2), -1);
}

}  // namespace
