// The PixImg record: type lookups, allocation rules, prototypes, views,
// checks, overlap relation and result-code names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "piximg/piximg.h"  // the whole interface: the umbrella must stay self-contained
#include "piximg/testing/test_images.h"

namespace {

using piximg::ImageGuard;

using piximg_test::Prototype;

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(PixTypeLookups, TableAndOutOfRange) {
  EXPECT_EQ(ClassOfPixType(TYP_INT16), 1);
  EXPECT_EQ(ClassOfPixType(TYP_REAL64), 2);
  EXPECT_EQ(LogBitSizeOfPixType(TYP_UINT1), 0);
  EXPECT_EQ(LogBitSizeOfPixType(TYP_REAL16), 4);
  EXPECT_EQ(ByteSizeOfPixType(TYP_UINT1), -1);
  EXPECT_EQ(ByteSizeOfPixType(TYP_INT64), 8);
  for (int bad : {-1, 12}) {
    EXPECT_EQ(ClassOfPixType(bad), -1);
    EXPECT_EQ(LogBitSizeOfPixType(bad), -1);
    EXPECT_EQ(ByteSizeOfPixType(bad), -1);
  }
  for (int t = 0; t < 12; ++t)
    EXPECT_EQ(PixTypeFromClassAndLogBitSize(ClassOfPixType(t), LogBitSizeOfPixType(t)), t);
  EXPECT_EQ(PixTypeFromClassAndLogBitSize(2, 3), -1);
  EXPECT_EQ(PixTypeFromClassAndLogBitSize(0, 1), -1);
  EXPECT_EQ(PixTypeFromClassAndLogBitSize(-1, 3), -1);
  EXPECT_EQ(PixTypeFromClassAndLogBitSize(0, 7), -1);
}

TEST(Allocation, CloneOfTenByThreeRgbHasStride32) {
  const PixImg src = Prototype(TYP_UINT8, 10, 3, 3);
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), src), 0);
  EXPECT_EQ(img->stride, 32);
  EXPECT_EQ(img->is_owner, 1);
  ASSERT_NE(img->allocation, nullptr);
  EXPECT_EQ(img->p_zero_line, img->allocation->data);
  EXPECT_EQ(Addr(img->allocation->data) % 16, 0u);
  EXPECT_GE(Addr(img->allocation->data), Addr(img->allocation) + sizeof(AllocationBlock));
  EXPECT_LT(Addr(img->allocation->data), Addr(img->allocation) + sizeof(AllocationBlock) + 16);
  EXPECT_EQ(img->allocation->stride, 32);
  EXPECT_EQ(img->allocation->rows, 3);
  EXPECT_EQ(piximg::AssureImageIsAllocated(img.get()), 0);
}

TEST(Allocation, AlignmentOneUsesUnpaddedRows) {
  ImageGuard img(Prototype(TYP_UINT8, 5, 2, 1));
  ASSERT_EQ(piximg::AllocImage(img.get(), 1), 0);
  EXPECT_EQ(img->stride, 5);
  EXPECT_EQ(Addr(img->allocation->data), Addr(img->allocation) + sizeof(AllocationBlock));
}

TEST(Allocation, AlignmentBelowSampleSizeUsesSampleSize) {
  ImageGuard img(Prototype(TYP_REAL64, 3, 2, 1));
  ASSERT_EQ(piximg::AllocImage(img.get(), 4), 0);
  EXPECT_EQ(img->stride, 24);
  EXPECT_EQ(Addr(img->allocation->data) % 8, 0u);
}

TEST(Allocation, RefusesBadAlignmentsAndStrides) {
  for (int alignment : {0, 3, 24, -16}) {
    PixImg img = Prototype(TYP_UINT8, 30, 2, 1);
    EXPECT_EQ(piximg::AllocImage(img, alignment), -1) << alignment;
    EXPECT_EQ(img.p_zero_line, nullptr);
  }
  PixImg img = Prototype(TYP_UINT8, 30, 2, 1);
  img.stride = 20;  // shorter than a row
  EXPECT_EQ(piximg::AllocImage(img, 16), -1);
  img.stride = 40;  // not a multiple of 16
  EXPECT_EQ(piximg::AllocImage(img, 16), -1);
}

TEST(Allocation, PresetNegativeStrideGivesBottomUpImage) {
  ImageGuard img(Prototype(TYP_UINT8, 30, 4, 1));
  img->stride = -32;
  ASSERT_EQ(piximg::AllocImage(img.get(), 16), 0);
  EXPECT_EQ(img->stride, -32);
  EXPECT_EQ(img->p_zero_line, img->allocation->data + 3 * 32);
  EXPECT_EQ(piximg::GetLine(img.get(), 3), img->allocation->data);
  EXPECT_EQ(piximg::AssureImageIsAllocated(img.get()), 0);
}

TEST(Allocation, OneBitRowBytesAndZeroSizes) {
  PixImg one_bit = Prototype(TYP_UINT1, 9, 1, 1);
  EXPECT_EQ(RowBytes(one_bit), 2);
  EXPECT_EQ(GetImagePixelBits(one_bit), 1);
  ImageGuard twenty;
  ASSERT_EQ(piximg::ClonePrototype(twenty.get(), Prototype(TYP_UINT1, 20, 2, 1)), 0);
  EXPECT_EQ(twenty->stride, 16);
  for (PixImg p : {Prototype(TYP_UINT8, 0, 5, 1), Prototype(TYP_REAL32, 7, 0, 2)}) {
    ImageGuard a(p), b;
    ASSERT_EQ(piximg::AllocImage(a.get(), 16), 0);
    ASSERT_EQ(piximg::ClonePrototype(b.get(), p), 0);
    EXPECT_EQ(piximg::AssureImageIsAllocated(a.get()), 0);
    EXPECT_EQ(piximg::AssureImageIsAllocated(b.get()), 0);
  }
  ImageGuard zero_width;
  ASSERT_EQ(piximg::ClonePrototype(zero_width.get(), Prototype(TYP_UINT8, 0, 5, 3)), 0);
  EXPECT_EQ(zero_width->stride, 0);
}

TEST(Allocation, RefusesPopulatedDestinationAndKeepsIt) {
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_UINT8, 4, 4, 1)), 0);
  const PixImg before = img.get();
  EXPECT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_UINT8, 8, 8, 1)), -1);
  EXPECT_EQ(piximg::AllocImage(img.get(), 16), -1);
  EXPECT_EQ(std::memcmp(&before, &img.get(), sizeof(PixImg)), 0);
}

TEST(Allocation, RefusesRowsBeyondThirtyTwoBits) {
  PixImg img = Prototype(TYP_REAL64, 1 << 26, 1, 4);
  EXPECT_EQ(piximg::AllocImage(img, 16), -1);
  ImageGuard clone;
  EXPECT_EQ(piximg::ClonePrototype(clone.get(), img), -1);
}

TEST(Allocation, MemoryRefusedLeavesAPrototype) {
  PixImg img = Prototype(TYP_UINT8, 1 << 24, 1 << 20, 1);
  EXPECT_EQ(piximg::AllocImage(img, 16), -2);
  EXPECT_EQ(img.p_zero_line, nullptr);
  EXPECT_EQ(img.is_owner, 0);
  EXPECT_EQ(piximg::AssureImageIsNotAllocated(img), 0);
}

TEST(Prototypes, SameRecordAsDestinationAndSource) {
  PixImg img = Prototype(TYP_UINT8, 4, 4, 1);
  EXPECT_EQ(piximg::ClonePrototype(img, img), 0);
  EXPECT_EQ(img.p_zero_line, nullptr);
}

TEST(Prototypes, FhtShapes) {
  const PixImg src = Prototype(TYP_UINT8, 100, 40, 1);
  struct Case {
    AngleRangeOption aro;
    int height;
  } cases[] = {{ARO_315_45, 79}, {ARO_45_135, 199}, {ARO_315_135, 277}, {ARO_CTR_HOR, 100},
               {ARO_0_45, 40}, {static_cast<AngleRangeOption>(42), 0}};
  for (const Case& c : cases) {
    PixImg dst{};
    ASSERT_EQ(piximg::CloneFHTPrototype(dst, src, TYP_INT32, c.aro, AO_EMPTY), 0);
    EXPECT_EQ(dst.width, 140);
    EXPECT_EQ(dst.height, c.height) << c.aro;
    EXPECT_EQ(dst.scalar_type, TYP_INT32);
  }
  PixImg dst{};
  EXPECT_EQ(piximg::CloneFHTPrototype(dst, Prototype(TYP_UINT8, 10, 0, 1), TYP_INT32, ARO_315_45), -1);
  EXPECT_EQ(piximg::CloneFHTPrototype(dst, src, TYP_NONE, ARO_315_45), -1);
}

TEST(Prototypes, FhtShapesOfOnePixelAndTheUncheckedForm) {
  const PixImg pixel = Prototype(TYP_UINT8, 1, 1, 3);
  for (int aro = ARO_0_45; aro <= ARO_CTR_VER; ++aro) {
    ImageGuard checked, raw;
    ASSERT_EQ(piximg::CloneFHTPrototype(checked.get(), pixel, TYP_REAL32, static_cast<AngleRangeOption>(aro)), 0);
    ASSERT_EQ(piximg_raw::CloneFHTPrototypeRaw(raw.get(), pixel, TYP_REAL32, static_cast<AngleRangeOption>(aro),
                                               AO_PREALLOCATED),
              0);
    for (const PixImg* img : {&checked.get(), &raw.get()}) {
      EXPECT_EQ(img->width, 2);
      EXPECT_EQ(img->height, 1);
      EXPECT_EQ(img->channels, 3);
      EXPECT_NE(img->p_zero_line, nullptr);
    }
  }
}

TEST(Prototypes, OtherClones) {
  const PixImg src = Prototype(TYP_UINT8, 10, 5, 3);
  {
    ImageGuard dst;
    ASSERT_EQ(piximg::CloneRetypifiedPrototype(dst.get(), src, TYP_REAL32), 0);
    EXPECT_EQ(dst->scalar_type, TYP_REAL32);
    EXPECT_EQ(dst->stride, 128);
    PixImg refused{};
    EXPECT_EQ(piximg::CloneRetypifiedPrototype(refused, src, -1), -1);
  }
  {
    ImageGuard dst;
    ASSERT_EQ(piximg::CloneDimensionedPrototype(dst.get(), src, 1), 0);
    EXPECT_EQ(dst->channels, 1);
    PixImg refused{};
    EXPECT_EQ(piximg::CloneDimensionedPrototype(refused, src, 0), -1);
  }
  {
    ImageGuard dst;
    ASSERT_EQ(piximg::CloneTransposedPrototype(dst.get(), src), 0);
    EXPECT_EQ(dst->width, 5);
    EXPECT_EQ(dst->height, 10);
  }
  {
    PixImg dst{};
    EXPECT_EQ(piximg::CloneResizedPrototype(dst, src, 0, 4), -1);
    EXPECT_EQ(piximg::CloneResizedPrototype(dst, src, 0, 4, AO_EMPTY), 0);
    EXPECT_EQ(dst.width, 0);
    EXPECT_EQ(dst.height, 4);
  }
  {
    PixImg dst{};
    EXPECT_EQ(piximg::SetupPrototype(dst, 0, 4, 1, TYP_UINT8, AO_EMPTY), -1);
    EXPECT_EQ(piximg::SetupPrototype(dst, 4, 4, 1, TYP_UINT8, AO_EMPTY), 0);
    EXPECT_EQ(dst.p_zero_line, nullptr);
    ImageGuard allocated;
    ASSERT_EQ(piximg::SetupPrototype(allocated.get(), 10, 5, 3, TYP_UINT8), 0);
    EXPECT_EQ(allocated->stride, 32);
  }
}

TEST(FreeImage, ViewsOwnersAndBrokenRecords) {
  ImageGuard owner;
  ASSERT_EQ(piximg::ClonePrototype(owner.get(), Prototype(TYP_UINT8, 8, 8, 1)), 0);
  PixImg view{};
  ASSERT_EQ(piximg::GetRegion(view, owner.get(), 2, 2, 3, 3), 0);
  const PixImg view_before = view;
  EXPECT_EQ(piximg::FreeImage(view), 0);
  EXPECT_EQ(std::memcmp(&view, &view_before, sizeof(PixImg)), 0);

  PixImg twice{};
  ASSERT_EQ(piximg::ClonePrototype(twice, Prototype(TYP_UINT8, 8, 8, 1)), 0);
  EXPECT_EQ(piximg::FreeImage(twice), 0);
  EXPECT_EQ(piximg::FreeImage(twice), 0);
  EXPECT_EQ(twice.width, 8);
  EXPECT_EQ(twice.stride, 16);
  EXPECT_EQ(twice.p_zero_line, nullptr);

  PixImg broken = Prototype(TYP_UINT8, 8, 8, 1);
  broken.is_owner = 1;
  EXPECT_EQ(piximg::FreeImage(broken), -1);
}

TEST(Checks, AllocatedStates) {
  PixImg zero{};
  EXPECT_EQ(piximg::AssureImageIsAllocated<CT_INFO>(zero), 1);
  EXPECT_EQ(piximg::AssureImageIsAllocated<CT_CONTRACT>(zero), -1);
  PixImg half = zero;
  half.is_owner = 1;
  EXPECT_EQ(piximg::AssureImageIsAllocated<CT_INFO>(half), -1);
  EXPECT_EQ(piximg::AssureImageIsNotAllocated(half), -1);

  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_UINT8, 8, 4, 1)), 0);
  EXPECT_EQ(piximg::AssureImageIsAllocated<CT_INFO>(img.get()), 0);
  PixImg too_long = img.get();
  too_long.height = 5;  // more rows than the block holds
  EXPECT_EQ(piximg::AssureImageIsAllocated(too_long), -1);
  PixImg wide = img.get();
  wide.width = 17;  // row longer than the stride
  EXPECT_EQ(piximg::AssureImageIsAllocated(wide), -1);
  PixImg unknown = img.get();
  unknown.scalar_type = 12;
  EXPECT_EQ(piximg::AssureImageIsAllocated(unknown), -1);
}

TEST(Checks, Solidity) {
  std::uint8_t buffer[64] = {};
  PixImg solid{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(solid, buffer, 4, 4, 2, 0), 0);
  EXPECT_EQ(piximg::AssureImageIsSolid(solid), 0);
  PixImg gaps{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(gaps, buffer, 4, 4, 2, 9), 0);
  EXPECT_EQ(piximg::AssureImageIsSolid(gaps), -1);
  PixImg upwards{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(upwards, buffer + 24, 4, 4, 2, -8), 0);
  EXPECT_EQ(piximg::AssureImageIsSolid(upwards), -1);
  PixImg row{};
  ASSERT_EQ(piximg::UnrollSolidImage(row, solid), 0);
  EXPECT_EQ(row.width, 16);
  EXPECT_EQ(row.height, 1);
  EXPECT_EQ(row.channels, 2);
  PixImg refused{};
  EXPECT_EQ(piximg::UnrollSolidImage(refused, gaps), -1);
}

TEST(LineAccess, RowsInsideOnly) {
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_REAL32, 3, 4, 1)), 0);
  EXPECT_EQ(piximg::GetLine(img.get(), 0), img->p_zero_line);
  EXPECT_EQ(piximg::GetLine<real32_t>(img.get(), 2),
            reinterpret_cast<real32_t*>(img->p_zero_line + 2 * img->stride));
  EXPECT_EQ(piximg::GetLine(img.get(), 4), nullptr);
  EXPECT_EQ(piximg::GetLine(img.get(), -1), nullptr);
  EXPECT_EQ(piximg::GetLine(Prototype(TYP_UINT8, 3, 4, 1), 0), nullptr);
}

TEST(Views, Wrappers) {
  std::uint32_t values[7] = {};
  PixImg row{}, column{}, empty{}, refused{};
  EXPECT_EQ(piximg::WrapScalarVector(empty, values, 0, DO_HORIZONTAL), 0);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.stride, 0);
  ASSERT_EQ(piximg::WrapScalarVector(column, values, 7, DO_VERTICAL), 0);
  EXPECT_EQ(column.width, 1);
  EXPECT_EQ(column.height, 7);
  EXPECT_EQ(column.stride, 4);
  ASSERT_EQ(piximg::WrapScalarVector(row, values, 7, DO_HORIZONTAL), 0);
  EXPECT_EQ(row.stride, 28);
  EXPECT_EQ(piximg::WrapScalarVector(refused, values, 7, DO_BOTH), -1);
  EXPECT_EQ(piximg::WrapScalarVector(refused, values, -1, DO_HORIZONTAL), -1);
  EXPECT_EQ(piximg::WrapScalarVector<std::uint32_t>(refused, nullptr, 1, DO_HORIZONTAL), -1);

  std::uint8_t pixel[3] = {1, 2, 3};
  PixImg p{};
  ASSERT_EQ(piximg::WrapPixel(p, pixel, 3), 0);
  EXPECT_EQ(p.stride, 3);
  EXPECT_EQ(piximg::WrapPixel(refused, pixel, 0), -1);
  real32_t value = 1.5f;
  PixImg s{};
  ASSERT_EQ(piximg::WrapScalar(s, &value), 0);
  EXPECT_EQ(s.scalar_type, TYP_REAL32);
  EXPECT_EQ(s.stride, 4);

  std::uint8_t buffer[60] = {};
  PixImg wrapped{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(wrapped, buffer + 45, 5, 4, 3, -15), 0);
  EXPECT_EQ(wrapped.p_zero_line, buffer + 45);
  EXPECT_EQ(wrapped.scalar_type, TYP_UINT8);
  EXPECT_EQ(wrapped.is_owner, 0);
  PixImg narrow{};
  EXPECT_EQ(piximg::WrapAlignedBuffer(narrow, buffer, 5, 4, 3, 14), -1);
  EXPECT_EQ(piximg::WrapAlignedBuffer(narrow, nullptr, 5, 4, 3, 0), -1);
  PixImg zero_stride{};
  ASSERT_EQ(piximg::WrapAlignedBuffer(zero_stride, buffer, 5, 4, 3, 0), 0);
  EXPECT_EQ(zero_stride.stride, 15);

  real32_t floats[12] = {};
  PixImg solid{};
  ASSERT_EQ(piximg::WrapSolidBuffer(solid, floats, 2, 2, 3), 0);
  EXPECT_EQ(solid.stride, 24);
  // A populated destination is never overwritten by a wrapper.
  EXPECT_EQ(piximg::WrapSolidBuffer(solid, floats, 2, 2, 3), -1);
}

TEST(Views, Unfold) {
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_REAL32, 5, 3, 3)), 0);
  PixImg unfolded{};
  ASSERT_EQ(piximg::UnfoldChannels(unfolded, img.get()), 0);
  EXPECT_EQ(unfolded.width, 15);
  EXPECT_EQ(unfolded.channels, 1);
  EXPECT_EQ(unfolded.stride, img->stride);
  EXPECT_EQ(unfolded.allocation, nullptr);
  PixImg refused{};
  EXPECT_EQ(piximg::UnfoldChannels(refused, Prototype(TYP_REAL32, 5, 3, 3)), -1);
}

TEST(Views, RegionsStayInsideTheirBlock) {
  ImageGuard outer;
  ASSERT_EQ(piximg::ClonePrototype(outer.get(), Prototype(TYP_UINT8, 16, 10, 1)), 0);
  PixImg inner{};
  ASSERT_EQ(piximg::GetRegion(inner, outer.get(), 4, 2, 4, 4), 0);
  EXPECT_EQ(inner.p_zero_line, outer->p_zero_line + 2 * 16 + 4);
  EXPECT_EQ(inner.allocation, outer->allocation);
  EXPECT_EQ(inner.is_owner, 0);
  // A region of a region may grow back up to the outer block, not beyond.
  PixImg grown{};
  EXPECT_EQ(piximg::GetRegion(grown, inner, -4, -2, 16, 10), 0);
  PixImg beyond{};
  EXPECT_EQ(piximg::GetRegion(beyond, inner, -4, -2, 17, 10), -1);
  EXPECT_EQ(piximg::GetRegion(beyond, inner, -5, -2, 4, 4), -1);
  EXPECT_EQ(piximg::GetRegion(beyond, inner, 0, 0, 4, 9), -1);
  EXPECT_EQ(piximg::GetRegion(beyond, inner, 0, 0, 0, 3), -1);
  EXPECT_EQ(piximg::GetRegion(beyond, inner, 0, 0, 3, 0), -1);
  EXPECT_EQ(beyond.p_zero_line, nullptr);

  // Bottom-up regions, and the same cut twice gives the first orientation back.
  PixImg flipped{};
  ASSERT_EQ(piximg::GetRegion(flipped, outer.get(), 4, 2, 4, 4, true), 0);
  EXPECT_EQ(flipped.stride, -16);
  EXPECT_EQ(flipped.p_zero_line, outer->p_zero_line + 5 * 16 + 4);
  EXPECT_EQ(piximg::AssureImageIsAllocated(flipped), 0);
  PixImg back{};
  ASSERT_EQ(piximg::GetRegion(back, flipped, 0, 0, 4, 4, true), 0);
  EXPECT_EQ(back.p_zero_line, inner.p_zero_line);
  EXPECT_EQ(back.stride, 16);
  // Rows of a bottom-up view are bounded by the block too.
  // (flipped row 0 is outer row 5, so rows -4..3 are outer rows 9..2.)
  PixImg up{};
  EXPECT_EQ(piximg::GetRegion(up, flipped, 0, -5, 4, 8), -1);
  EXPECT_EQ(piximg::GetRegion(up, flipped, 0, -1, 4, 8), -1);
  EXPECT_EQ(piximg::GetRegion(up, flipped, 0, -4, 4, 8), 0);
  EXPECT_EQ(up.p_zero_line, outer->p_zero_line + 9 * 16 + 4);
}

TEST(Views, OneBitRegionsCutAtBytes) {
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_UINT1, 64, 4, 1)), 0);
  PixImg view{};
  EXPECT_EQ(piximg::GetRegion(view, img.get(), 3, 0, 8, 2), -1);
  EXPECT_EQ(piximg::GetRegion(view, img.get(), 8, 0, 8, 2), 0);
}

TEST(Formats, Comparisons) {
  const PixImg a = Prototype(TYP_UINT8, 4, 3, 1);
  PixImg b = a;
  EXPECT_EQ(piximg::CompareImageFormats(a, b), 0);
  b.channels = 2;
  EXPECT_EQ(piximg::CompareImageFormats(a, b), -1);
  EXPECT_EQ(piximg::Compare2DSizes(a, b), 0);
  EXPECT_EQ(piximg::ComparePixels(a, b), -1);
  EXPECT_EQ(GetImagePixelBits(Prototype(TYP_REAL64, 1, 1, 3)), 192);
  EXPECT_EQ(GetImagePixelBits(Prototype(-1, 1, 1, 3)), -1);
  EXPECT_EQ(GetMinImageLineSize(Prototype(TYP_UINT1, 9, 1, 1)), 2);
  EXPECT_FALSE(IsImageNonEmpty(Prototype(TYP_UINT8, 0, 3, 1)));
  EXPECT_TRUE(IsImageNonEmpty(Prototype(TYP_UINT8, 1, 3, 1)));
}

TEST(Overlap, Relations) {
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_UINT8, 32, 8, 1)), 0);
  PixImg left{}, right{}, shifted{}, other_left{}, narrow_stride{};
  ASSERT_EQ(piximg::GetRegion(left, img.get(), 0, 0, 16, 8), 0);
  ASSERT_EQ(piximg::GetRegion(right, img.get(), 16, 0, 16, 8), 0);
  ASSERT_EQ(piximg::GetRegion(shifted, img.get(), 1, 0, 16, 8), 0);
  ASSERT_EQ(piximg::GetRegion(other_left, img.get(), 0, 0, 16, 8), 0);
  EXPECT_EQ(CheckImageOverlap(img.get(), img.get()), 0);
  EXPECT_EQ(CheckImageOverlap(left, other_left), 0);
  EXPECT_EQ(CheckImageOverlap(left, right), 1);
  EXPECT_EQ(CheckImageOverlap(right, left), 1);
  EXPECT_EQ(CheckImageOverlap(left, shifted), -1);
  ASSERT_EQ(piximg::WrapAlignedBuffer(narrow_stride, img->p_zero_line, 16, 8, 1, 16), 0);
  EXPECT_EQ(CheckImageOverlap(img.get(), narrow_stride), -1);
  PixImg upside{};
  ASSERT_EQ(piximg::GetRegion(upside, img.get(), 0, 0, 32, 8, true), 0);
  EXPECT_EQ(CheckImageOverlap(img.get(), upside), -1);
  ImageGuard elsewhere;
  ASSERT_EQ(piximg::ClonePrototype(elsewhere.get(), img.get()), 0);
  EXPECT_EQ(CheckImageOverlap(img.get(), elsewhere.get()), 1);
}

TEST(Unalias, DisjointSameAndPartial) {
  ImageGuard img;
  ASSERT_EQ(piximg::ClonePrototype(img.get(), Prototype(TYP_INT16, 8, 4, 1)), 0);
  for (int i = 0; i < 32; ++i) reinterpret_cast<std::int16_t*>(img->p_zero_line)[i] = 0;
  ImageGuard other;
  ASSERT_EQ(piximg::ClonePrototype(other.get(), img.get()), 0);

  ImageGuard direct;
  ASSERT_EQ(UnaliasSourceImage16(direct.get(), img.get(), other.get()), 0);
  EXPECT_EQ(direct->p_zero_line, img->p_zero_line);
  EXPECT_EQ(direct->is_owner, 0);

  piximg_test::TestImage src(TYP_INT16, 8, 4, 1);
  std::mt19937 rng(1);
  src.FillRandom(rng);
  ImageGuard copy;
  ASSERT_EQ(UnaliasSourceImage16(copy.get(), src.img(), src.img()), 0);
  EXPECT_NE(copy->p_zero_line, src.img().p_zero_line);
  EXPECT_EQ(copy->is_owner, 1);
  EXPECT_TRUE(piximg_test::SameSamples(copy.get(), src.img()));

  PixImg shifted{};
  ASSERT_EQ(piximg::GetRegion(shifted, img.get(), 1, 0, 4, 4), 0);
  PixImg base{};
  ASSERT_EQ(piximg::GetRegion(base, img.get(), 0, 0, 4, 4), 0);
  ImageGuard refused;
  EXPECT_EQ(UnaliasSourceImage16(refused.get(), base, shifted), -1);
}

TEST(ResultCodes, Names) {
  EXPECT_EQ(piximg::ErrorCodeToString(-1), "CONTRACT_VIOLATION");
  EXPECT_EQ(piximg::ErrorCodeToString(-8), "NOT_IMPLEMENTED");
  EXPECT_EQ(piximg::ErrorCodeToString(0), "UKNOWN_ERROR_CODE");
  EXPECT_EQ(CoreResultToString(0), "NO_ERRORS");
  EXPECT_EQ(CoreResultToString(-6), "NOT_SUPPORTED");
  EXPECT_EQ(MinResultToString(-8), "NO_SENSE");
  for (int code : {-9, 1}) {
    EXPECT_EQ(piximg::ErrorCodeToString(code), "UKNOWN_ERROR_CODE");
    EXPECT_EQ(CoreResultToString(code), "UKNOWN_ERROR_CODE");
  }
}

int FailingCall(int code) { return code; }

TEST(ResultCodes, GuardedCallText) {
  try {
    PIXIMG_CALL(FailingCall(-2));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::MatchesRegex(
                              R"(Call of \[FailingCall\(-2\)\] from \[.*TestBody.*:[0-9]+\] failed with error MEMORY_ERROR)"));
  }
  EXPECT_THROW(CORE_CALL(FailingCall(-1)), std::runtime_error);
  EXPECT_NO_THROW(CORE_CALL(FailingCall(0)));
}

}  // namespace
