// The Fast Hough Transform against the NumPy model of make_fht_fixtures.py
// (every typed instance, FHT2 levels), exact invariants of the sums, and the
// refusals of the checked entries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "piximg/copy.h"
#include "piximg/cpu_features.h"
#include "piximg/fht.h"
#include "piximg/fht/internal/fht2_kernel.h"
#include "piximg/fht/internal/fht_quadrants.h"
#include "piximg/fht/internal/transposed_fht.h"
#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"
#include "piximg/tests/fixture_files.h"

namespace {

using piximg_test::Layout;
using piximg_test::TestImage;

using Entry = int (*)(PixImg&, const PixImg&);
struct Instance {
  int tdst, tsrc, aro, coop, hdo;
  Entry run;
};

#define QZ_I(TD, TS, ARO, COOP, HDO) \
  Instance{PixTypeOf<TD>::value, PixTypeOf<TS>::value, ARO, COOP, HDO, &piximg::FastHoughTransform<TD, TS, ARO, COOP, HDO>}
#define QZ_BOTH(TD, TS, ARO, COOP) QZ_I(TD, TS, ARO, COOP, HDO_RAW), QZ_I(TD, TS, ARO, COOP, HDO_DESKEW)
#define QZ_ALL(TD, TS, COOP)                                                                             \
  QZ_BOTH(TD, TS, ARO_0_45, COOP), QZ_BOTH(TD, TS, ARO_45_90, COOP), QZ_BOTH(TD, TS, ARO_90_135, COOP), \
      QZ_BOTH(TD, TS, ARO_315_0, COOP), QZ_BOTH(TD, TS, ARO_315_45, COOP),                               \
      QZ_BOTH(TD, TS, ARO_45_135, COOP), QZ_BOTH(TD, TS, ARO_315_135, COOP),                             \
      QZ_BOTH(TD, TS, ARO_CTR_HOR, COOP), QZ_BOTH(TD, TS, ARO_CTR_VER, COOP)

const std::vector<Instance>& Instances() {
  static const std::vector<Instance> all = {
      QZ_I(std::uint8_t, std::uint8_t, ARO_CTR_HOR, COOP_AVE, HDO_DESKEW),
      QZ_I(std::uint8_t, std::uint8_t, ARO_CTR_VER, COOP_AVE, HDO_DESKEW),
      QZ_I(std::uint16_t, std::uint8_t, ARO_315_45, COOP_ADD, HDO_DESKEW),
      QZ_I(std::uint16_t, std::uint8_t, ARO_45_135, COOP_ADD, HDO_DESKEW),
      QZ_I(std::uint16_t, std::uint8_t, ARO_CTR_HOR, COOP_ADD, HDO_DESKEW),
      QZ_I(std::uint16_t, std::uint8_t, ARO_CTR_VER, COOP_ADD, HDO_DESKEW),
      QZ_I(real32_t, std::uint8_t, ARO_0_45, COOP_ADD, HDO_RAW),
      QZ_BOTH(real32_t, std::uint8_t, ARO_315_45, COOP_ADD),
      QZ_BOTH(real32_t, std::uint8_t, ARO_45_135, COOP_ADD),
      QZ_I(real32_t, std::uint8_t, ARO_315_135, COOP_ADD, HDO_DESKEW),
      QZ_I(real32_t, real32_t, ARO_315_135, COOP_AVE, HDO_DESKEW),
      QZ_ALL(std::uint32_t, std::uint32_t, COOP_ADD),
      QZ_ALL(real32_t, real32_t, COOP_ADD),
  };
  return all;
}

const Instance* Find(int tdst, int tsrc, int aro, int coop, int hdo) {
  for (const Instance& i : Instances())
    if (i.tdst == tdst && i.tsrc == tsrc && i.aro == aro && i.coop == coop && i.hdo == hdo) return &i;
  return nullptr;
}

// The script's source stream (see make_fht_fixtures.py).
void FillXorShift(PixImg& img, std::uint32_t seed) {
  std::uint32_t x = seed ? seed : 1;
  const int bytes = ByteSizeOfPixType(img.scalar_type);
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < img.width * img.channels; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      std::uint8_t* at = RowPtr(img, y) + static_cast<std::ptrdiff_t>(i) * bytes;
      if (img.scalar_type == TYP_REAL32) {
        const float v = (1.0f / 16384) * static_cast<float>(x >> 8) - 512.0f;
        std::memcpy(at, &v, 4);
      } else if (img.scalar_type == TYP_REAL64) {
        const double v = static_cast<double>(x) * (1.0 / 1048576) - 2048.0;
        std::memcpy(at, &v, 8);
      } else if (bytes == 8) {
        const std::uint64_t v = std::uint64_t{x} * 0x9E3779B97F4A7C15ull;
        std::memcpy(at, &v, 8);
      } else {
        std::memcpy(at, &x, static_cast<std::size_t>(bytes));  // the low bytes (little-endian)
      }
    }
}

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t v = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) v = (v ^ b) * 0x100000001b3ull;
  return v;
}

struct Owned {
  piximg::ImageGuard g;
  PixImg& img() { return g.get(); }
};

// The cases of fht_cases.bin by kind (see make_fht_fixtures.py).
struct Case {
  int kind = 0;
  std::vector<int> f;  // the int32 fields after the kind
  std::vector<std::uint8_t> want;
};

std::vector<Case> LoadCases() {
  piximg_test::CaseFile file("fht_cases.bin", "FHT1");
  EXPECT_TRUE(file.ok());
  std::vector<Case> cases;
  for (int n = 0; n < file.count() && file.ok(); ++n) {
    Case c;
    c.kind = file.Int();
    const int fields = c.kind == 0 ? 10 : c.kind == 1 ? 9 : c.kind == 2 ? 9 : 6;
    for (int i = 0; i < fields; ++i) c.f.push_back(file.Int());
    std::size_t bytes = 0;
    if (c.kind == 0) {
      const int w = c.f[5], h = c.f[6];
      bytes = c.f[9] ? static_cast<std::size_t>(w + h) *
                           static_cast<std::size_t>(piximg::FHTAccumulatorHeight(w, h, static_cast<AngleRangeOption>(c.f[2]))) *
                           c.f[7] * ByteSizeOfPixType(c.f[0])
                     : 8;
    } else if (c.kind == 1) {
      bytes = static_cast<std::size_t>(c.f[0]) * c.f[1] * c.f[2] * 2 * (c.f[7] - c.f[6] + 1);
    } else if (c.kind == 2) {
      bytes = static_cast<std::size_t>(c.f[2]) * c.f[3] * c.f[4] * ByteSizeOfPixType(c.f[0]);
    } else {
      PixImg shape{}, proto = piximg_test::Prototype(TYP_REAL32, c.f[2], c.f[3], 1);
      EXPECT_EQ(CloneTransposedFHTPrototype(&shape, &proto, static_cast<AngleRangeOption>(c.f[0]), c.f[4]), 0);
      bytes = static_cast<std::size_t>(shape.width) * shape.height * 4;
      piximg::FreeImage(shape);
    }
    c.want = file.Bytes(bytes);
    cases.push_back(std::move(c));
  }
  EXPECT_TRUE(file.done());
  return cases;
}

// Accumulator of the instance's type for src, in a canary-framed layout.
std::vector<std::uint8_t> RunInstance(const Instance& inst, const PixImg& src, Layout dst_layout,
                                      bool* canaries_ok) {
  PixImg shape{};
  EXPECT_EQ(piximg::CloneFHTPrototype(shape, src, static_cast<PixTyp>(inst.tdst),
                                      static_cast<AngleRangeOption>(inst.aro), AO_EMPTY),
            0);
  TestImage dst(inst.tdst, shape.width, shape.height, shape.channels, dst_layout);
  EXPECT_EQ(inst.run(dst.img(), src), 0);
  *canaries_ok = dst.CanariesIntact();
  return piximg_test::GetPacked(dst.img());
}

TEST(FastHoughTransform, EqualsTheNumPyModelInEveryLayoutWithAndWithoutAvx2) {
  int checked = 0;
  for (const Case& c : LoadCases()) {
    if (c.kind != 0) continue;
    const int tdst = c.f[0], tsrc = c.f[1], aro = c.f[2], coop = c.f[3], hdo = c.f[4];
    const int w = c.f[5], h = c.f[6], ch = c.f[7], seed = c.f[8], stored = c.f[9];
    const Instance* inst = Find(tdst, tsrc, aro, coop, hdo);
    ASSERT_NE(inst, nullptr) << tdst << " " << tsrc << " " << aro << " " << coop << " " << hdo;
    std::uint64_t want_hash = 0;
    if (!stored) std::memcpy(&want_hash, c.want.data(), 8);
    for (Layout src_layout : {Layout::kTight, Layout::kBottomUp}) {
      TestImage src(tsrc, w, h, ch, src_layout);
      FillXorShift(src.img(), static_cast<std::uint32_t>(seed));
      for (bool no_avx2 : {false, true}) {
        piximg_testing::ForceNoAvx2(no_avx2);
        bool canaries = false;
        const Layout dst_layout = src_layout == Layout::kTight ? Layout::kPadded : Layout::kBottomUp;
        const std::vector<std::uint8_t> got = RunInstance(*inst, src.img(), dst_layout, &canaries);
        piximg_testing::ForceNoAvx2(false);
        SCOPED_TRACE(::testing::Message() << "aro " << aro << " hdo " << hdo << " types " << tdst << "<-" << tsrc
                                          << " coop " << coop << " " << w << "x" << h << "x" << ch << " avx2 off "
                                          << no_avx2);
        EXPECT_TRUE(canaries);
        if (stored) EXPECT_TRUE(got == c.want);
        else EXPECT_EQ(Fnv1a(got), want_hash);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

TEST(FHT2, EqualsTheNumPyModelForCompleteAndPartialLevels) {
  int checked = 0;
  for (const Case& c : LoadCases()) {
    if (c.kind != 1) continue;
    const int w = c.f[0], h = c.f[1], ch = c.f[2], seed = c.f[3];
    const bool vertical = c.f[4] != 0, clockwise = c.f[5] != 0;
    const int lf = c.f[6], lt = c.f[7], shear2 = c.f[8];
    TestImage src(TYP_UINT8, w, h, ch, Layout::kBottomUp);
    FillXorShift(src.img(), static_cast<std::uint32_t>(seed));
    const int dw = vertical ? w : h, dh = vertical ? h : w;
    std::vector<std::unique_ptr<TestImage>> dsts;
    std::vector<PixImg*> p_dst;
    for (int k = lf; k <= lt; ++k) {
      dsts.push_back(std::make_unique<TestImage>(TYP_UINT16, dw, dh, ch, Layout::kPadded));
      p_dst.push_back(&dsts.back()->img());
    }
    SCOPED_TRACE(::testing::Message() << w << "x" << h << " levels " << lf << ".." << lt);
    ASSERT_EQ((piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p_dst.data(), src.img(), lf, lt, vertical,
                                                                  clockwise, 0.5f * shear2)),
              0);
    std::vector<std::uint8_t> got;
    for (const auto& d : dsts) {
      const auto level = piximg_test::GetPacked(d->img());
      got.insert(got.end(), level.begin(), level.end());
      EXPECT_TRUE(d->CanariesIntact());
    }
    EXPECT_TRUE(got == c.want);
    ++checked;
  }
  EXPECT_EQ(checked, 11);
}

TEST(RecursiveFastHoughTransform, EqualsTheNumPyModelForEveryTypeAndOperation) {
  int checked = 0;
  for (const Case& c : LoadCases()) {
    if (c.kind != 2) continue;
    const int type = c.f[0], op = c.f[1], w = c.f[2], h = c.f[3], ch = c.f[4], seed = c.f[5];
    const bool vertical = c.f[6] != 0, clockwise = c.f[7] != 0;
    const float shear = 0.25f * c.f[8];
    TestImage src(type, vertical ? w : h, vertical ? h : w, ch, Layout::kBottomUp);
    FillXorShift(src.img(), static_cast<std::uint32_t>(seed));
    for (bool no_avx2 : {false, true}) {
      piximg_testing::ForceNoAvx2(no_avx2);
      TestImage dst(type, w, h, ch, Layout::kPadded);
      const int rc = RecursiveFastHoughTransform(&dst.img(), &src.img(), op, vertical, clockwise, shear);
      piximg_testing::ForceNoAvx2(false);
      SCOPED_TRACE(::testing::Message() << "type " << type << " op " << op << " " << w << "x" << h << "x" << ch
                                        << " vertical " << vertical << " shear " << shear);
      ASSERT_EQ(rc, 0);
      EXPECT_TRUE(piximg_test::GetPacked(dst.img()) == c.want);
      EXPECT_TRUE(dst.CanariesIntact());
    }
    ++checked;
  }
  EXPECT_EQ(checked, 40);
}

TEST(TransposedFastHoughTransform, EqualsTheNumPyModelOfTheStrips) {
  int checked = 0;
  for (const Case& c : LoadCases()) {
    if (c.kind != 3) continue;
    const auto aro = static_cast<AngleRangeOption>(c.f[0]);
    const auto hdo = static_cast<HoughDirectionOption>(c.f[1]);
    const int w = c.f[2], h = c.f[3], p = c.f[4], seed = c.f[5];
    TestImage src(TYP_REAL32, w, h, 1, Layout::kBottomUp);
    FillXorShift(src.img(), static_cast<std::uint32_t>(seed));
    Owned dst;
    ASSERT_EQ(CloneTransposedFHTPrototype(&dst.img(), &src.img(), aro, p), 0);
    SCOPED_TRACE(::testing::Message() << "aro " << aro << " hdo " << hdo << " " << w << "x" << h << " P " << p);
    ASSERT_EQ(TransposedFastHoughTransform(&dst.img(), &src.img(), aro, hdo, p), 0);
    EXPECT_TRUE(piximg_test::GetPacked(dst.img()) == c.want);
    ++checked;
  }
  EXPECT_EQ(checked, 22);
}

// u32 accumulator of src with the given instance, as a sample table.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
piximg_test::Samples U32Transform(const PixImg& src) {
  Owned dst;
  EXPECT_EQ(piximg::CloneFHTPrototype(dst.img(), src, TYP_UINT32, ARO), 0);
  EXPECT_EQ((piximg::FastHoughTransform<std::uint32_t, std::uint32_t, ARO, COOP_ADD, HDO>(dst.img(), src)), 0);
  return piximg_test::Samples(dst.img());
}

TEST(FastHoughTransform, EveryRowOfEveryQuadrantSumsToTheSourceTotal) {
  for (auto [w, h] : {std::pair{7, 5}, std::pair{16, 16}, std::pair{3, 30}, std::pair{41, 2}}) {
    TestImage src(TYP_UINT32, w, h, 1);
    std::uint64_t total = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint64_t v = static_cast<std::uint64_t>((x * 7 + y * 13) % 100);
        piximg_test::SetSample(src.img(), y, x, 0, v);
        total += v;
      }
    for (const auto& acc : {U32Transform<ARO_315_135, HDO_RAW>(src.img()), U32Transform<ARO_315_135, HDO_DESKEW>(src.img()),
                            U32Transform<ARO_CTR_HOR, HDO_DESKEW>(src.img()), U32Transform<ARO_CTR_VER, HDO_RAW>(src.img())})
      for (int y = 0; y < acc.height; ++y) {
        std::uint64_t row = 0;
        for (int x = 0; x < acc.width; ++x) row += acc.at(y, x, 0);
        EXPECT_EQ(row, total) << w << "x" << h << " row " << y;
      }
  }
}

TEST(FastHoughTransform, ASingleBrightPixelGivesOneNonzeroPerRow) {
  TestImage src(TYP_UINT32, 9, 6, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) piximg_test::SetSample(src.img(), y, x, 0, (x == 4 && y == 2) ? 5 : 0);
  for (const auto& acc : {U32Transform<ARO_315_135, HDO_RAW>(src.img()), U32Transform<ARO_315_135, HDO_DESKEW>(src.img())})
    for (int y = 0; y < acc.height; ++y) {
      int nonzero = 0;
      for (int x = 0; x < acc.width; ++x) nonzero += acc.at(y, x, 0) == 5;
      EXPECT_EQ(nonzero, 1) << "row " << y;
    }
}

TEST(FastHoughTransform, AnAxisParallelLineLandsWholeInTheDriftZeroRowOfTheCentredRanges) {
  for (int n : {8, 16, 32}) {
    TestImage hor(TYP_UINT32, n, 11, 1), ver(TYP_UINT32, 11, n, 1);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < n; ++x) {
        piximg_test::SetSample(hor.img(), y, x, 0, y == 6);
        piximg_test::SetSample(ver.img(), x, y, 0, y == 6);
      }
    const auto a = U32Transform<ARO_CTR_HOR, HDO_RAW>(hor.img());
    const auto b = U32Transform<ARO_CTR_VER, HDO_RAW>(ver.img());
    const int row_hor = (n - 1) / 2;
    const int row_ver = n - 1 - (n - 1) / 2;
    std::uint64_t best_hor = 0, best_ver = 0;
    for (int x = 0; x < a.width; ++x) best_hor = std::max(best_hor, a.at(row_hor, x, 0));
    for (int x = 0; x < b.width; ++x) best_ver = std::max(best_ver, b.at(row_ver, x, 0));
    EXPECT_EQ(best_hor, static_cast<std::uint64_t>(n));
    EXPECT_EQ(best_ver, static_cast<std::uint64_t>(n));
  }
}

TEST(FHT2, Uint16SumsOf258BrightLinesWrapTo254) {
  TestImage src(TYP_UINT8, 3, 258, 1);
  for (int y = 0; y < 258; ++y)
    for (int x = 0; x < 3; ++x) piximg_test::SetSample(src.img(), y, x, 0, 255);
  TestImage dst(TYP_UINT16, 3, 258, 1);
  PixImg* p[] = {&dst.img()};
  ASSERT_EQ((piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p, src.img(), 9, 9, true, false)), 0);
  EXPECT_EQ(piximg_test::GetSample(dst.img(), 0, 1, 0), 254u);
}

TEST(FHT2, PlanOfFiveLinesIsThePostOrderOfTheHalvingTree) {
  piximg::FHT2MergeStep plan[15];
  int count = 0;
  piximg::BuildFHT2Plan(plan, &count, 3, 5, 3);
  const int want[][3] = {{1, 1, 0}, {1, 1, 1}, {2, 2, 0}, {1, 1, 2}, {1, 2, 3}, {2, 3, 2}, {3, 5, 0}};
  ASSERT_EQ(count, 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(plan[i].level == want[i][0] && plan[i].line_count == want[i][1] && plan[i].first_line == want[i][2])
        << i;
}

TEST(FHT2, RefusesBadLevelsDestinationsAndShearsWithoutWriting) {
  TestImage src(TYP_UINT8, 8, 8, 1), d0(TYP_UINT16, 8, 8, 1), d1(TYP_UINT16, 8, 8, 1), small(TYP_UINT16, 8, 7, 1),
      bytes(TYP_UINT8, 8, 8, 1);
  std::mt19937 rng(5);
  src.FillRandom(rng);
  const auto before = d0.Bytes();
  auto call = [&](PixImg* a, PixImg* b, int lf, int lt, float shear) {
    PixImg* p[] = {a, b};
    return piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p, src.img(), lf, lt, true, true, shear);
  };
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(call(&d0.img(), nullptr, -1, 3, 0.0f), -1);
  EXPECT_EQ(call(&d0.img(), nullptr, 2, 1, 0.0f), -1);
  EXPECT_EQ(call(&d0.img(), nullptr, 4, 4, 0.0f), -1);
  EXPECT_EQ(call(&d0.img(), nullptr, 2, 3, 0.0f), -1);       // second destination missing
  EXPECT_EQ(call(&d0.img(), &small.img(), 2, 3, 0.0f), -1);  // second destination of another shape
  EXPECT_EQ(call(&d0.img(), &d0.img(), 2, 3, 0.0f), -1);     // the same image twice
  EXPECT_EQ(call(&d0.img(), nullptr, 3, 3, -0.5f), -1);
  EXPECT_EQ(call(&d0.img(), nullptr, 3, 3, inf), -1);
  EXPECT_EQ(call(&d0.img(), nullptr, 3, 3, 4.0e8f), -1);  // 7 * 4e8 >= 2^31
  EXPECT_EQ(call(&bytes.img(), nullptr, 3, 3, 0.0f), -1);
  EXPECT_TRUE(d0.Bytes() == before);
  EXPECT_EQ(call(&d0.img(), &d1.img(), 2, 3, 0.0f), 0);
  // A NaN shear acts as no shear.
  TestImage nan_dst(TYP_UINT16, 8, 8, 1);
  PixImg* p[] = {&nan_dst.img()};
  ASSERT_EQ((piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p, src.img(), 3, 3, true, true,
                                                                std::numeric_limits<float>::quiet_NaN())),
            0);
  p[0] = &d0.img();
  ASSERT_EQ((piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p, src.img(), 3, 3, true, true)), 0);
  EXPECT_TRUE(piximg_test::SameSamples(nan_dst.img(), d0.img()));
}

TEST(FastHoughTransform, RefusesWrongShapesTypesAndPartialOverlapWithoutWriting) {
  TestImage src(TYP_UINT8, 6, 5, 1);
  std::mt19937 rng(3);
  src.FillRandom(rng);
  auto run = piximg::FastHoughTransform<std::uint16_t, std::uint8_t, ARO_315_45, COOP_ADD, HDO_DESKEW>;
  for (auto [w, h, type] : {std::tuple{12, 9, TYP_UINT16}, std::tuple{11, 11, TYP_UINT16}, std::tuple{11, 9, TYP_UINT32}}) {
    TestImage dst(type, w, h, 1);
    dst.FillRandom(rng);
    const auto before = dst.Bytes();
    EXPECT_EQ(run(dst.img(), src.img()), -1) << w << "x" << h;
    EXPECT_TRUE(dst.Bytes() == before);
  }
  // Source rows inside the accumulator, starting on another row: refused.
  TestImage acc(TYP_REAL32, 11, 9, 1);
  acc.FillRandom(rng);
  PixImg inner{};
  ASSERT_EQ(piximg::GetRegion(inner, acc.img(), 0, 1, 6, 5), 0);
  const auto before = acc.Bytes();
  EXPECT_EQ((piximg::FastHoughTransform<real32_t, real32_t, ARO_315_45, COOP_ADD, HDO_RAW>(acc.img(), inner)), -1);
  EXPECT_TRUE(acc.Bytes() == before);
}

TEST(FastHoughTransform, ASourceThatIsTheAccumulatorsOwnTopLeftIsProcessedThroughACopy) {
  TestImage acc(TYP_REAL32, 11, 9, 1), copy(TYP_REAL32, 6, 5, 1), want(TYP_REAL32, 11, 9, 1);
  FillXorShift(acc.img(), 77);
  PixImg same{};
  ASSERT_EQ(piximg::GetRegion(same, acc.img(), 0, 0, 6, 5), 0);
  ASSERT_EQ(piximg::Copy<real32_t>(copy.img(), same), 0);
  auto run = piximg::FastHoughTransform<real32_t, real32_t, ARO_315_45, COOP_ADD, HDO_DESKEW>;
  ASSERT_EQ(run(want.img(), copy.img()), 0);
  ASSERT_EQ(run(acc.img(), same), 0);
  EXPECT_TRUE(piximg_test::SameSamples(acc.img(), want.img()));
}

TEST(FastHoughTransform, DeskewRotationsFollowTheirIntegerForms) {
  for (int w = 1; w < 40; ++w)
    for (int h = 1; h < 40; h += 3)
      for (int i = 0; i < std::max(w, h); ++i) {
        if (i < h) {
          EXPECT_EQ(piximg::FHTDeskewRotation(ARO_315_0, i, w, h), h - 1 - i / 2);
          EXPECT_EQ(piximg::FHTDeskewRotation(ARO_0_45, i, w, h), (h - i) / 2);
        }
        if (i < w) {
          EXPECT_EQ(piximg::FHTDeskewRotation(ARO_45_90, i, w, h), i / 2);
          EXPECT_EQ(piximg::FHTDeskewRotation(ARO_90_135, i, w, h), (w - 1 + i) / 2);
        }
      }
}

}  // namespace

namespace {

TEST(RecursiveFastHoughTransform, MergesOfTwoLinesSaturateWrapAndRoundAsTheirTypes) {
  // Two one-pixel lines a, b: row 0 of the result is op(a, b).
  struct Row {
    int type, op;
    std::uint64_t a, b, want;
  } rows[] = {{TYP_UINT8, COOP_ADD, 200, 100, 255},
              {TYP_UINT32, COOP_ADD, 4294967295u, 1, 0},
              {TYP_INT8, COOP_ADD, 0x9C, 0x9C, 0x80},  // -100 + -100 = -128
              {TYP_UINT8, COOP_AVE, 1, 2, 2},
              {TYP_INT32, COOP_AVE, 0x80000000u, 0x7FFFFFFFu, 0},
              {TYP_INT16, COOP_AVE, 0xFFFD, 0, 0xFFFF},  // (-3, 0) gives -1
              {TYP_UINT16, COOP_MIN, 7, 9, 7},
              {TYP_INT64, COOP_MAX, 0xFFFFFFFFFFFFFFFFull, 1, 1}};
  for (const Row& r : rows) {
    TestImage src(r.type, 1, 2, 1), dst(r.type, 1, 2, 1);
    piximg_test::SetSample(src.img(), 0, 0, 0, r.a);
    piximg_test::SetSample(src.img(), 1, 0, 0, r.b);
    ASSERT_EQ(RecursiveFastHoughTransform(&dst.img(), &src.img(), r.op, true, false, 0.0f), 0);
    EXPECT_EQ(piximg_test::GetSample(dst.img(), 0, 0, 0), r.want) << r.type << " op " << r.op;
  }
}

TEST(RecursiveFastHoughTransform, RefusesBadCallsBeforeWritingOrAllocating) {
  TestImage src(TYP_REAL32, 6, 4, 1), dst(TYP_REAL32, 6, 4, 1), bits(TYP_UINT1, 6, 4, 1);
  std::mt19937 rng(9);
  src.FillRandom(rng);
  dst.FillRandom(rng);
  const auto before = dst.Bytes();
  const std::int64_t live = piximg_testing::LiveAllocations();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(RecursiveFastHoughTransform(&dst.img(), &src.img(), COOP_ADF, true, false, 0.0f), -3);
  EXPECT_EQ(RecursiveFastHoughTransform(&bits.img(), &bits.img(), COOP_ADD, true, false, 0.0f), -3);
  for (float shear : {-0.5f, inf, nan, 1.0e9f})
    EXPECT_EQ(RecursiveFastHoughTransform(&dst.img(), &src.img(), COOP_ADD, true, false, shear), -1) << shear;
  EXPECT_EQ(RecursiveFastHoughTransform(&dst.img(), &src.img(), COOP_ADD, false, false, 0.0f), -1);  // shapes
  EXPECT_EQ(RecursiveFastHoughTransform(nullptr, &src.img(), COOP_ADD, true, false, 0.0f), -1);
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
  EXPECT_TRUE(dst.Bytes() == before);
}

TEST(RecursiveFastHoughTransform, ASourceThatIsTheDestinationIsTransformedInPlace) {
  for (bool vertical : {true, false}) {
    TestImage img(TYP_REAL32, 5, 5, 1), copy(TYP_REAL32, 5, 5, 1), want(TYP_REAL32, 5, 5, 1);
    FillXorShift(img.img(), 11);
    FillXorShift(copy.img(), 11);
    ASSERT_EQ(RecursiveFastHoughTransform(&want.img(), &copy.img(), COOP_ADD, vertical, true, 0.0f), 0);
    ASSERT_EQ(RecursiveFastHoughTransform(&img.img(), &img.img(), COOP_ADD, vertical, true, 0.0f), 0);
    EXPECT_TRUE(piximg_test::SameSamples(img.img(), want.img())) << vertical;
  }
  // A transposing call whose source shares only part of the destination.
  TestImage big(TYP_REAL32, 6, 6, 1);
  PixImg dst{}, src{};
  ASSERT_EQ(piximg::GetRegion(dst, big.img(), 0, 0, 4, 4), 0);
  ASSERT_EQ(piximg::GetRegion(src, big.img(), 1, 1, 4, 4), 0);
  EXPECT_EQ(RecursiveFastHoughTransform(&dst, &src, COOP_ADD, false, true, 0.0f), -1);
}

TEST(TransposedFastHoughTransform, ShapesRefusalsAndTheDeskewTable) {
  // An 8 x 6 image gives a 14 x 25 ARO_315_135 accumulator; with P = 6 the
  // network's map of it is 8 x 6.
  const PixImg image = piximg_test::Prototype(TYP_REAL32, 8, 6, 1);
  Owned acc, map;
  ASSERT_EQ(piximg::CloneFHTPrototype(acc.img(), image, TYP_REAL32, ARO_315_135), 0);
  EXPECT_EQ(acc.img().width, 14);
  EXPECT_EQ(acc.img().height, 25);
  ASSERT_EQ(CloneTransposedFHTPrototype(&map.img(), &acc.img(), ARO_315_135, 6), 0);
  EXPECT_EQ(map.img().width, 8);
  EXPECT_EQ(map.img().height, 6);
  PixImg none{};
  for (int p : {-1, 0, 14, 1 << 30}) EXPECT_EQ(CloneTransposedFHTPrototype(&none, &acc.img(), ARO_315_135, p), -1);
  const PixImg square = piximg_test::Prototype(TYP_REAL32, 5, 5, 1);
  for (auto aro : {ARO_0_45, ARO_45_90, ARO_90_135, ARO_315_0, ARO_CTR_HOR})
    EXPECT_EQ(CloneTransposedFHTPrototype(&none, &square, aro, -1), -1) << aro;

  FillXorShift(acc.img(), 3);
  const std::int64_t live = piximg_testing::LiveAllocations();
  EXPECT_EQ(TransposedFastHoughTransform(&map.img(), &acc.img(), ARO_315_135, HDO_RAW, 7), -1);
  EXPECT_EQ(TransposedFastHoughTransform(&map.img(), &acc.img(), ARO_CTR_VER, HDO_RAW, 6), -3);
  EXPECT_EQ(TransposedFastHoughTransform(&map.img(), &acc.img(), static_cast<AngleRangeOption>(9), HDO_RAW, 6), -4);
  PixImg short_input{};
  ASSERT_EQ(piximg::GetRegion(short_input, acc.img(), 0, 0, 14, 24), 0);  // fewer than 2W - 3 rows
  EXPECT_EQ(TransposedFastHoughTransform(&map.img(), &short_input, ARO_315_135, HDO_RAW, 6), -1);
  EXPECT_EQ(piximg_testing::LiveAllocations(), live);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(piximg_test::GetSample(map.img(), y, x, 0), 0u);

  // HDO_DESKEW on a 5-row strip of ARO_0_45 rotates its rows left by 2, 2, 1, 1, 0.
  TestImage strip(TYP_REAL32, 7, 5, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const float v = static_cast<float>(x);
      std::memcpy(RowPtr(strip.img(), y) + 4 * x, &v, 4);
    }
  std::vector<real32_t> buffer(7);
  ASSERT_EQ(DeskewQuadrantRows(&strip.img(), buffer.data(), ARO_0_45), 0);
  const int shift[] = {2, 2, 1, 1, 0};
  for (int y = 0; y < 5; ++y) {
    float first = 0;
    std::memcpy(&first, RowPtr(strip.img(), y), 4);
    EXPECT_EQ(first, static_cast<float>(shift[y])) << y;
  }
  EXPECT_EQ(DeskewQuadrantRows(&strip.img(), buffer.data(), ARO_315_45), -1);
}

}  // namespace

namespace {

// Every allocation of a call failing in turn: the call answers -2 (or
// succeeds once enough memory is granted) and leaves nothing behind.
template <typename Call>
void CheckAllocationFailures(const char* what, Call call) {
  int refused = 0;
  for (int granted = 0; granted < 12; ++granted) {
    const std::int64_t live = piximg_testing::LiveAllocations();
    piximg_testing::FailAllocationsAfter(granted);
    const int rc = call();
    piximg_testing::FailAllocationsAfter(-1);
    EXPECT_TRUE(rc == 0 || rc == -2) << what << " granted " << granted << ": " << rc;
    EXPECT_EQ(piximg_testing::LiveAllocations(), live) << what << " granted " << granted;
    refused += rc == -2;
  }
  EXPECT_GT(refused, 0) << what;
}

TEST(FastHoughTransform, RefusedMemoryLeavesNothingBehind) {
  TestImage src(TYP_REAL32, 9, 7, 1), u8(TYP_UINT8, 9, 7, 1), big(TYP_REAL32, 16, 31, 1);
  FillXorShift(src.img(), 5);
  FillXorShift(u8.img(), 6);
  FillXorShift(big.img(), 7);
  TestImage acc(TYP_REAL32, 16, 29, 1), acc8(TYP_UINT8, 16, 9, 1), dst(TYP_REAL32, 9, 7, 1), map(TYP_REAL32, 2, 14, 1);
  CheckAllocationFailures("typed", [&] {
    return piximg::FastHoughTransform<real32_t, real32_t, ARO_315_135, COOP_AVE, HDO_DESKEW>(acc.img(), src.img());
  });
  CheckAllocationFailures("typed into its own source", [&] {
    PixImg same{};
    piximg::GetRegion(same, acc.img(), 0, 0, 9, 7);
    return piximg::FastHoughTransform<real32_t, real32_t, ARO_315_135, COOP_ADD, HDO_RAW>(acc.img(), same);
  });
  CheckAllocationFailures("uint8 centred", [&] {
    return piximg::FastHoughTransform<std::uint8_t, std::uint8_t, ARO_CTR_HOR, COOP_AVE, HDO_DESKEW>(acc8.img(), u8.img());
  });
  CheckAllocationFailures("recursive", [&] {
    return RecursiveFastHoughTransform(&dst.img(), &src.img(), COOP_AVE, true, false, 0.5f);
  });
  CheckAllocationFailures("transposed", [&] {
    return TransposedFastHoughTransform(&map.img(), &big.img(), ARO_315_135, HDO_DESKEW, 14);
  });
}

}  // namespace
