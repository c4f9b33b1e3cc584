// The Fast Hough Transform against the NumPy model of make_fht_fixtures.py
// (every typed instance, FHT2 levels), exact invariants of the sums, and the
// refusals of the checked entries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "piximg/copy.h"
#include "piximg/cpu_features.h"
#include "piximg/fht.h"
#include "piximg/fht/internal/fht2_kernel.h"
#include "piximg/fht/internal/fht_quadrants.h"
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
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < img.width * img.channels; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      std::uint8_t* row = RowPtr(img, y);
      if (img.scalar_type == TYP_UINT8) {
        row[i] = static_cast<std::uint8_t>(x);
      } else if (img.scalar_type == TYP_UINT32) {
        std::memcpy(row + 4 * i, &x, 4);
      } else {
        const float v = (1.0f / 16384) * static_cast<float>(x >> 8) - 512.0f;
        std::memcpy(row + 4 * i, &v, 4);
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
  piximg_test::CaseFile file("fht_cases.bin", "FHT1");
  ASSERT_TRUE(file.ok());
  int checked = 0;
  for (int n = 0; n < file.count(); ++n) {
    if (file.Int() != 0) {  // FHT2 cases: read past them
      const int w = file.Int(), h = file.Int(), ch = file.Int();
      file.Int(), file.Int(), file.Int();
      const int lf = file.Int(), lt = file.Int();
      file.Int();
      file.Bytes(static_cast<std::size_t>(w) * h * ch * 2 * (lt - lf + 1));
      continue;
    }
    const int tdst = file.Int(), tsrc = file.Int(), aro = file.Int(), coop = file.Int(), hdo = file.Int();
    const int w = file.Int(), h = file.Int(), ch = file.Int(), seed = file.Int(), stored = file.Int();
    const Instance* inst = Find(tdst, tsrc, aro, coop, hdo);
    ASSERT_NE(inst, nullptr) << tdst << " " << tsrc << " " << aro << " " << coop << " " << hdo;
    const std::size_t bytes = static_cast<std::size_t>(w + h) * static_cast<std::size_t>(piximg::FHTAccumulatorHeight(w, h, static_cast<AngleRangeOption>(aro))) * ch * ByteSizeOfPixType(tdst);
    std::vector<std::uint8_t> want;
    std::uint64_t want_hash = 0;
    if (stored) want = file.Bytes(bytes);
    else std::memcpy(&want_hash, file.Bytes(8).data(), 8);
    for (Layout src_layout : {Layout::kTight, Layout::kBottomUp}) {
      TestImage src(tsrc, w, h, ch, src_layout);
      FillXorShift(src.img(), static_cast<std::uint32_t>(seed));
      for (bool no_avx2 : {false, true}) {
        piximg_testing::ForceNoAvx2(no_avx2);
        bool canaries = false;
        const Layout dst_layout = src_layout == Layout::kTight ? Layout::kPadded : Layout::kBottomUp;
        const std::vector<std::uint8_t> got = RunInstance(*inst, src.img(), dst_layout, &canaries);
        piximg_testing::ForceNoAvx2(false);
        SCOPED_TRACE(::testing::Message() << "case " << n << " aro " << aro << " hdo " << hdo << " types " << tdst
                                          << "<-" << tsrc << " coop " << coop << " " << w << "x" << h << "x" << ch
                                          << " avx2 off " << no_avx2);
        EXPECT_TRUE(canaries);
        if (stored) EXPECT_TRUE(got == want);
        else EXPECT_EQ(Fnv1a(got), want_hash);
      }
    }
    ++checked;
  }
  EXPECT_TRUE(file.done());
  EXPECT_GT(checked, 150);
}

TEST(FHT2, EqualsTheNumPyModelForCompleteAndPartialLevels) {
  piximg_test::CaseFile file("fht_cases.bin", "FHT1");
  ASSERT_TRUE(file.ok());
  int checked = 0;
  for (int n = 0; n < file.count(); ++n) {
    if (file.Int() == 0) {
      const int tdst = file.Int();
      file.Int();
      const int aro = file.Int();
      file.Int(), file.Int();
      const int w = file.Int(), h = file.Int(), ch = file.Int();
      file.Int();
      const int stored = file.Int();
      file.Bytes(stored ? static_cast<std::size_t>(w + h) * piximg::FHTAccumulatorHeight(w, h, static_cast<AngleRangeOption>(aro)) * ch * ByteSizeOfPixType(tdst) : 8);
      continue;
    }
    const int w = file.Int(), h = file.Int(), ch = file.Int(), seed = file.Int();
    const bool vertical = file.Int() != 0, clockwise = file.Int() != 0;
    const int lf = file.Int(), lt = file.Int(), shear2 = file.Int();
    TestImage src(TYP_UINT8, w, h, ch, Layout::kBottomUp);
    FillXorShift(src.img(), static_cast<std::uint32_t>(seed));
    const int dw = vertical ? w : h, dh = vertical ? h : w;
    std::vector<std::unique_ptr<TestImage>> dsts;
    std::vector<PixImg*> p_dst;
    for (int k = lf; k <= lt; ++k) {
      dsts.push_back(std::make_unique<TestImage>(TYP_UINT16, dw, dh, ch, Layout::kPadded));
      p_dst.push_back(&dsts.back()->img());
    }
    SCOPED_TRACE(::testing::Message() << "case " << n << " " << w << "x" << h << " levels " << lf << ".." << lt);
    ASSERT_EQ((piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p_dst.data(), src.img(), lf, lt, vertical,
                                                                  clockwise, 0.5f * shear2)),
              0);
    for (std::size_t k = 0; k < dsts.size(); ++k) {
      EXPECT_TRUE(piximg_test::GetPacked(dsts[k]->img()) == file.Bytes(static_cast<std::size_t>(dw) * dh * ch * 2))
          << "level " << lf + k;
      EXPECT_TRUE(dsts[k]->CanariesIntact());
    }
    ++checked;
  }
  EXPECT_EQ(checked, 11);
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
