// Quadrangle overlap measures against shapely (committed fixture made by
// data/make_quad_fixtures.py), their degenerate cases, and the
// correspondence test.

#include "common/quad_geometry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/projective_transform.h"

namespace {

using namespace qz::geo;

MinQuad2f Square(float x, float y, float side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

MinQuad2f Reversed(const MinQuad2f& q) { return {q.a, q.d, q.c, q.b}; }

TEST(QuadGeometry, AgreesWithShapelyOnRandomConvexPairs) {
  std::ifstream in(std::filesystem::path(QZ_MODULE_DIR) / "tests" / "data" / "quad_overlaps.txt");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  int pairs = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    float v[16];
    for (float& x : v) fields >> x;
    double iou, coverage, overlap;
    fields >> iou >> coverage >> overlap;
    ASSERT_TRUE(fields) << line;
    const MinQuad2f a{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
    const MinQuad2f b{{v[8], v[9]}, {v[10], v[11]}, {v[12], v[13]}, {v[14], v[15]}};
    // Single-precision areas of coordinates up to about 1000.
    EXPECT_NEAR(ComputeQuadsIoU(a, b), iou, 2e-4) << line;
    EXPECT_NEAR(ComputeQuadCoverage(a, b), coverage, 2e-4) << line;
    EXPECT_NEAR(ComputeQuadsOverlapRatio(a, b), overlap, 2e-4) << line;
    // Listing B the other way round changes only what the inside test sees.
    EXPECT_NEAR(ComputeQuadsOverlapRatio(a, Reversed(b)), overlap, 2e-4) << line;
    ++pairs;
  }
  EXPECT_EQ(pairs, 300);
}

TEST(QuadGeometry, IdenticalSquares) {
  const MinQuad2f s = Square(10, 20, 30);
  std::vector<MinPoint2f> points;
  CollectQuadsIntersectionPoints(points, s, s);
  // Every corner of each lies inside the other; no edge crossing counts.
  EXPECT_EQ(points.size(), 8u);
  EXPECT_FLOAT_EQ(ComputeQuadsIoU(s, s), 1.0f);
  EXPECT_FLOAT_EQ(ComputeQuadsOverlapRatio(s, s), 1.0f);
  EXPECT_FLOAT_EQ(ComputeQuadCoverage(s, s), 1.0f);
}

TEST(QuadGeometry, DisjointQuadranglesHaveNoOverlap) {
  const MinQuad2f a = Square(0, 0, 10), b = Square(20, 0, 10);
  std::vector<MinPoint2f> points;
  CollectQuadsIntersectionPoints(points, a, b);
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(ComputeQuadsIoU(a, b), 0.0f);
  EXPECT_EQ(ComputeQuadsOverlapRatio(a, b), 0.0f);
  EXPECT_EQ(ComputeQuadCoverage(a, b), 0.0f);
}

TEST(QuadGeometry, SquareInsideALargerOne) {
  const MinQuad2f small = Square(10, 10, 10), large = Square(0, 0, 40);
  EXPECT_FLOAT_EQ(ComputeQuadCoverage(small, large), 1.0f);
  EXPECT_FLOAT_EQ(ComputeQuadsIoU(small, large), 100.0f / 1600.0f);
  EXPECT_FLOAT_EQ(ComputeQuadCoverage(large, small), 100.0f / 1600.0f);
}

TEST(QuadGeometry, OppositeCornerOrderIsSeenOnlyByTheOverlapRatio) {
  const MinQuad2f small = Square(10, 10, 10), large_reversed = Reversed(Square(0, 0, 40));
  EXPECT_EQ(ComputeQuadsIoU(small, large_reversed), 0.0f);
  EXPECT_EQ(ComputeQuadCoverage(small, large_reversed), 0.0f);
  EXPECT_FLOAT_EQ(ComputeQuadsOverlapRatio(small, large_reversed), 1.0f);
}

TEST(QuadGeometry, ZeroAreaQuadrangles) {
  const MinQuad2f flat{{0, 0}, {10, 0}, {20, 0}, {5, 0}};
  EXPECT_EQ(ComputeQuadCoverage(flat, Square(0, -5, 30)), 0.0f);
  EXPECT_EQ(ComputeQuadsIoU(flat, flat), 0.0f);
  const MinQuad2f point{{3, 3}, {3, 3}, {3, 3}, {3, 3}};
  EXPECT_EQ(ComputeQuadsOverlapRatio(point, point), 0.0f);
}

TEST(QuadGeometry, MaxCornerDistanceThroughATransform) {
  const MinQuad2f q = Square(0, 0, 10);
  const MinQuad2f shifted{{3, 4}, {10, 0}, {10, 10}, {0, 10}};
  const ProjectiveTransformF identity;
  EXPECT_FLOAT_EQ(MaxCornerDistance(q, shifted, identity), 5.0f);
}

// A reference rectangle of 856 x 540 and candidates with one corner moved.
MinQuad2f Card() { return {{0, 0}, {856, 0}, {856, 540}, {0, 540}}; }

TEST(QuadGeometry, CorrespondenceToleranceIsAFractionOfThePerimeter) {
  // 2 * (856 + 540) * 0.017 = 47.464 in single precision.
  MinQuad2f near = Card(), far = Card();
  near.c.x += 47.46f;
  far.c.x += 47.47f;
  EXPECT_TRUE(CheckQuadCorrespondence(Card(), near, MinSize{856, 540}, 0, 0.017f));
  EXPECT_FALSE(CheckQuadCorrespondence(Card(), far, MinSize{856, 540}, 0, 0.017f));
}

TEST(QuadGeometry, CorrespondenceModesAcceptCyclicRenumberings) {
  // A perspective view of the card, and the same corners renumbered.
  const MinQuad2f reference{{100, 120}, {900, 80}, {950, 600}, {60, 650}};
  const MinQuad2f& r = reference;
  const MinQuad2f by_one{r.d, r.a, r.b, r.c};
  const MinQuad2f by_two{r.c, r.d, r.a, r.b};
  const MinQuad2f by_three{r.b, r.c, r.d, r.a};
  const MinSize size{856, 540};
  const struct {
    int mode;
    bool own, one, two, three;
  } kModes[] = {{0, true, false, false, false}, {1, true, false, true, false}, {2, true, true, true, true},
                {7, true, false, false, false}};
  for (const auto& m : kModes) {
    EXPECT_EQ(CheckQuadCorrespondence(r, r, size, m.mode, 0.01f), m.own) << m.mode;
    EXPECT_EQ(CheckQuadCorrespondence(r, by_one, size, m.mode, 0.01f), m.one) << m.mode;
    EXPECT_EQ(CheckQuadCorrespondence(r, by_two, size, m.mode, 0.01f), m.two) << m.mode;
    EXPECT_EQ(CheckQuadCorrespondence(r, by_three, size, m.mode, 0.01f), m.three) << m.mode;
  }
}

TEST(QuadGeometry, DegenerateReferenceAcceptsAnything) {
  const MinQuad2f line{{0, 0}, {1, 0}, {2, 0}, {0, 1}};
  EXPECT_TRUE(CheckQuadCorrespondence(line, Square(500, 500, 3), MinSize{10, 10}, 0, 0.01f));
}

}  // namespace
