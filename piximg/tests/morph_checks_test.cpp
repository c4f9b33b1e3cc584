// What the morphology entries refuse (before writing anything), how they
// behave at the edges of their input domain (huge wings, empty images,
// memory-reading borders, exhausted memory, NaNs), and the small worked
// cases of the family.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include "piximg/cpu_features.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/morph/morph_kernels.h"
#include "piximg/morphology.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

// Arrays from new[] run out on request: the allocator of the whole test
// binary, armed only inside the calls that test exhaustion.
namespace {
thread_local std::int64_t g_array_news_left = -1;
}  // namespace

void* operator new[](std::size_t size) {
  if (g_array_news_left == 0) throw std::bad_alloc();
  if (g_array_news_left > 0) --g_array_news_left;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using piximg_test::GetSample;
using piximg_test::Layout;
using piximg_test::Prototype;
using piximg_test::SameSamples;
using piximg_test::SetSample;
using piximg_test::TestImage;

// An allocated image (rows 16-byte aligned, its pixel block known).
class OwnedImage {
 public:
  OwnedImage(int type, int width, int height, int channels) : guard_(Prototype(type, width, height, channels)) {
    EXPECT_EQ(piximg::AllocImage(guard_.get(), 16), 0);
  }
  PixImg& img() { return guard_.get(); }

 private:
  piximg::ImageGuard guard_;
};

void FillRandomSamples(PixImg& img, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < RowBytes(img); ++i) RowPtr(img, y)[i] = static_cast<std::uint8_t>(byte(rng));
}

// ---- refusals -------------------------------------------------------------------

TEST(MorphImageChecks, RefusalsWriteNothing) {
  std::mt19937 rng(1);
  TestImage src(TYP_UINT8, 20, 12, 1);
  src.FillRandom(rng);
  TestImage dst(TYP_UINT8, 20, 12, 1);
  TestImage narrow(TYP_UINT8, 19, 12, 1), shorter(TYP_UINT8, 20, 11, 1), three(TYP_UINT8, 20, 12, 3);
  TestImage wide(TYP_INT16, 20, 12, 1), bits(TYP_UINT1, 20, 12, 1), halves(TYP_REAL16, 20, 12, 1);
  TestImage empty_src(TYP_UINT8, 0, 12, 1), empty_dst(TYP_UINT8, 0, 12, 1);
  TestImage flat_src(TYP_UINT8, 20, 0, 1), flat_dst(TYP_UINT8, 20, 0, 1);
  PixImg unallocated = Prototype(TYP_UINT8, 20, 12, 1);
  PixImg type12 = src.img(), unset = src.img();
  type12.scalar_type = 12;
  unset.scalar_type = -1;
  const std::uint8_t value[] = {7};
  const std::vector<std::uint8_t> before = dst.Bytes();
  struct Refusal {
    const char* what;
    PixImg* dst;
    const PixImg* src;
    int wx, wy, op, bo;
    const void* value;
    int code;
  };
  const Refusal refusals[] = {
      {"null src", &dst.img(), nullptr, 1, 1, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"null dst", nullptr, &src.img(), 1, 1, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"types differ", &dst.img(), &wide.img(), 1, 1, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"type unset", &unset, &unset, 1, 1, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"one-bit samples", &bits.img(), &bits.img(), 1, 1, COOP_MIN, BO_REPEAT, nullptr, -3},
      {"half precision", &halves.img(), &halves.img(), 1, 1, COOP_MIN, BO_REPEAT, nullptr, -3},
      {"type 12", &type12, &type12, 1, 1, COOP_MIN, BO_REPEAT, nullptr, -3},
      {"negative wing_x", &dst.img(), &src.img(), -1, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"negative wing_y", &dst.img(), &src.img(), 0, -1, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"constant without value, wing_y", &dst.img(), &src.img(), 0, 2, COOP_MIN, BO_CONSTANT, nullptr, -1},
      {"constant without value, wing_x", &dst.img(), &src.img(), 3, 0, COOP_MAX, BO_CONSTANT, nullptr, -1},
      {"dst narrower, copy", &narrow.img(), &src.img(), 0, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"dst narrower, rows", &narrow.img(), &src.img(), 3, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"dst narrower, columns", &narrow.img(), &src.img(), 0, 3, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"dst shorter, wide rows", &shorter.img(), &src.img(), 20, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"dst of three channels", &three.img(), &src.img(), 3, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"dst without pixels", &unallocated, &src.img(), 0, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"src without pixels", &dst.img(), &unallocated, 1, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"no columns", &empty_dst.img(), &empty_src.img(), 2, 0, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"no rows", &flat_dst.img(), &flat_src.img(), 0, 2, COOP_MIN, BO_REPEAT, nullptr, -1},
      {"option 6", &dst.img(), &src.img(), 1, 1, COOP_MIN, 6, nullptr, -1},
      {"option -1", &dst.img(), &src.img(), 1, 1, COOP_MIN, -1, nullptr, -1},
      {"op 3", &dst.img(), &src.img(), 1, 1, 3, BO_REPEAT, nullptr, -1},
      {"op 0", &dst.img(), &src.img(), 1, 1, 0, BO_REPEAT, value, -1},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(MorphImage(r.dst, r.src, r.wx, r.wy, static_cast<CoOp>(r.op), static_cast<BorderOption>(r.bo), r.value),
              r.code)
        << r.what;
    if (r.op == COOP_MIN) {
      EXPECT_EQ(CloseImage(r.dst, r.src, r.wx, r.wy, static_cast<BorderOption>(r.bo), r.value), r.code) << r.what;
    }
  }
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_TRUE(narrow.CanariesIntact() && shorter.CanariesIntact() && three.CanariesIntact());
  // Both wings 0 copy, without a value under BO_CONSTANT and for an empty
  // image too.
  EXPECT_EQ(MorphImage(&dst.img(), &src.img(), 0, 0, COOP_MIN, BO_CONSTANT, nullptr), 0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
  EXPECT_EQ(CloseImage(&empty_dst.img(), &empty_src.img(), 0, 0, BO_REPEAT), 0);
}

TEST(MorphTypedChecks, RefusalsWriteNothing) {
  std::mt19937 rng(2);
  TestImage src(TYP_UINT8, 20, 12, 3);
  src.FillRandom(rng);
  TestImage dst(TYP_UINT8, 20, 12, 3);
  TestImage narrow(TYP_UINT8, 19, 12, 3), one(TYP_UINT8, 20, 12, 1), words(TYP_UINT16, 20, 12, 3);
  PixImg unallocated = Prototype(TYP_UINT8, 20, 12, 3);
  const std::vector<std::uint8_t> before = dst.Bytes();
  using piximg::MorphErode;
  using piximg::MorphOpen;
  using U8 = std::uint8_t;
  EXPECT_EQ((MorphErode<U8, BO_REPEAT>(unallocated, src.img(), 1, 1)), -1);
  EXPECT_EQ((MorphErode<U8, BO_REPEAT>(dst.img(), unallocated, 1, 1)), -1);
  EXPECT_EQ((MorphErode<U8, BO_REPEAT>(dst.img(), src.img(), -1, 1)), -1);
  EXPECT_EQ((MorphErode<U8, BO_REPEAT>(dst.img(), src.img(), 1, -1)), -1);
  EXPECT_EQ((MorphErode<std::uint16_t, BO_REPEAT>(words.img(), src.img(), 1, 1)), -1);
  EXPECT_EQ((MorphErode<std::uint16_t, BO_REPEAT>(dst.img(), dst.img(), 1, 1)), -1);
  EXPECT_EQ((MorphOpen<U8, BO_REPEAT>(narrow.img(), src.img(), 0, 0)), -1);
  EXPECT_EQ((MorphOpen<U8, BO_REPEAT>(narrow.img(), src.img(), 2, 0)), -1);
  EXPECT_EQ((MorphOpen<U8, BO_REPEAT>(one.img(), src.img(), 0, 0)), -1);
  EXPECT_EQ((MorphOpen<U8, BO_REPEAT>(one.img(), src.img(), 3, 0)), -1);
  EXPECT_EQ((MorphErode<U8, BO_CONSTANT>(dst.img(), src.img(), 0, 1)), -1);
  EXPECT_EQ((MorphOpen<real32_t, BO_CONSTANT>(dst.img(), src.img(), 2, 0)), -1);
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_TRUE(narrow.CanariesIntact() && one.CanariesIntact() && words.CanariesIntact());
  // Both wings 0 copy without a value.
  EXPECT_EQ((MorphErode<U8, BO_CONSTANT>(dst.img(), src.img(), 0, 0)), 0);
  EXPECT_TRUE(SameSamples(dst.img(), src.img()));
  // An image without rows or columns: nothing to do.
  TestImage empty(TYP_UINT8, 0, 5, 1), flat(TYP_UINT8, 7, 0, 1);
  EXPECT_EQ((MorphErode<U8, BO_SYMMETRIC>(empty.img(), empty.img(), 3, 3)), 0);
  EXPECT_EQ((MorphOpen<U8, BO_CYCLIC>(flat.img(), flat.img(), 3, 20)), 0);
  EXPECT_TRUE(empty.CanariesIntact() && flat.CanariesIntact());
}

// dst the source's buffer one row down shares some but not all bytes with
// it: refused on every path, also those that never run a direct vertical
// window.
TEST(MorphChecks, PartialOverlapIsRefused) {
  TestImage buffer(TYP_UINT8, 16, 13, 1, Layout::kTight);
  std::mt19937 rng(3);
  buffer.FillRandom(rng);
  PixImg upper{}, lower{};
  ASSERT_EQ(piximg::GetRegion(upper, buffer.img(), 0, 0, 16, 12), 0);
  ASSERT_EQ(piximg::GetRegion(lower, buffer.img(), 0, 1, 16, 12), 0);
  const std::vector<std::uint8_t> before = buffer.Bytes();
  for (const auto& [wx, wy] : {std::pair{0, 5}, {5, 0}, {0, 20}, {20, 0}, {3, 3}}) {
    EXPECT_EQ(MorphImage(&lower, &upper, wx, wy, COOP_MAX, BO_REPEAT, nullptr), -1) << wx << "," << wy;
    EXPECT_EQ(CloseImage(&lower, &upper, wx, wy, BO_SYMMETRIC), -1) << wx << "," << wy;
    EXPECT_EQ((piximg::MorphDilate<std::uint8_t, BO_VOID>(lower, upper, wx, wy)), -1) << wx << "," << wy;
    EXPECT_EQ((piximg::MorphOpen<std::uint8_t, BO_REPEAT>(lower, upper, wx, wy)), -1) << wx << "," << wy;
  }
  EXPECT_EQ(buffer.Bytes(), before);
}

// ---- the memory-reading option ----------------------------------------------------

// Under BO_IGNORE the windows read the memory around the image: a view into
// a larger image gives that image's result cut to the view, and an image
// whose surroundings are not in its pixel block is refused.
TEST(MorphIgnore, RegionResultIsTheWholeImagesResultCutToTheRegion) {
  std::mt19937 rng(4);
  OwnedImage whole(TYP_UINT8, 100, 40, 2);
  FillRandomSamples(whole.img(), rng);
  for (const auto& [wx, wy] : {std::pair{20, 2}, {0, 3}, {3, 0}, {16, 13}, {1, 1}}) {
    OwnedImage reference(TYP_UINT8, 100, 40, 2);
    ASSERT_EQ(MorphImage(&reference.img(), &whole.img(), wx, wy, COOP_MIN, BO_REPEAT, nullptr), 0);
    PixImg region{}, expected{};
    ASSERT_EQ(piximg::GetRegion(region, whole.img(), 30, 14, 4, 4), 0);
    ASSERT_EQ(piximg::GetRegion(expected, reference.img(), 30, 14, 4, 4), 0);
    TestImage dst(TYP_UINT8, 4, 4, 2);
    ASSERT_EQ((piximg::MorphErode<std::uint8_t, BO_IGNORE>(dst.img(), region, wx, wy)), 0) << wx << "," << wy;
    EXPECT_TRUE(SameSamples(dst.img(), expected)) << wx << "," << wy;
    ASSERT_EQ(MorphImage(&dst.img(), &region, wx, wy, COOP_MIN, BO_IGNORE, nullptr), 0);
    EXPECT_TRUE(SameSamples(dst.img(), expected)) << wx << "," << wy;
  }
  // A one-row view with wings (0, 3): each sample is the maximum of its
  // column over the seven rows around it.
  PixImg row{};
  ASSERT_EQ(piximg::GetRegion(row, whole.img(), 5, 20, 30, 1), 0);
  TestImage out(TYP_UINT8, 30, 1, 2);
  ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_IGNORE>(out.img(), row, 0, 3)), 0);
  for (int x = 0; x < 30; ++x)
    for (int c = 0; c < 2; ++c) {
      std::uint64_t m = 0;
      for (int y = 17; y <= 23; ++y) m = std::max(m, GetSample(whole.img(), y, 5 + x, c));
      EXPECT_EQ(GetSample(out.img(), 0, x, c), m);
    }
}

TEST(MorphIgnore, SurroundingsOutsideThePixelBlockAreRefused) {
  OwnedImage whole(TYP_UINT8, 30, 20, 1);
  OwnedImage dst(TYP_UINT8, 30, 20, 1);
  PixImg corner{}, inner{};
  ASSERT_EQ(piximg::GetRegion(corner, whole.img(), 0, 0, 10, 10), 0);
  ASSERT_EQ(piximg::GetRegion(inner, whole.img(), 5, 5, 10, 10), 0);
  TestImage out(TYP_UINT8, 10, 10, 1);
  EXPECT_EQ(MorphImage(&dst.img(), &whole.img(), 0, 1, COOP_MIN, BO_IGNORE, nullptr), -1);
  EXPECT_EQ(MorphImage(&dst.img(), &whole.img(), 1, 0, COOP_MIN, BO_IGNORE, nullptr), -1);
  EXPECT_EQ((piximg::MorphErode<std::uint8_t, BO_IGNORE>(out.img(), corner, 1, 1)), -1);
  EXPECT_EQ((piximg::MorphErode<std::uint8_t, BO_IGNORE>(out.img(), inner, 5, 5)), 0);
  EXPECT_EQ((piximg::MorphErode<std::uint8_t, BO_IGNORE>(out.img(), inner, 6, 5)), -1);
  EXPECT_EQ((piximg::MorphDilate<std::uint8_t, BO_IGNORE>(out.img(), inner, 5, 6)), -1);
  EXPECT_EQ(MorphImage(&out.img(), &inner, INT_MAX, 0, COOP_MIN, BO_IGNORE, nullptr), -1);
  EXPECT_TRUE(out.CanariesIntact());
  // A destination lying in the rows the windows read around the source.
  PixImg above{};
  ASSERT_EQ(piximg::GetRegion(above, whole.img(), 5, 1, 10, 2), 0);
  PixImg source{};
  ASSERT_EQ(piximg::GetRegion(source, whole.img(), 5, 5, 10, 2), 0);
  EXPECT_EQ(MorphImage(&above, &source, 0, 3, COOP_MAX, BO_IGNORE, nullptr), -1);
  EXPECT_EQ(MorphImage(&above, &source, 0, 2, COOP_MAX, BO_IGNORE, nullptr), 0);
}

// ---- wings -----------------------------------------------------------------------

// Wings beyond the image are clamped to it, which changes no result: every
// output is its line's extreme (with the value under BO_CONSTANT), at once
// and in bounded memory.
TEST(MorphWings, HugeWingsGiveEachLinesExtreme) {
  std::mt19937 rng(6);
  TestImage src(TYP_INT32, 23, 11, 2);
  src.FillRandom(rng);
  const std::int32_t value[] = {INT_MIN + 5, INT_MAX - 5};
  for (const BorderOption bo : {BO_REPEAT, BO_CYCLIC, BO_CONSTANT}) {
    for (const auto& [wx, wy] : {std::pair{1000000000, 0}, {0, INT_MAX}}) {
      TestImage dst(TYP_INT32, 23, 11, 2);
      ASSERT_EQ(MorphImage(&dst.img(), &src.img(), wx, wy, COOP_MIN, bo, value), 0);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x)
          for (int c = 0; c < 2; ++c) {
            std::int32_t m = bo == BO_CONSTANT ? value[c] : INT_MAX;
            for (int k = 0; k < (wx > 0 ? 23 : 11); ++k)
              m = std::min(m, static_cast<std::int32_t>(GetSample(src.img(), wx > 0 ? y : k, wx > 0 ? k : x, c)));
            ASSERT_EQ(static_cast<std::int32_t>(GetSample(dst.img(), y, x, c)), m) << bo << " " << wx << "," << wy;
          }
    }
  }
  TestImage bytes(TYP_UINT8, 40, 9, 1), wide(TYP_UINT8, 40, 9, 1), huge(TYP_UINT8, 40, 9, 1);
  bytes.FillRandom(rng);
  ASSERT_EQ((piximg::MorphOpen<std::uint8_t, BO_CYCLIC>(wide.img(), bytes.img(), 40, 9)), 0);
  ASSERT_EQ((piximg::MorphOpen<std::uint8_t, BO_CYCLIC>(huge.img(), bytes.img(), INT_MAX, INT_MAX)), 0);
  EXPECT_TRUE(SameSamples(huge.img(), wide.img()));
}

// For erosion and dilation, repeating the edge, mirroring it and leaving the
// outside out are the same: every window they add repeats samples it has.
TEST(MorphWings, RepeatSymmetricAndVoidAgreeForErosionAndDilation) {
  std::mt19937 rng(7);
  TestImage src(TYP_UINT8, 37, 29, 3);
  src.FillRandom(rng);
  for (const auto& [wx, wy] : {std::pair{1, 1}, {5, 12}, {15, 13}, {16, 2}, {40, 40}}) {
    TestImage a(TYP_UINT8, 37, 29, 3), b(TYP_UINT8, 37, 29, 3), c(TYP_UINT8, 37, 29, 3);
    ASSERT_EQ((piximg::MorphErode<std::uint8_t, BO_REPEAT>(a.img(), src.img(), wx, wy)), 0);
    ASSERT_EQ((piximg::MorphErode<std::uint8_t, BO_SYMMETRIC>(b.img(), src.img(), wx, wy)), 0);
    ASSERT_EQ((piximg::MorphErode<std::uint8_t, BO_VOID>(c.img(), src.img(), wx, wy)), 0);
    EXPECT_TRUE(SameSamples(a.img(), b.img()));
    EXPECT_TRUE(SameSamples(a.img(), c.img()));
    ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_REPEAT>(a.img(), src.img(), wx, wy)), 0);
    ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(b.img(), src.img(), wx, wy)), 0);
    ASSERT_EQ((piximg::MorphDilate<std::uint8_t, BO_VOID>(c.img(), src.img(), wx, wy)), 0);
    EXPECT_TRUE(SameSamples(a.img(), b.img()));
    EXPECT_TRUE(SameSamples(a.img(), c.img()));
  }
}

// ---- worked cases ------------------------------------------------------------------

TEST(MorphWorkedCases, RowsAndColumns) {
  const auto row = [](std::vector<std::uint8_t> samples, int channels) {
    auto* image = new TestImage(TYP_UINT8, static_cast<int>(samples.size()) / channels, 1, channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
      SetSample(image->img(), 0, static_cast<int>(i) / channels, static_cast<int>(i) % channels, samples[i]);
    return std::unique_ptr<TestImage>(image);
  };
  const auto samples = [](const PixImg& img) {
    std::vector<std::uint64_t> out;
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < img.channels; ++c) out.push_back(GetSample(img, 0, x, c));
    return out;
  };
  using U8 = std::uint8_t;
  // Channels never mix.
  auto three = row({10, 200, 30, 20, 100, 40, 5, 150, 60}, 3);
  ASSERT_EQ((piximg::MorphErode<U8, BO_REPEAT>(three->img(), three->img(), 1, 0)), 0);
  EXPECT_EQ(samples(three->img()), (std::vector<std::uint64_t>{10, 100, 30, 5, 100, 30, 5, 100, 40}));
  // Clipped windows and a constant outside.
  auto tens = row({10, 20, 30}, 1);
  auto out = row({0, 0, 0}, 1);
  ASSERT_EQ((piximg::MorphErode<U8, BO_VOID>(out->img(), tens->img(), 1, 0)), 0);
  EXPECT_EQ(samples(out->img()), (std::vector<std::uint64_t>{10, 10, 20}));
  ASSERT_EQ((piximg::MorphDilate<U8, BO_VOID>(out->img(), tens->img(), 1, 0)), 0);
  EXPECT_EQ(samples(out->img()), (std::vector<std::uint64_t>{20, 30, 30}));
  const U8 black = 0, white = 255;
  ASSERT_EQ((piximg::MorphErode<U8, BO_CONSTANT>(out->img(), tens->img(), 1, 0, &black)), 0);
  EXPECT_EQ(samples(out->img()), (std::vector<std::uint64_t>{0, 10, 0}));
  ASSERT_EQ((piximg::MorphErode<U8, BO_CONSTANT>(out->img(), tens->img(), 1, 0, &white)), 0);
  EXPECT_EQ(samples(out->img()), (std::vector<std::uint64_t>{10, 10, 20}));
  // The mirrored opening of a column of 32-bit samples.
  TestImage column(TYP_INT32, 1, 4, 1), opened(TYP_INT32, 1, 4, 1);
  const std::int32_t values[] = {1, 9, 5, 7};
  for (int y = 0; y < 4; ++y) SetSample(column.img(), y, 0, 0, static_cast<std::uint32_t>(values[y]));
  ASSERT_EQ((piximg::MorphOpen<std::int32_t, BO_SYMMETRIC>(opened.img(), column.img(), 0, 1)), 0);
  const std::uint64_t opening[] = {1, 5, 5, 5};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(GetSample(opened.img(), y, 0, 0), opening[y]);
  ASSERT_EQ((piximg::MorphOpen<std::int32_t, BO_SYMMETRIC>(column.img(), column.img(), 0, 1)), 0);
  EXPECT_TRUE(SameSamples(column.img(), opened.img()));
}

// An opening removes white blobs the rectangle does not fit in and keeps a
// rectangle at least as large as it exactly.
TEST(MorphWorkedCases, OpeningKeepsOnlyWhatTheRectangleFitsIn) {
  TestImage mask(TYP_UINT8, 40, 30, 1), opened(TYP_UINT8, 40, 30, 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool box = x >= 5 && x < 17 && y >= 4 && y < 13;     // 12 x 9
      const bool blob = x >= 25 && x < 30 && y >= 20 && y < 28;  // 5 x 8
      SetSample(mask.img(), y, x, 0, box || blob ? 255 : 0);
    }
  ASSERT_EQ((piximg::MorphOpen<std::uint8_t, BO_REPEAT>(opened.img(), mask.img(), 3, 2)), 0);  // 7 x 5
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool box = x >= 5 && x < 17 && y >= 4 && y < 13;
      EXPECT_EQ(GetSample(opened.img(), y, x, 0), box ? 255u : 0u) << x << "," << y;
    }
}

// Extremes of the sample types come out exactly.
TEST(MorphWorkedCases, ExtremeSamples) {
  TestImage words(TYP_UINT16, 5, 3, 1), ints(TYP_INT32, 5, 3, 1), reals(TYP_REAL32, 5, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool high = (x + y) % 2 == 0;
      SetSample(words.img(), y, x, 0, high ? 65535 : 0);
      SetSample(ints.img(), y, x, 0, static_cast<std::uint32_t>(high ? INT_MAX : INT_MIN));
      const real32_t r = high ? std::numeric_limits<real32_t>::infinity() : -std::numeric_limits<real32_t>::infinity();
      std::uint32_t bits;
      std::memcpy(&bits, &r, 4);
      SetSample(reals.img(), y, x, 0, bits);
    }
  TestImage w(TYP_UINT16, 5, 3, 1), i(TYP_INT32, 5, 3, 1), r(TYP_REAL32, 5, 3, 1);
  ASSERT_EQ((piximg::MorphErode<std::uint16_t, BO_REPEAT>(w.img(), words.img(), 1, 0)), 0);
  ASSERT_EQ((piximg::MorphDilate<std::int32_t, BO_REPEAT>(i.img(), ints.img(), 0, 1)), 0);
  ASSERT_EQ((piximg::MorphErode<real32_t, BO_REPEAT>(r.img(), reals.img(), 1, 1)), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(GetSample(w.img(), y, x, 0), 0u);
      EXPECT_EQ(static_cast<std::int32_t>(GetSample(i.img(), y, x, 0)), INT_MAX);
      const std::uint32_t bits = static_cast<std::uint32_t>(GetSample(r.img(), y, x, 0));
      real32_t v;
      std::memcpy(&v, &bits, 4);
      EXPECT_EQ(v, -std::numeric_limits<real32_t>::infinity());
    }
}

// The float opening in place reads its direct vertical windows from a
// private copy; NaN samples give some result without harm.
TEST(MorphWorkedCases, FloatOpeningsInPlaceAndNaNs) {
  std::mt19937 rng(8);
  TestImage src(TYP_REAL32, 31, 27, 2);
  std::uniform_real_distribution<float> any(-50, 50);
  for (int y = 0; y < 27; ++y)
    for (int i = 0; i < 62; ++i) reinterpret_cast<real32_t*>(RowPtr(src.img(), y))[i] = any(rng);
  for (int wy = 1; wy <= 12; ++wy) {
    TestImage separate(TYP_REAL32, 31, 27, 2), same(TYP_REAL32, 31, 27, 2);
    for (int y = 0; y < 27; ++y) std::memcpy(RowPtr(same.img(), y), RowPtr(src.img(), y), 62 * 4);
    ASSERT_EQ((piximg::MorphOpen<real32_t, BO_REPEAT>(separate.img(), src.img(), 2, wy)), 0);
    ASSERT_EQ((piximg::MorphOpen<real32_t, BO_REPEAT>(same.img(), same.img(), 2, wy)), 0);
    EXPECT_TRUE(SameSamples(same.img(), separate.img())) << wy;
  }
  const real32_t nan = std::numeric_limits<real32_t>::quiet_NaN();
  for (int y = 0; y < 27; y += 3) reinterpret_cast<real32_t*>(RowPtr(src.img(), y))[y] = nan;
  const real32_t value[] = {1, 2};
  for (const auto& [wx, wy] : {std::pair{1, 1}, {15, 12}, {16, 13}}) {
    TestImage dst(TYP_REAL32, 31, 27, 2);
    EXPECT_EQ((piximg::MorphOpen<real32_t, BO_VOID>(dst.img(), src.img(), wx, wy)), 0);
    EXPECT_EQ((piximg::MorphOpen<real32_t, BO_CONSTANT>(dst.img(), src.img(), wx, wy, value)), 0);
    EXPECT_EQ(CloseImage(&dst.img(), &src.img(), wx, wy, BO_SYMMETRIC), 0);
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

// ---- working memory ----------------------------------------------------------------

// Every pixel block a call takes can be refused: -2, nothing leaked, and the
// call succeeds once memory is granted.
TEST(MorphMemory, RefusedBlocksGiveMinusTwoAndLeakNothing) {
  std::mt19937 rng(9);
  OwnedImage whole(TYP_UINT8, 80, 60, 1);
  FillRandomSamples(whole.img(), rng);
  PixImg region{};
  ASSERT_EQ(piximg::GetRegion(region, whole.img(), 20, 20, 40, 20), 0);
  struct Case {
    int wx, wy;
    BorderOption bo;
    bool in_place;
  };
  const Case cases[] = {{0, 3, BO_REPEAT, true},   {0, 3, BO_CONSTANT, false}, {0, 20, BO_VOID, false},
                        {5, 0, BO_SYMMETRIC, false}, {20, 0, BO_CYCLIC, false}, {3, 3, BO_IGNORE, false},
                        {0, 3, BO_IGNORE, true},   {17, 14, BO_CONSTANT, true}};
  const std::uint8_t value[] = {9};
  for (const Case& c : cases) {
    OwnedImage dst(TYP_UINT8, 40, 20, 1);
    bool done = false;
    for (int granted = 0; granted < 20 && !done; ++granted) {
      OwnedImage copy(TYP_UINT8, 80, 60, 1);
      for (int y = 0; y < 60; ++y) std::memcpy(RowPtr(copy.img(), y), RowPtr(whole.img(), y), 80);
      PixImg source{};
      ASSERT_EQ(piximg::GetRegion(source, copy.img(), 20, 20, 40, 20), 0);
      PixImg& out = c.in_place ? source : dst.img();
      const std::int64_t live = piximg_testing::LiveAllocations();
      piximg_testing::FailAllocationsAfter(granted);
      const int rc = MorphImage(&out, &source, c.wx, c.wy, COOP_MAX, c.bo, value);
      piximg_testing::FailAllocationsAfter(-1);
      EXPECT_EQ(piximg_testing::LiveAllocations(), live);
      ASSERT_TRUE(rc == 0 || rc == -2) << rc;
      done = rc == 0;
    }
    EXPECT_TRUE(done) << c.wx << "," << c.wy << " option " << c.bo;
  }
}

// Pointer tables come from new[]: its exhaustion passes through as the
// standard exception, after every pixel block held is released.
TEST(MorphMemory, ExhaustedArraysThrowAndLeakNothing) {
  std::mt19937 rng(10);
  OwnedImage src(TYP_UINT8, 50, 40, 3);
  FillRandomSamples(src.img(), rng);
  for (const auto& [wx, wy] : {std::pair{0, 4}, {0, 30}, {20, 0}, {20, 20}}) {
    bool done = false;
    for (int granted = 0; granted < 40 && !done; ++granted) {
      OwnedImage dst(TYP_UINT8, 50, 40, 3);
      const std::int64_t live = piximg_testing::LiveAllocations();
      g_array_news_left = granted;
      try {
        done = MorphImage(&dst.img(), &src.img(), wx, wy, COOP_MIN, BO_CYCLIC, nullptr) == 0;
        g_array_news_left = -1;
      } catch (const std::bad_alloc&) {
        g_array_news_left = -1;
      }
      EXPECT_EQ(piximg_testing::LiveAllocations(), live);
    }
    EXPECT_TRUE(done) << wx << "," << wy;
  }
}

TEST(AllocImagePixels, StrideAndBlockLayout) {
  const auto prepared = [](int width, int height, int stride) {
    PixImg img = Prototype(TYP_UINT8, width, height, 1);
    img.stride = stride;
    return img;
  };
  for (const auto& [width, stride] : {std::pair{17, 32}, {16, 16}, {0, 0}}) {
    piximg::ImageGuard image(prepared(width, 3, 0));
    ASSERT_EQ(AllocImagePixels(&image.get()), 0);
    EXPECT_EQ(image->stride, stride);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->allocation->data) % 16, 0u);
    EXPECT_EQ(image->allocation->data - reinterpret_cast<std::uint8_t*>(image->allocation), 32);
  }
  piximg::ImageGuard upwards(prepared(40, 3, -64));
  ASSERT_EQ(AllocImagePixels(&upwards.get()), 0);
  EXPECT_EQ(upwards->stride, -64);
  EXPECT_EQ(upwards->p_zero_line, upwards->allocation->data + 128);
  EXPECT_EQ(RowPtr(upwards.get(), 2), upwards->allocation->data);
  piximg::ImageGuard refused(prepared(40, 3, 0));
  piximg_testing::FailAllocationsAfter(0);
  EXPECT_EQ(AllocImagePixels(&refused.get()), -2);
  piximg_testing::FailAllocationsAfter(-1);
  EXPECT_EQ(refused->p_zero_line, nullptr);
}

// ---- the vertical pass of the run-time family --------------------------------------

TEST(MorphRectRows, RefusalsAndRowsOutside) {
  TestImage src(TYP_UINT8, 7, 4, 1), dst(TYP_UINT8, 7, 4, 1), two(TYP_UINT8, 7, 4, 2);
  std::mt19937 rng(12);
  src.FillRandom(rng);
  const std::vector<std::uint8_t> before = dst.Bytes();
  const std::uint8_t pattern[] = {1, 2, 3};
  using U8 = std::uint8_t;
  EXPECT_EQ(MorphRectRows<U8>(&dst.img(), &src.img(), 0, COOP_MIN, BO_REPEAT, nullptr, 1), -1);
  EXPECT_EQ(MorphRectRows<U8>(&two.img(), &two.img(), 1, COOP_MIN, BO_REPEAT, nullptr, 1), -1);
  EXPECT_EQ(MorphRectRows<U8>(&dst.img(), &src.img(), 1, COOP_MIN, BO_CONSTANT, nullptr, 1), -1);
  EXPECT_EQ(MorphRectRows<U8>(&dst.img(), &src.img(), 1, COOP_MIN, BO_CONSTANT, pattern, 0), -1);
  EXPECT_EQ(MorphRectRows<U8>(&dst.img(), &src.img(), 1, COOP_MIN, static_cast<BorderOption>(6), pattern, 1), -1);
  EXPECT_EQ(dst.Bytes(), before);
  // Rows outside under BO_CONSTANT repeat the pattern along the row; an op
  // other than COOP_MAX takes minima.
  TestImage bright(TYP_UINT8, 7, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) SetSample(bright.img(), y, x, 0, 200);
  ASSERT_EQ(MorphRectRows<U8>(&dst.img(), &bright.img(), 1, static_cast<CoOp>(7), BO_CONSTANT, pattern, 3), 0);
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(GetSample(dst.img(), 0, x, 0), pattern[x % 3]);
    EXPECT_EQ(GetSample(dst.img(), 1, x, 0), 200u);
    EXPECT_EQ(GetSample(dst.img(), 3, x, 0), pattern[x % 3]);
  }
  // A partial overlap: refused by the direct window, computed by the running
  // one, which reads every row before it writes.
  TestImage buffer(TYP_UINT8, 9, 41, 1, Layout::kTight);
  buffer.FillRandom(rng);
  PixImg upper{}, lower{};
  ASSERT_EQ(piximg::GetRegion(upper, buffer.img(), 0, 0, 9, 40), 0);
  ASSERT_EQ(piximg::GetRegion(lower, buffer.img(), 0, 1, 9, 40), 0);
  EXPECT_EQ(MorphRectRows<U8>(&lower, &upper, 12, COOP_MAX, BO_REPEAT, nullptr, 1), -1);
  TestImage expected(TYP_UINT8, 9, 40, 1);
  ASSERT_EQ(MorphRectRows<U8>(&expected.img(), &upper, 13, COOP_MAX, BO_REPEAT, nullptr, 1), 0);
  ASSERT_EQ(MorphRectRows<U8>(&lower, &upper, 13, COOP_MAX, BO_REPEAT, nullptr, 1), 0);
  EXPECT_TRUE(SameSamples(lower, expected.img()));
}

}  // namespace
