// Transposition: every sample type and pixel size against a reference built
// sample by sample from the definition, the vector block routines at their
// selection edges, both vector paths byte for byte, one-bit padding bits, bit
// exact real samples, in-place use and refusals.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "piximg/transpose.h"

namespace {

using piximg_test::ForBothVectorPaths;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::LayoutName;
using piximg_test::MatOf;
using piximg_test::SetSample;
using piximg_test::TestImage;

int TransposeAs(int type, PixImg& dst, const PixImg& src) {
  return piximg_test::WithSampleType(type, [&](auto sample) {
    return piximg::Transpose<decltype(sample)>(dst, src);
  });
}

// Every destination sample (j, i, c) equals source sample (i, j, c).
::testing::AssertionResult IsTransposeOf(const PixImg& dst, const PixImg& src) {
  if (dst.width != src.height || dst.height != src.width || dst.channels != src.channels ||
      dst.scalar_type != src.scalar_type)
    return ::testing::AssertionFailure() << "shapes differ";
  for (int i = 0; i < src.height; ++i)
    for (int j = 0; j < src.width; ++j)
      for (int c = 0; c < src.channels; ++c)
        if (GetSample(dst, j, i, c) != GetSample(src, i, j, c))
          return ::testing::AssertionFailure()
                 << "source (" << i << ", " << j << ", " << c << ") = " << GetSample(src, i, j, c)
                 << ", destination holds " << GetSample(dst, j, i, c);
  return ::testing::AssertionSuccess();
}

struct Size {
  int width;
  int height;
  const char* shows;
};

// Source sizes around the block sizes (4, 8, 16, 32) and the 16 x 128 tiles.
const Size kSizes[] = {
    {0, 5, "no columns writes nothing"},
    {5, 0, "no rows writes nothing"},
    {1, 1, "single pixel"},
    {37, 1, "one row: remainders only"},
    {1, 37, "one column: remainders only"},
    {16, 15, "15 rows: no whole 16-row band"},
    {15, 16, "15 columns: no whole 16-column block"},
    {17, 33, "odd sizes around 8, 16 and 32"},
    {127, 16, "127 columns: 16 x 16 blocks"},
    {128, 16, "128 columns, 16 rows: one tile group"},
    {128, 15, "128 columns, 15 rows: 16 x 16 blocks"},
    {70, 33, "one-bit partial byte and partial row group"},
    {33, 70, "one-bit partial byte and partial row group, tall"},
    {300, 34, "tile groups with prefetch, column and row remainders"},
};

struct LayoutPair {
  Layout dst;
  Layout src;
};
const LayoutPair kLayouts[] = {
    {Layout::kTight, Layout::kTight},
    {Layout::kPadded, Layout::kBottomUp},
    {Layout::kBottomUp, Layout::kPadded},
};

class TransposeEveryType : public ::testing::TestWithParam<int> {};

TEST_P(TransposeEveryType, MatchesDefinitionForAllShapesAndLayouts) {
  const int type = GetParam();
  std::mt19937 rng(1234 + type);
  ForBothVectorPaths([&] {
    for (int channels = 1; channels <= 4; ++channels) {
      for (const Size& size : kSizes) {
        for (const LayoutPair& layouts : kLayouts) {
          SCOPED_TRACE(::testing::Message()
                       << size.width << "x" << size.height << "x" << channels << " ("
                       << size.shows << "), dst " << LayoutName(layouts.dst) << ", src "
                       << LayoutName(layouts.src));
          // Odd misalignments keep every vector load and store unaligned.
          TestImage src(type, size.width, size.height, channels, layouts.src, 3);
          TestImage dst(type, size.height, size.width, channels, layouts.dst, 1);
          src.FillRandom(rng);
          const std::vector<std::uint8_t> src_before = src.Bytes();
          ASSERT_EQ(TransposeAs(type, dst.img(), src.img()), 0);
          ASSERT_TRUE(IsTransposeOf(dst.img(), src.img()));
          ASSERT_TRUE(dst.CanariesIntact());
          ASSERT_EQ(src.Bytes(), src_before);
        }
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(AllTypes, TransposeEveryType, ::testing::ValuesIn(piximg_test::kAllTypes),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "type" + std::to_string(info.param);
                         });

struct PixelCase {
  int type;
  int channels;
  const char* shows;
};

// Pixel sizes without a block routine of their own, and multi-byte pixels
// that travel through the block routine of their byte size.
TEST(Transpose, PixelSizesWithoutBlockRoutine) {
  const PixelCase cases[] = {
      {TYP_UINT8, 3, "3-byte pixels"},
      {TYP_REAL32, 3, "12-byte pixels"},
      {TYP_UINT64, 2, "16-byte pixels"},
      {TYP_REAL64, 2, "16-byte real pixels"},
      {TYP_UINT8, 5, "5-byte pixels"},
      {TYP_INT16, 3, "6-byte pixels"},
      {TYP_UINT32, 7, "28-byte pixels"},
      {TYP_UINT1, 8, "one-bit, eight channels"},
  };
  std::mt19937 rng(7);
  for (const PixelCase& pc : cases) {
    for (const Size& size : {Size{19, 23, ""}, Size{64, 9, ""}}) {
      SCOPED_TRACE(::testing::Message() << pc.shows << ", " << size.width << "x" << size.height);
      TestImage src(pc.type, size.width, size.height, pc.channels, Layout::kBottomUp);
      TestImage dst(pc.type, size.height, size.width, pc.channels, Layout::kPadded);
      src.FillRandom(rng);
      ASSERT_EQ(TransposeAs(pc.type, dst.img(), src.img()), 0);
      EXPECT_TRUE(IsTransposeOf(dst.img(), src.img()));
      EXPECT_TRUE(dst.CanariesIntact());
    }
  }
}

// The 256-bit and 128-bit routines for 4-byte pixels write the same bytes,
// canaries included.
TEST(Transpose, FourBytePixelsSameBytesWithAndWithoutAvx2) {
  const PixelCase cases[] = {
      {TYP_REAL32, 1, "real32"},
      {TYP_INT32, 1, "int32"},
      {TYP_UINT16, 2, "two-channel uint16"},
      {TYP_UINT8, 4, "four-channel uint8"},
  };
  for (const PixelCase& pc : cases) {
    for (const Size& size : {Size{9, 17, ""}, Size{17, 9, ""}, Size{64, 40, ""},
                             Size{123, 77, ""}}) {
      SCOPED_TRACE(::testing::Message() << pc.shows << ", " << size.width << "x" << size.height);
      std::mt19937 rng(99);
      TestImage src(pc.type, size.width, size.height, pc.channels, Layout::kPadded, 2);
      src.FillRandom(rng);
      std::vector<std::vector<std::uint8_t>> results;
      ForBothVectorPaths([&] {
        TestImage dst(pc.type, size.height, size.width, pc.channels, Layout::kBottomUp, 1);
        ASSERT_EQ(TransposeAs(pc.type, dst.img(), src.img()), 0);
        ASSERT_TRUE(IsTransposeOf(dst.img(), src.img()));
        results.push_back(dst.Bytes());
      });
      ASSERT_EQ(results.size(), 2u);
      EXPECT_EQ(results[0], results[1]);
    }
  }
}

// The 256-bit routine alone on a 9 x 17 matrix: two whole 8 x 8 tiles and
// element copies for the rest, nothing written outside the matrix.
TEST(TransposeBlocks32, NineBySeventeenIsExactTranspose) {
  if (!piximg::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr int kWidth = 9, kHeight = 17;
  constexpr int kSrcStride = 4 * kWidth + 12, kDstStride = 4 * kHeight + 20;
  std::vector<std::uint32_t> src(kSrcStride / 4 * kHeight);
  for (std::size_t k = 0; k < src.size(); ++k)
    src[k] = 0x01000000u * (k % 251) + static_cast<std::uint32_t>(k);
  std::vector<std::uint32_t> dst(kDstStride / 4 * kWidth + 8, 0xDEADBEEFu);
  // A destination with a negative stride: row 0 last in memory.
  std::uint8_t* dst0 = reinterpret_cast<std::uint8_t*>(dst.data() + 4) + kDstStride * (kWidth - 1);
  TransposeBlocks32(dst0, -kDstStride, reinterpret_cast<const std::uint8_t*>(src.data()),
                    kSrcStride, kWidth, kHeight);
  std::vector<bool> written(dst.size(), false);
  for (int j = 0; j < kWidth; ++j) {
    for (int i = 0; i < kHeight; ++i) {
      const std::size_t at = 4 + (kWidth - 1 - j) * (kDstStride / 4) + i;
      EXPECT_EQ(dst[at], src[i * (kSrcStride / 4) + j]) << "row " << i << " column " << j;
      written[at] = true;
    }
  }
  for (std::size_t k = 0; k < dst.size(); ++k) {
    if (!written[k]) {
      EXPECT_EQ(dst[k], 0xDEADBEEFu) << "word " << k;
    }
  }
}

// Bits of a destination row's last byte beyond the width belong to no pixel
// and keep whatever they held; the source's padding bits never leak in.
TEST(Transpose, OneBitKeepsDestinationPaddingBits) {
  for (int channels : {1, 3}) {
    for (const Size& size : {Size{33, 70, ""}, Size{70, 33, ""}, Size{64, 64, ""},
                             Size{13, 5, ""}}) {
      for (std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << "x" << channels
                                          << ", destination filled with " << int(fill));
        std::mt19937 rng(size.width * 100 + size.height);
        TestImage src(TYP_UINT1, size.width, size.height, channels, Layout::kPadded);
        src.FillRandom(rng);
        const int src_bits = size.width * channels;
        for (int y = 0; y < size.height; ++y)  // source padding bits all set
          if (src_bits % 8) RowPtr(src.img(), y)[src_bits / 8] |= 0xFFu >> (src_bits % 8);
        TestImage dst(TYP_UINT1, size.height, size.width, channels, Layout::kBottomUp);
        const int row_bytes = RowBytes(dst.img());
        for (int y = 0; y < size.width; ++y) std::memset(RowPtr(dst.img(), y), fill, row_bytes);

        ASSERT_EQ(piximg::Transpose<uint1_t>(dst.img(), src.img()), 0);
        EXPECT_TRUE(IsTransposeOf(dst.img(), src.img()));
        const int dst_bits = size.height * channels;
        for (int y = 0; y < size.width && dst_bits % 8; ++y) {
          const std::uint8_t pad = 0xFFu >> (dst_bits % 8);
          ASSERT_EQ(RowPtr(dst.img(), y)[dst_bits / 8] & pad, fill & pad) << "row " << y;
        }
      }
    }
  }
}

// Samples are moved, never interpreted: NaN payloads, signalling NaNs,
// negative zero and subnormals come out bit for bit.
TEST(Transpose, RealSamplesSurviveBitExactly) {
  struct RealCase {
    int type;
    std::vector<std::uint64_t> specials;
  };
  const RealCase cases[] = {
      {TYP_REAL16, {0x7C01, 0x7E55, 0x8000, 0xFC00, 0x0001}},
      {TYP_REAL32, {0x7FC12345, 0x7F800001, 0xFFBADBAD, 0x80000000, 0x00000001, 0xFF800000}},
      {TYP_REAL64,
       {0x7FF0000000000001ull, 0xFFF8DEADBEEF0001ull, 0x8000000000000000ull,
        0x000FFFFFFFFFFFFFull}},
  };
  for (const RealCase& rc : cases) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "type " << rc.type << ", " << channels << " channels");
      TestImage src(rc.type, 19, 21, channels, Layout::kPadded);
      int k = 0;
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 19; ++x)
          for (int c = 0; c < channels; ++c, ++k)
            SetSample(src.img(), y, x, c, rc.specials[k % rc.specials.size()]);
      ForBothVectorPaths([&] {
        TestImage dst(rc.type, 21, 19, channels, Layout::kTight);
        ASSERT_EQ(TransposeAs(rc.type, dst.img(), src.img()), 0);
        EXPECT_TRUE(IsTransposeOf(dst.img(), src.img()));
      });
    }
  }
}

// A square image passed as both arguments is read from a copy.
TEST(Transpose, InPlaceSquareEveryType) {
  for (int type : piximg_test::kAllTypes) {
    for (int side : {1, 13, 16, 37}) {
      for (Layout layout : {Layout::kPadded, Layout::kBottomUp}) {
        for (int channels : {1, 3}) {
          SCOPED_TRACE(::testing::Message() << "type " << type << ", side " << side << "x"
                                            << channels << ", " << LayoutName(layout));
          std::mt19937 rng(side + type);
          TestImage img(type, side, side, channels, layout);
          img.FillRandom(rng);
          TestImage original(type, side, side, channels, Layout::kTight);
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
              for (int c = 0; c < channels; ++c)
                SetSample(original.img(), y, x, c, GetSample(img.img(), y, x, c));
          ASSERT_EQ(TransposeAs(type, img.img(), img.img()), 0);
          EXPECT_TRUE(IsTransposeOf(img.img(), original.img()));
          EXPECT_TRUE(img.CanariesIntact());
        }
      }
    }
  }
}

// Views of one block lying side by side share no byte and are transposed
// directly.
TEST(Transpose, SideBySideViewsOfOneBlock) {
  piximg::ImageGuard parent;
  ASSERT_EQ(piximg::SetupPrototype(parent.get(), 40, 30, 1, TYP_UINT16), 0);
  std::mt19937 rng(5);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetSample(parent.get(), y, x, 0, rng() & 0xFFFF);
  PixImg src{}, dst{};
  ASSERT_EQ(piximg::GetRegion(src, parent.get(), 0, 0, 10, 20), 0);
  ASSERT_EQ(piximg::GetRegion(dst, parent.get(), 10, 0, 20, 10), 0);
  ASSERT_EQ(piximg::Transpose<std::uint16_t>(dst, src), 0);
  EXPECT_TRUE(IsTransposeOf(dst, src));
}

struct Refusal {
  const char* shows;
  int expected;
  // Cuts src and dst from the parent block (40 x 40, 2-byte samples), then
  // spoils one thing.
  int (*make)(PixImg& parent, PixImg& dst, PixImg& src);  // 0 when set up
};

const Refusal kRefusals[] = {
    {"destination shifted by one pixel over the source", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 20, 20);
       rc |= piximg::GetRegion(dst, p, 1, 0, 20, 20);
       return rc;
     }},
    {"destination one row below the source", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 20, 20);
       rc |= piximg::GetRegion(dst, p, 0, 1, 20, 20);
       return rc;
     }},
    {"destination of the source's shape, not square", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 12, 7);
       rc |= piximg::GetRegion(dst, p, 20, 20, 12, 7);
       return rc;
     }},
    {"destination of another type than the template's", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 7, 12);
       rc |= piximg::GetRegion(dst, p, 20, 20, 12, 7);
       dst.scalar_type = TYP_INT16;
       return rc;
     }},
    {"source of another type", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 7, 12);
       rc |= piximg::GetRegion(dst, p, 20, 20, 12, 7);
       src.scalar_type = TYP_REAL16;
       return rc;
     }},
    {"destination with another channel count", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 6, 6);
       rc |= piximg::GetRegion(dst, p, 20, 20, 6, 6);
       dst.channels = 2;
       return rc;
     }},
    {"unallocated destination", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 7, 12);
       dst = PixImg{};
       rc |= piximg::CloneTransposedPrototype(dst, src, AO_EMPTY);
       return rc;
     }},
    {"unallocated source", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(dst, p, 20, 20, 12, 7);
       src = PixImg{};
       src.scalar_type = TYP_UINT16;
       src.width = 7;
       src.height = 12;
       src.channels = 1;
       return rc;
     }},
    {"destination stride shorter than its rows", -1,
     [](PixImg& p, PixImg& dst, PixImg& src) {
       int rc = 0;
       rc |= piximg::GetRegion(src, p, 0, 0, 30, 2);
       rc |= piximg::GetRegion(dst, p, 20, 0, 2, 30);
       dst.allocation = nullptr;
       dst.stride = 2;
       return rc;
     }},
};

TEST(Transpose, RefusalsLeaveDestinationUntouched) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.shows);
    piximg::ImageGuard parent;
    ASSERT_EQ(piximg::SetupPrototype(parent.get(), 40, 40, 1, TYP_UINT16), 0);
    std::mt19937 rng(3);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) SetSample(parent.get(), y, x, 0, rng() & 0xFFFF);
    PixImg dst{}, src{};
    ASSERT_EQ(r.make(parent.get(), dst, src), 0);
    const PixImg dst_record = dst;
    const std::size_t bytes = static_cast<std::size_t>(parent->stride) * 40;
    const std::vector<std::uint8_t> before(parent->p_zero_line, parent->p_zero_line + bytes);
    EXPECT_EQ(piximg::Transpose<std::uint16_t>(dst, src), r.expected);
    EXPECT_EQ(std::memcmp(parent->p_zero_line, before.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(&dst, &dst_record, sizeof dst), 0);
  }
}

// The same case succeeds once the record is right, so the refusals above are
// caused by what each case changes.
TEST(Transpose, RefusalCasesHaveAWorkingTwin) {
  piximg::ImageGuard parent;
  ASSERT_EQ(piximg::SetupPrototype(parent.get(), 40, 40, 1, TYP_UINT16), 0);
  PixImg src{}, dst{};
  ASSERT_EQ(piximg::GetRegion(src, parent.get(), 0, 0, 7, 12), 0);
  ASSERT_EQ(piximg::GetRegion(dst, parent.get(), 20, 20, 12, 7), 0);
  EXPECT_EQ(piximg::Transpose<std::uint16_t>(dst, src), 0);
  EXPECT_EQ(piximg::Transpose<std::int16_t>(dst, src), -1);
}

// Bytes placed flush against an inaccessible page, so that touching a byte
// past the end (or before the start) faults at once.
class GuardedBytes {
 public:
  GuardedBytes(std::size_t bytes, bool flush_end) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page_ - 1) / page_;
    size_ = (pages + 2) * page_;
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) std::abort();
    base_ = static_cast<std::uint8_t*>(map);
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + (pages + 1) * page_, page_, PROT_NONE);
    data_ = flush_end ? base_ + (pages + 1) * page_ - bytes : base_ + page_;
  }
  ~GuardedBytes() { munmap(base_, size_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  std::uint8_t* data() { return data_; }

 private:
  std::size_t page_ = 0, size_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

// A gapless image over guarded memory; bottom-up puts row 0 at the top end.
PixImg GuardedImage(GuardedBytes& mem, int type, int width, int height, int channels,
                    bool bottom_up) {
  PixImg img{};
  img.scalar_type = type;
  img.width = width;
  img.height = height;
  img.channels = channels;
  const int row_bytes = RowBytes(img);
  img.stride = bottom_up ? -row_bytes : row_bytes;
  const std::ptrdiff_t last_row = static_cast<std::ptrdiff_t>(row_bytes) * (height - 1);
  img.p_zero_line = mem.data() + (bottom_up ? last_row : 0);
  return img;
}

// Every block routine and element loop reads only source samples and writes
// only destination samples, at either end of both images.
TEST(Transpose, NeverTouchesBytesOutsideEitherImage) {
  const PixelCase cases[] = {
      {TYP_UINT1, 1, "one-bit"},       {TYP_UINT1, 3, "one-bit, 3 channels"},
      {TYP_UINT8, 1, "1-byte pixels"}, {TYP_UINT8, 2, "2-byte pixels"},
      {TYP_UINT8, 3, "3-byte pixels"}, {TYP_REAL32, 1, "4-byte pixels"},
      {TYP_REAL32, 3, "12-byte pixels"}, {TYP_REAL64, 1, "8-byte pixels"},
      {TYP_UINT64, 2, "16-byte pixels"},
  };
  std::mt19937 rng(21);
  ForBothVectorPaths([&] {
    for (const PixelCase& pc : cases) {
      for (const Size& size : {Size{300, 34, ""}, Size{33, 70, ""}, Size{70, 33, ""},
                               Size{17, 9, ""}, Size{128, 16, ""}}) {
        for (int variant = 0; variant < 4; ++variant) {
          const bool flush_end = variant & 1, bottom_up = variant & 2;
          SCOPED_TRACE(::testing::Message() << pc.shows << ", " << size.width << "x"
                                            << size.height << (flush_end ? ", flush end" : "")
                                            << (bottom_up ? ", bottom-up source" : ""));
          PixImg shape{};
          shape.scalar_type = pc.type;
          shape.channels = pc.channels;
          shape.width = size.width;
          const std::size_t src_bytes = static_cast<std::size_t>(RowBytes(shape)) * size.height;
          shape.width = size.height;
          const std::size_t dst_bytes = static_cast<std::size_t>(RowBytes(shape)) * size.width;
          GuardedBytes src_mem(src_bytes, flush_end), dst_mem(dst_bytes, flush_end);
          for (std::size_t k = 0; k < src_bytes; ++k)
            src_mem.data()[k] = static_cast<std::uint8_t>(rng());
          PixImg src =
              GuardedImage(src_mem, pc.type, size.width, size.height, pc.channels, bottom_up);
          PixImg dst =
              GuardedImage(dst_mem, pc.type, size.height, size.width, pc.channels, !bottom_up);
          ASSERT_EQ(TransposeAs(pc.type, dst, src), 0);
          ASSERT_TRUE(IsTransposeOf(dst, src));
        }
      }
    }
  });
}

// OpenCV's transpose as an independent oracle for 8-bit images.
TEST(Transpose, Uint8MatchesOpenCv) {
  std::mt19937 rng(11);
  for (int channels = 1; channels <= 4; ++channels) {
    for (const Size& size : {Size{130, 50, ""}, Size{31, 200, ""}, Size{16, 16, ""},
                             Size{257, 129, ""}}) {
      SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << "x" << channels);
      TestImage src(TYP_UINT8, size.width, size.height, channels, Layout::kPadded);
      TestImage dst(TYP_UINT8, size.height, size.width, channels, Layout::kPadded);
      src.FillRandom(rng);
      ASSERT_EQ(piximg::Transpose<std::uint8_t>(dst.img(), src.img()), 0);
      cv::Mat expected;
      cv::transpose(MatOf(src.img()), expected);
      EXPECT_EQ(cv::norm(expected, MatOf(dst.img()), cv::NORM_INF), 0.0);
    }
  }
}

}  // namespace
