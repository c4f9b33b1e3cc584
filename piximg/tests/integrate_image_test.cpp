// IntegrateImage: every computed type pair and direction against the NumPy
// model (fixture), one to eight channels, widths around the vector edges,
// bottom-up and padded rows, in place; 8-bit sources against cv::integral;
// the refusals in their order with the destination untouched; worked
// wrap-arounds; rows lying 2^31 bytes and more from the first.

#include "piximg/integral.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/typed_samples.h"

namespace {

using piximg_test::Get;
using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::Set;
using piximg_test::SetSample;
using piximg_test::TestImage;
using piximg_test::TypeName;

struct Case {
  int dst_type, src_type, direction, width, height, channels;
  std::vector<std::uint64_t> src, want;  // sample bits
};

std::vector<Case> ReadCases() {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "integral.bin",
                   std::ios::binary);
  std::vector<Case> cases;
  std::int32_t head[6];
  while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
    Case c{head[0], head[1], head[2], head[3], head[4], head[5], {}, {}};
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height * c.channels;
    const auto read = [&](int type) {
      std::vector<std::uint64_t> v(count);
      const int bytes = ByteSizeOfPixType(type);
      for (auto& x : v) {
        x = 0;
        in.read(reinterpret_cast<char*>(&x), bytes);
      }
      return v;
    };
    c.src = read(c.src_type);
    c.want = read(c.dst_type);
    cases.push_back(std::move(c));
  }
  return cases;
}

void Fill(PixImg& img, const std::vector<std::uint64_t>& v) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) SetSample(img, y, x, c, v[i++]);
}

::testing::AssertionResult HasBits(const PixImg& img, const std::vector<std::uint64_t>& v) {
  std::size_t i = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c, ++i)
        if (GetSample(img, y, x, c) != v[i])
          return ::testing::AssertionFailure() << "sample (" << y << ", " << x << ", " << c
                                               << "): bits " << GetSample(img, y, x, c)
                                               << " vs " << v[i];
  return ::testing::AssertionSuccess();
}

TEST(IntegrateImage, EveryPairMatchesTheNumpyModel) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_EQ(cases.size(), 147u);
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << TypeName(c.dst_type) << " <- " << TypeName(c.src_type)
                                    << " direction " << c.direction << " " << c.width << "x"
                                    << c.height << "x" << c.channels);
    const Layout layouts[] = {Layout::kTight, Layout::kPadded, Layout::kBottomUp};
    TestImage src(c.src_type, c.width, c.height, c.channels, layouts[k % 3]);
    TestImage dst(c.dst_type, c.width, c.height, c.channels, layouts[(k + 1) % 3]);
    ++k;
    Fill(src.img(), c.src);
    const auto direction = static_cast<DirectionOption>(c.direction);
    ASSERT_EQ(IntegrateImage(&dst.img(), &src.img(), direction), 0);
    EXPECT_TRUE(HasBits(dst.img(), c.want));
    EXPECT_TRUE(dst.CanariesIntact());
    EXPECT_TRUE(HasBits(src.img(), c.src));
    if (c.dst_type == c.src_type) {
      TestImage same(c.src_type, c.width, c.height, c.channels, layouts[k % 3]);
      Fill(same.img(), c.src);
      ASSERT_EQ(IntegrateImage(&same.img(), &same.img(), direction), 0);
      EXPECT_TRUE(HasBits(same.img(), c.want)) << "in place";
    }
  }
}

// OpenCV adds a zero row and column and sums in its own order; integer sums
// and float sums below 2^24 are exact either way.
TEST(IntegrateImage, EightBitSourcesMatchOpenCv) {
  std::mt19937 rng(71);
  const struct {
    int type, cv_depth, width, height, channels;
  } cases[] = {{TYP_INT32, CV_32S, 101, 37, 1},  {TYP_INT32, CV_32S, 64, 20, 3},
               {TYP_REAL64, CV_64F, 33, 17, 1},  {TYP_REAL64, CV_64F, 40, 9, 4},
               {TYP_REAL32, CV_32F, 50, 30, 1},  {TYP_REAL32, CV_32F, 17, 16, 2},
               {TYP_REAL32, CV_32F, 23, 11, 3},  {TYP_UINT32, CV_32S, 77, 12, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << TypeName(c.type) << " " << c.width << "x" << c.height
                                    << "x" << c.channels);
    TestImage src(TYP_UINT8, c.width, c.height, c.channels, Layout::kTight);
    TestImage dst(c.type, c.width, c.height, c.channels);
    src.FillRandom(rng);
    ASSERT_EQ(IntegrateImage(&dst.img(), &src.img()), 0);
    const cv::Mat s(c.height, c.width, CV_8UC(c.channels), src.img().p_zero_line);
    cv::Mat want;
    cv::integral(s, want, c.cv_depth);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int ch = 0; ch < c.channels; ++ch) {
          const std::uint8_t* p = want.ptr(y + 1) + (static_cast<std::size_t>(x + 1) * c.channels + ch) * want.elemSize1();
          std::uint64_t bits = 0;
          std::memcpy(&bits, p, want.elemSize1());
          ASSERT_EQ(GetSample(dst.img(), y, x, ch), bits) << y << "," << x << "," << ch;
        }
  }
}

TEST(IntegrateImage, WorkedWrapArounds) {
  TestImage row(TYP_UINT8, 2, 1, 1), row_sums(TYP_UINT8, 2, 1, 1);
  Set<std::uint8_t>(row.img(), 0, 0, 0, 200);
  Set<std::uint8_t>(row.img(), 0, 1, 0, 100);
  ASSERT_EQ(IntegrateImage(&row_sums.img(), &row.img(), DO_HORIZONTAL), 0);
  EXPECT_EQ(Get<std::uint8_t>(row_sums.img(), 0, 1, 0), 44);
  TestImage column(TYP_INT8, 1, 2, 1), column_sums(TYP_UINT16, 1, 2, 1);
  Set<std::int8_t>(column.img(), 0, 0, 0, -1);
  Set<std::int8_t>(column.img(), 1, 0, 0, 2);
  ASSERT_EQ(IntegrateImage(&column_sums.img(), &column.img(), DO_VERTICAL), 0);
  EXPECT_EQ(Get<std::uint16_t>(column_sums.img(), 0, 0, 0), 65535);
  EXPECT_EQ(Get<std::uint16_t>(column_sums.img(), 1, 0, 0), 1);
}

TEST(IntegrateImage, RefusalsComeInOrderAndLeaveTheDestination) {
  std::mt19937 rng(73);
  TestImage u8(TYP_UINT8, 6, 4, 2), i8(TYP_INT8, 6, 4, 2), u16(TYP_UINT16, 6, 4, 2),
      i16(TYP_INT16, 6, 4, 2), u32(TYP_UINT32, 6, 4, 2), i32(TYP_INT32, 6, 4, 2),
      u64(TYP_UINT64, 6, 4, 2), i64(TYP_INT64, 6, 4, 2), f32(TYP_REAL32, 6, 4, 2),
      f64(TYP_REAL64, 6, 4, 2), bits(TYP_UINT1, 6, 4, 2), half(TYP_REAL16, 6, 4, 2),
      narrow(TYP_UINT32, 5, 4, 2), low(TYP_UINT32, 6, 3, 2), one(TYP_UINT32, 6, 4, 1),
      wide(TYP_UINT8, 12, 4, 2);
  for (TestImage* t : {&u8, &i8, &u16, &i16, &u32, &i32, &u64, &i64, &f32, &f64, &wide})
    t->FillRandom(rng);
  PixImg no_pixels = u32.img();
  no_pixels.p_zero_line = nullptr;
  PixImg half_without_pixels = half.img();
  half_without_pixels.p_zero_line = nullptr;
  PixImg bad_type = u32.img();
  bad_type.scalar_type = 12;
  PixImg negative = u32.img(), negative_src = u8.img();
  negative.channels = negative_src.channels = -1;
  // u8 bytes read again as the sums of another view of the same memory.
  PixImg shifted{}, first_half{}, as_u16 = wide.img();
  MakeRegionView(shifted, wide.img(), 1, 0, 6, 4, false);
  MakeRegionView(first_half, wide.img(), 0, 0, 6, 4, false);
  as_u16.scalar_type = TYP_UINT16;
  as_u16.width = 6;
  const struct {
    const char* shows;
    PixImg* dst;
    const PixImg* src;
    int direction, code;
  } cases[] = {
      {"null destination", nullptr, &u8.img(), DO_BOTH, -1},
      {"null source", &u32.img(), nullptr, DO_BOTH, -1},
      {"a type without class", &bad_type, &u8.img(), DO_BOTH, -1},
      {"int8 from uint8", &i8.img(), &u8.img(), DO_BOTH, -1},
      {"uint8 from int8", &u8.img(), &i8.img(), DO_BOTH, -1},
      {"int16 from uint16", &i16.img(), &u16.img(), DO_BOTH, -1},
      {"int32 from uint32", &i32.img(), &u32.img(), DO_BOTH, -1},
      {"uint64 from int64", &u64.img(), &i64.img(), DO_BOTH, -1},
      {"int64 from uint64", &i64.img(), &u64.img(), DO_BOTH, -1},
      {"real32 from int64", &f32.img(), &i64.img(), DO_BOTH, -1},
      {"real32 from uint64", &f32.img(), &u64.img(), DO_BOTH, -1},
      {"real32 from real64", &f32.img(), &f64.img(), DO_BOTH, -1},
      {"int32 from real32", &i32.img(), &f32.img(), DO_BOTH, -1},
      {"uint64 from real64", &u64.img(), &f64.img(), DO_BOTH, -1},
      {"a one-bit destination", &bits.img(), &bits.img(), DO_BOTH, -3},
      {"a half-precision destination without pixels", &half_without_pixels, &u8.img(), 2, -3},
      {"a one-bit source", &u8.img(), &bits.img(), DO_BOTH, -3},
      {"real64 from half precision", &f64.img(), &half.img(), 5, -3},
      {"no pixels", &no_pixels, &u8.img(), DO_BOTH, -1},
      {"no pixels before a bad direction", &no_pixels, &u8.img(), 2, -1},
      {"widths differ", &narrow.img(), &u8.img(), DO_VERTICAL, -1},
      {"heights differ", &low.img(), &u8.img(), DO_BOTH, -1},
      {"channels differ", &one.img(), &u8.img(), DO_HORIZONTAL, -1},
      {"negative channels", &negative, &negative_src, DO_BOTH, -1},
      {"a partial overlap", &shifted, &first_half, DO_BOTH, -1},
      {"the same memory as another type", &as_u16, &first_half, DO_BOTH, -1},
      {"direction 0", &u32.img(), &u8.img(), 0, -4},
      {"direction 2", &u32.img(), &u8.img(), 2, -4},
      {"direction 18", &u32.img(), &u8.img(), 18, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    const std::vector<std::uint8_t> before = u32.Bytes(), bytes = wide.Bytes();
    EXPECT_EQ(IntegrateImage(c.dst, c.src, static_cast<DirectionOption>(c.direction)), c.code);
    EXPECT_EQ(u32.Bytes(), before);
    EXPECT_EQ(wide.Bytes(), bytes);
  }
  // Zero channels in both: accepted, nothing written.
  PixImg empty_dst = u32.img(), empty_src = u8.img();
  empty_dst.channels = empty_src.channels = 0;
  const std::vector<std::uint8_t> before = u32.Bytes();
  EXPECT_EQ(IntegrateImage(&empty_dst, &empty_src), 0);
  EXPECT_EQ(u32.Bytes(), before);
}

// Rows lying 2^31 bytes and more from the first: three rows over a sparse
// mapping, each 2^31 - 4096 bytes from the one before.
TEST(IntegrateImage, RowsFarFromTheFirst) {
  const std::int64_t stride = (std::int64_t{1} << 31) - 4096;
  const std::size_t size = static_cast<std::size_t>(2 * stride + 4096);
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "no room for the sparse mapping";
  auto* base = static_cast<std::uint8_t*>(map);
  PixImg src{TYP_UINT8, 3, 8, 1, static_cast<std::int32_t>(stride), 0, base, nullptr};
  PixImg dst{TYP_UINT32, 3, 8, 1, static_cast<std::int32_t>(stride), 0, base + 64, nullptr};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) base[y * stride + x] = static_cast<std::uint8_t>(10 * y + x);
  ASSERT_EQ(IntegrateImage(&dst, &src), 0);
  std::uint32_t want = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) want += static_cast<std::uint32_t>(10 * y + x);
  std::uint32_t got = 0;
  std::memcpy(&got, base + 2 * stride + 64 + 7 * 4, 4);
  EXPECT_EQ(got, want);
  munmap(map, size);
}

}  // namespace
