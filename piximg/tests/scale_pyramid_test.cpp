// Scale pyramids: level sizes and scales, the two-block layout the pyramid
// builder relies on, refusals, validation, release and coordinate mapping.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "piximg/record.h"
#include "piximg/scale_pyramid.h"
#include "piximg/testing/test_images.h"

namespace {

using piximg_test::Prototype;

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Frees the pyramid at the end of a test whatever happened.
struct PyramidGuard {
  ScalePyramid p{};
  ~PyramidGuard() { piximg::FreeScalePyramid(p); }
};

const float kHalf[] = {0.5f};

// The example pyramid: 100 x 60 RGB, four levels, factor 0.5.
void MakeExample(ScalePyramid& p, int alignment = 16) {
  ASSERT_EQ(piximg::NewScalePyramid(p, kHalf, kHalf, Prototype(TYP_UINT8, 100, 60, 3), 4, 1,
                                    alignment),
            0);
}

// Checks the layout from its definition: carved bookkeeping block, levels
// back to back in one pixel block, each header describing its own level.
void ExpectLayout(const ScalePyramid& p, int alignment) {
  ASSERT_GT(p.depth, 0);
  EXPECT_EQ(Addr(p.p_scale_y), Addr(p.p_scale_x) + sizeof(float) * p.depth);
  EXPECT_EQ(Addr(p.p_layers), Addr(p.p_scale_y) + sizeof(float) * p.depth);
  const auto* headers = reinterpret_cast<const AllocationBlock*>(p.p_layers + p.depth);
  EXPECT_EQ(Addr(p.p_layers[0].p_zero_line) % alignment, 0u);
  for (int k = 0; k < p.depth; ++k) {
    SCOPED_TRACE(k);
    const PixImg& level = p.p_layers[k];
    const int row_bytes = RowBytes(level);
    EXPECT_EQ(level.stride % alignment, 0);
    EXPECT_GE(level.stride, row_bytes);
    EXPECT_LT(level.stride, row_bytes + alignment);
    EXPECT_EQ(level.is_owner, 0);
    EXPECT_EQ(level.allocation, &headers[k]);
    EXPECT_EQ(headers[k].data, level.p_zero_line);
    EXPECT_EQ(headers[k].stride, level.stride);
    EXPECT_EQ(headers[k].rows, level.height);
    EXPECT_EQ(piximg::AssureImageIsAllocated(level), 0);
    if (k > 0) {
      const PixImg& prev = p.p_layers[k - 1];
      EXPECT_EQ(level.p_zero_line,
                prev.p_zero_line + static_cast<std::int64_t>(prev.stride) * prev.height);
    }
  }
}

TEST(ScalePyramid, HalvingLevelsRoundHalfUp) {
  PyramidGuard g;
  MakeExample(g.p);
  ASSERT_EQ(g.p.depth, 4);
  const int sizes[4][2] = {{100, 60}, {50, 30}, {25, 15}, {13, 8}};  // 12.5 -> 13, 7.5 -> 8
  const float scales[4] = {1.0f, 0.5f, 0.25f, 0.125f};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(g.p.p_layers[k].width, sizes[k][0]);
    EXPECT_EQ(g.p.p_layers[k].height, sizes[k][1]);
    EXPECT_EQ(g.p.p_layers[k].channels, 3);
    EXPECT_EQ(g.p.p_layers[k].scalar_type, TYP_UINT8);
    EXPECT_EQ(g.p.p_scale_x[k], scales[k]);
    EXPECT_EQ(g.p.p_scale_y[k], scales[k]);
  }
  ExpectLayout(g.p, 16);
  EXPECT_EQ(piximg::ValidateScalePyramid(g.p), 0);
}

TEST(ScalePyramid, DepthOneReadsNoFactor) {
  const float nan[] = {std::numeric_limits<float>::quiet_NaN()};
  PyramidGuard g;
  ASSERT_EQ(piximg::NewScalePyramid(g.p, nan, nan, Prototype(TYP_REAL32, 7, 5, 1), 1, 1), 0);
  ASSERT_EQ(g.p.depth, 1);
  EXPECT_EQ(g.p.p_scale_x[0], 1.0f);
  EXPECT_EQ(g.p.p_scale_y[0], 1.0f);
  EXPECT_EQ(g.p.p_layers[0].width, 7);
  EXPECT_EQ(g.p.p_layers[0].height, 5);
  ExpectLayout(g.p, 16);
}

TEST(ScalePyramid, PeriodTwoAlternatesFactors) {
  const float f[] = {0.8f, 0.5f};
  PyramidGuard g;
  ASSERT_EQ(piximg::NewScalePyramid(g.p, f, f, Prototype(TYP_UINT8, 200, 100, 1), 5, 2), 0);
  const float expected[] = {1.0f, 0.8f, 0.4f, 0.32f, 0.16f};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(g.p.p_scale_x[k], expected[k]) << k;
    EXPECT_FLOAT_EQ(g.p.p_scale_y[k], expected[k]) << k;
  }
  EXPECT_EQ(g.p.p_layers[3].width, 64);
  EXPECT_EQ(g.p.p_layers[4].height, 16);
}

TEST(ScalePyramid, AlignmentOneGivesUnpaddedRows) {
  PyramidGuard g;
  MakeExample(g.p, 1);
  EXPECT_EQ(g.p.p_layers[0].stride, 300);
  EXPECT_EQ(g.p.p_layers[3].stride, 39);
  ExpectLayout(g.p, 1);
  EXPECT_EQ(piximg::ValidateScalePyramid(g.p), 0);
}

TEST(ScalePyramid, OneDirectionShrinkingIsEnough) {
  const float one[] = {1.0f};
  PyramidGuard g;
  ASSERT_EQ(piximg::NewScalePyramid(g.p, one, kHalf, Prototype(TYP_UINT8, 40, 40, 1), 3, 1), 0);
  EXPECT_EQ(g.p.p_layers[2].width, 40);
  EXPECT_EQ(g.p.p_layers[2].height, 10);
}

TEST(ScalePyramid, RefusedRequestsLeaveTheRecord) {
  const float one[] = {1.0f}, zero[] = {0.0f}, big[] = {1.5f}, neg[] = {-0.5f};
  const float nan[] = {std::numeric_limits<float>::quiet_NaN()};
  const PixImg rgb = Prototype(TYP_UINT8, 100, 60, 3);
  struct Case {
    const char* what;
    const float* fx;
    const float* fy;
    PixImg proto;
    int depth, period, alignment, expected;
  } cases[] = {
      {"no shrink in either direction", one, one, rgb, 3, 1, 16, -1},
      {"factor 0", zero, kHalf, rgb, 3, 1, 16, -1},
      {"factor 1.5", big, kHalf, rgb, 3, 1, 16, -1},
      {"negative factor", kHalf, neg, rgb, 3, 1, 16, -1},
      {"NaN factor", nan, kHalf, rgb, 3, 1, 16, -1},
      {"alignment 3", kHalf, kHalf, rgb, 3, 1, 3, -1},
      {"alignment 0", kHalf, kHalf, rgb, 3, 1, 0, -1},
      {"alignment -16", kHalf, kHalf, rgb, 3, 1, -16, -1},
      {"depth 0", kHalf, kHalf, rgb, 0, 1, 16, -1},
      {"period 0", kHalf, kHalf, rgb, 3, 0, 16, -1},
      {"null factors x", nullptr, kHalf, rgb, 3, 1, 16, -1},
      {"null factors y", kHalf, nullptr, rgb, 3, 1, 16, -1},
      {"prototype without channels", kHalf, kHalf, Prototype(TYP_UINT8, 10, 10, 0), 3, 1, 16, -1},
      {"prototype without type", kHalf, kHalf, Prototype(TYP_NONE, 10, 10, 1), 3, 1, 16, -1},
      {"prototype of unknown type", kHalf, kHalf, Prototype(12, 10, 10, 1), 3, 1, 16, -1},
      // A pyramid without pixels could not pass its own validation nor be freed.
      {"prototype of zero width", kHalf, kHalf, Prototype(TYP_UINT8, 0, 10, 1), 3, 1, 16, -1},
      {"row bits beyond 32 bits", kHalf, kHalf, Prototype(TYP_UINT8, 300000000, 1, 1), 2, 1, 16, -6},
      // INT_MAX rows scaled by 1 round up to 2^31 in single precision.
      {"height that rounds past int", kHalf, one, Prototype(TYP_UINT8, 4, INT_MAX, 1), 2, 1, 16, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScalePyramid p{};
    p.depth = 77;  // a marker: refused calls must not touch the record
    EXPECT_EQ(piximg::NewScalePyramid(p, c.fx, c.fy, c.proto, c.depth, c.period, c.alignment),
              c.expected);
    EXPECT_EQ(p.depth, 77);
    EXPECT_EQ(p.p_scale_x, nullptr);
  }
}

TEST(ScalePyramid, ValidationFindsBrokenRecords) {
  PyramidGuard g;
  MakeExample(g.p);
  struct Case {
    const char* what;
    void (*spoil)(ScalePyramid&, PixImg* levels);
  } cases[] = {
      {"layers not after scale_y", [](ScalePyramid& p, PixImg*) { p.p_layers += 1; }},
      {"scale_y not after scale_x", [](ScalePyramid& p, PixImg*) { p.p_scale_y += 1; }},
      {"negative depth", [](ScalePyramid& p, PixImg*) { p.depth = -4; }},
      {"level 0 without pixels", [](ScalePyramid&, PixImg* l) { l[0].p_zero_line = nullptr; }},
      {"level 0 without type", [](ScalePyramid&, PixImg* l) { l[0].scalar_type = TYP_NONE; }},
      {"level 0 of zero width", [](ScalePyramid&, PixImg* l) { l[0].width = 0; }},
      {"level 0 negative stride", [](ScalePyramid&, PixImg* l) { l[0].stride = -l[0].stride; }},
      {"level 2 not contiguous", [](ScalePyramid&, PixImg* l) { l[2].p_zero_line += 16; }},
      {"level 2 of another type", [](ScalePyramid&, PixImg* l) { l[2].scalar_type = TYP_INT8; }},
      {"level 3 other channels", [](ScalePyramid&, PixImg* l) { l[3].channels = 1; }},
      {"level 3 width off by one", [](ScalePyramid&, PixImg* l) { l[3].width = 12; }},
      {"level 1 scale above 1", [](ScalePyramid& p, PixImg*) { p.p_scale_x[1] = 1.25f; }},
      {"level 1 scale 1 both ways", [](ScalePyramid& p, PixImg*) {
         p.p_scale_x[1] = p.p_scale_y[1] = 1.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Spoil a copy of the bookkeeping so that the real pyramid stays intact.
    alignas(16) unsigned char book[4 * (2 * sizeof(float) + sizeof(PixImg) + sizeof(AllocationBlock))];
    std::memcpy(book, g.p.p_scale_x, sizeof(book));
    ScalePyramid copy = g.p;
    copy.p_scale_x = reinterpret_cast<float*>(book);
    copy.p_scale_y = copy.p_scale_x + 4;
    copy.p_layers = reinterpret_cast<PixImg*>(copy.p_scale_y + 4);
    ASSERT_EQ(piximg::ValidateScalePyramid(copy), 0);
    c.spoil(copy, reinterpret_cast<PixImg*>(book + 8 * sizeof(float)));
    EXPECT_EQ(piximg::ValidateScalePyramid(copy), -1);
    EXPECT_EQ(piximg::FreeScalePyramid(copy), -1);  // nothing freed
    float sx = 0, sy = 0;
    EXPECT_EQ(piximg::GetScale(&sx, &sy, copy, 0, PSC_NOMINAL), -1);
    MinPoint2f out{};
    EXPECT_EQ(piximg::ConvertScalePyramidCoordinates(copy, out, MinPoint2f{1, 1}, 0, 1,
                                                     PSC_NOMINAL),
              -1);
  }
  EXPECT_EQ(piximg::ValidateScalePyramid(g.p), 0);
}

TEST(ScalePyramid, EmptyRecord) {
  ScalePyramid empty{};
  EXPECT_EQ(piximg::ValidateScalePyramid(empty), 0);
  EXPECT_EQ(piximg::FreeScalePyramid(empty), 0);
  float f = 0;
  ScalePyramid half_empty{};
  half_empty.p_scale_x = &f;
  EXPECT_EQ(piximg::ValidateScalePyramid(half_empty), -1);
  // An empty pyramid has no shape to clone.
  ScalePyramid dst{};
  EXPECT_EQ(piximg::CloneScalePyramidPrototype(dst, empty), -1);
  EXPECT_EQ(dst.p_scale_x, nullptr);
}

TEST(ScalePyramid, FreeClearsTheRecordAndLevelsAreViews) {
  ScalePyramid p{};
  MakeExample(p);
  PixImg level = p.p_layers[1];
  EXPECT_EQ(piximg::FreeImage(level), 0);  // a view: nothing released
  EXPECT_EQ(level.p_zero_line, p.p_layers[1].p_zero_line);
  // A region of a level stays inside that level.
  PixImg region{};
  EXPECT_EQ(piximg::GetRegion(region, p.p_layers[1], 0, 20, 10, 10), 0);
  PixImg beyond{};
  EXPECT_EQ(piximg::GetRegion(beyond, p.p_layers[1], 0, 25, 10, 10), -1);
  ASSERT_EQ(piximg::FreeScalePyramid(p), 0);
  EXPECT_EQ(p.depth, 0);
  EXPECT_EQ(p.p_scale_x, nullptr);
  EXPECT_EQ(p.p_scale_y, nullptr);
  EXPECT_EQ(p.p_layers, nullptr);
}

TEST(ScalePyramid, CloneKeepsShapeWithSixteenByteRows) {
  PyramidGuard src, dst;
  MakeExample(src.p, 1);
  ASSERT_EQ(piximg::CloneScalePyramidPrototype(dst.p, src.p), 0);
  ASSERT_EQ(dst.p.depth, 4);
  EXPECT_NE(dst.p.p_scale_x, src.p.p_scale_x);
  EXPECT_NE(dst.p.p_layers[0].p_zero_line, src.p.p_layers[0].p_zero_line);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(dst.p.p_scale_x[k], src.p.p_scale_x[k]);
    EXPECT_EQ(dst.p.p_scale_y[k], src.p.p_scale_y[k]);
    EXPECT_EQ(piximg::CompareImageFormats(dst.p.p_layers[k], src.p.p_layers[k]), 0);
  }
  EXPECT_EQ(dst.p.p_layers[0].stride, 304);
  ExpectLayout(dst.p, 16);
  EXPECT_EQ(piximg::ValidateScalePyramid(dst.p), 0);

  ScalePyramid broken = src.p;
  broken.p_layers += 1;
  ScalePyramid untouched{};
  EXPECT_EQ(piximg::CloneScalePyramidPrototype(untouched, broken), -1);
  EXPECT_EQ(untouched.p_scale_x, nullptr);
}

TEST(ScalePyramid, GetScaleNominalAndActual) {
  PyramidGuard g;
  MakeExample(g.p);
  float sx = 0, sy = 0;
  ASSERT_EQ(piximg::GetScale(&sx, &sy, g.p, 3, PSC_NOMINAL), 0);
  EXPECT_EQ(sx, 0.125f);
  EXPECT_EQ(sy, 0.125f);
  ASSERT_EQ(piximg::GetScale(&sx, &sy, g.p, 3, PSC_ACTUAL), 0);
  EXPECT_EQ(sx, 13.0f / 100.0f);
  EXPECT_EQ(sy, 8.0f / 60.0f);
  EXPECT_EQ(piximg::GetScale(nullptr, &sy, g.p, 0, PSC_NOMINAL), -1);
  EXPECT_EQ(piximg::GetScale(&sx, nullptr, g.p, 0, PSC_NOMINAL), -1);
  EXPECT_EQ(piximg::GetScale(&sx, &sy, g.p, 4, PSC_NOMINAL), -1);
  EXPECT_EQ(piximg::GetScale(&sx, &sy, g.p, -1, PSC_NOMINAL), -1);
}

TEST(ScalePyramid, ConvertCoordinatesBetweenLevels) {
  PyramidGuard g;
  MakeExample(g.p);
  MinPoint2f out{};
  ASSERT_EQ(piximg::ConvertScalePyramidCoordinates(g.p, out, MinPoint2f{10, 10}, 0, 2,
                                                   PSC_NOMINAL),
            0);
  EXPECT_EQ(out.x, 40.0f);
  EXPECT_EQ(out.y, 40.0f);
  ASSERT_EQ(piximg::ConvertScalePyramidCoordinates(g.p, out, MinPoint2f{10, 10}, 0, 2,
                                                   PSC_ACTUAL),
            0);
  EXPECT_FLOAT_EQ(out.x, 40.0f);
  EXPECT_FLOAT_EQ(out.y, 40.0f);
  // Actual sizes divide first: 7 / 13 * 50 on the odd third level.
  ASSERT_EQ(piximg::ConvertScalePyramidCoordinates(g.p, out, MinPoint2f{7, 4}, 1, 3, PSC_ACTUAL),
            0);
  EXPECT_EQ(out.x, 7.0f / 13.0f * 50.0f);
  EXPECT_EQ(out.y, 4.0f / 8.0f * 30.0f);
  const MinPoint2f keep{-3, -3};
  out = keep;
  EXPECT_EQ(piximg::ConvertScalePyramidCoordinates(g.p, out, MinPoint2f{1, 1}, 4, 0, PSC_NOMINAL),
            -1);
  EXPECT_EQ(piximg::ConvertScalePyramidCoordinates(g.p, out, MinPoint2f{1, 1}, 0, -1, PSC_ACTUAL),
            -1);
  EXPECT_EQ(out.x, keep.x);
}

}  // namespace
