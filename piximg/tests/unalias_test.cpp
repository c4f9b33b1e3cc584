// Source unaliasing for every sample width: a view for disjoint memory (also
// rows interleaved in one allocation), a private aligned copy for the very
// same image, a refusal for a partial overlap, and a refused copy that leaves
// the temporary empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "piximg/internal/allocation_probe.h"
#include "piximg/record.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg::ImageGuard;
using piximg_test::Layout;
using piximg_test::SameSamples;
using piximg_test::TestImage;

using Unaliaser = int (*)(PixImg&, const PixImg&, const PixImg&);

bool IsEmpty(const PixImg& img) {
  const PixImg zero{};
  return std::memcmp(&img, &zero, sizeof(PixImg)) == 0;
}

TEST(UnaliasSourceImage, EverySampleWidth) {
  std::mt19937 rng(71);
  const struct {
    int type;
    Unaliaser unalias;
  } widths[] = {{TYP_UINT8, UnaliasSourceImage8},
                {TYP_INT16, UnaliasSourceImage16},
                {TYP_REAL32, UnaliasSourceImage32},
                {TYP_REAL64, UnaliasSourceImage64}};
  for (const auto& w : widths) {
    SCOPED_TRACE(w.type);
    TestImage img(w.type, 9, 6, 3, Layout::kBottomUp), other(w.type, 9, 6, 3);
    img.FillRandom(rng);

    // The same image: an owned copy with rows aligned to 16 bytes.
    ImageGuard copy;
    ASSERT_EQ(w.unalias(copy.get(), img.img(), img.img()), 0);
    EXPECT_EQ(copy->is_owner, 1);
    EXPECT_NE(copy->p_zero_line, img.img().p_zero_line);
    EXPECT_EQ(copy->stride % 16, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy->p_zero_line) % 16, 0u);
    EXPECT_TRUE(SameSamples(copy.get(), img.img()));

    // Separate memory: a view, nothing copied.
    ImageGuard view;
    ASSERT_EQ(w.unalias(view.get(), img.img(), other.img()), 0);
    EXPECT_EQ(view->is_owner, 0);
    EXPECT_EQ(view->p_zero_line, img.img().p_zero_line);
    EXPECT_EQ(view->stride, img.img().stride);

    // One row further down with the same stride: a partial overlap.
    PixImg up = img.img(), down = img.img();
    up.height = down.height = 5;
    down.p_zero_line = RowPtr(img.img(), 1);
    ImageGuard refused;
    EXPECT_EQ(w.unalias(refused.get(), up, down), -1);
    EXPECT_TRUE(IsEmpty(refused.get()));

    // Rows of two images interleaved in one buffer without touching: a view.
    PixImg even = img.img(), odd = img.img();
    even.height = odd.height = 3;
    even.stride = odd.stride = 2 * img.img().stride;
    odd.p_zero_line = RowPtr(img.img(), 1);
    ImageGuard interleaved;
    ASSERT_EQ(w.unalias(interleaved.get(), even, odd), 0);
    EXPECT_EQ(interleaved->is_owner, 0);
    EXPECT_EQ(interleaved->p_zero_line, even.p_zero_line);

    // The copy refused by the allocator: -2, the temporary left empty.
    const auto live = piximg_testing::LiveAllocations();
    ImageGuard starved;
    piximg_testing::FailAllocationsAfter(0);
    EXPECT_EQ(w.unalias(starved.get(), img.img(), img.img()), -2);
    piximg_testing::FailAllocationsAfter(-1);
    EXPECT_TRUE(IsEmpty(starved.get()));
    EXPECT_EQ(piximg_testing::LiveAllocations(), live);
  }
}

}  // namespace
