// Homographies from point lists against OpenCV (getPerspectiveTransform for
// four pairs, findHomography with method 0 for more; fixtures made by
// data/make_homography_fixtures.py), including point sets spread over a whole
// 4000 x 3000 frame; the normalisation of point sets; the list-length rules.

#include "common/homography_estimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/projective_transform.h"

namespace {

using qz::geo::EstimateHomographyLeastSquares;
using qz::geo::NormalizePointSet;
using qz::geo::ProjectiveTransformD;
using qz::geo::ProjectiveTransformF;
using Points = std::vector<qz::pnt2<float>>;

struct Case {
  std::string name;
  Points from, to;
  ProjectiveTransformD expected;
};

std::vector<Case> LoadCases() {
  std::ifstream in("data/homographies.txt");
  std::vector<Case> cases;
  std::string word;
  while (in >> word) {
    Case c;
    int n = 0;
    in >> c.name >> n;
    for (int i = 0; i < n; ++i) {
      float x, y, u, v;
      in >> x >> y >> u >> v;
      c.from.push_back({x, y});
      c.to.push_back({u, v});
    }
    for (int i = 0; i < 3; ++i) in >> c.expected[i][0] >> c.expected[i][1] >> c.expected[i][2];
    cases.push_back(c);
  }
  return cases;
}

// Largest distance between the images of the source points and of a grid
// over their bounding box under the two transforms.
double LargestDisagreement(const ProjectiveTransformF& ours, const ProjectiveTransformD& theirs, const Points& from) {
  float x0 = from[0].x, x1 = from[0].x, y0 = from[0].y, y1 = from[0].y;
  Points probes = from;
  for (const auto& p : from) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) probes.push_back({x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * j / 10});
  double worst = 0;
  for (const auto& p : probes) {
    const auto a = ours.MapPoint(p);
    const auto b = theirs.MapPoint({p.x, p.y});
    worst = std::max(worst, std::hypot(a.x - b.x, a.y - b.y));
  }
  return worst;
}

TEST(HomographyEstimation, AgreesWithOpenCv) {
  const std::vector<Case> cases = LoadCases();
  ASSERT_EQ(cases.size(), 7u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectiveTransformF ours;
    ASSERT_NO_THROW(ours = ProjectiveTransformF(c.from, c.to));
    if (c.from.size() > 4) {
      EXPECT_NEAR(ours[2][2], 1.0f, 1e-6f);  // least squares normalises
    }
    // Targets spread over thousands of units are accepted (their normalising
    // transform has a determinant far below the absolute threshold of
    // Invert). Exact correspondences agree to float rounding; noisy ones differ only by
    // OpenCV's geometric refinement of the algebraic least-squares solution.
    const bool noisy = c.name.rfind("noisy", 0) == 0;
    const double disagreement = LargestDisagreement(ours, c.expected, c.from);
    EXPECT_LT(disagreement, noisy ? 0.5 : 0.02);
  }
}

TEST(HomographyEstimation, FourPairsAreTheQuadrangleConstruction) {
  const Points from{{10, 20}, {300, 30}, {280, 220}, {0, 200}};
  const Points to{{0, 0}, {856, 0}, {856, 540}, {0, 540}};
  const ProjectiveTransformF by_points(from, to);
  const ProjectiveTransformF by_quads(MinQuad2f{from[0], from[1], from[2], from[3]},
                                      MinQuad2f{to[0], to[1], to[2], to[3]});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(by_points[i][j], by_quads[i][j]);
}

TEST(HomographyEstimation, UnusableListsGiveTheIdentity) {
  const Points three{{0, 0}, {1, 0}, {0, 1}};
  const Points four{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Points five{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
  for (const auto& [from, to] : {std::pair{three, three}, std::pair{four, five}}) {
    const ProjectiveTransformF a(from, to);
    const ProjectiveTransformF b = EstimateHomographyLeastSquares(from, to);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(a[i][j], i == j ? 1.0f : 0.0f);
        EXPECT_EQ(b[i][j], i == j ? 1.0f : 0.0f);
      }
  }
}

TEST(HomographyEstimation, NormalisationOfACentredSquareIsTheIdentity) {
  const Points square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  ProjectiveTransformF t;
  t[0][1] = 5;  // overwritten
  const Points normalized = NormalizePointSet(square, t);
  ASSERT_EQ(normalized.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(normalized[i].x, square[i].x);
    EXPECT_EQ(normalized[i].y, square[i].y);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(t[i][j], i == j ? 1.0f : 0.0f);
  ProjectiveTransformF untouched;
  untouched[0][2] = 7;
  EXPECT_TRUE(NormalizePointSet({}, untouched).empty());
  EXPECT_EQ(untouched[0][2], 7.0f);
}

TEST(HomographyEstimation, NormalisedSetHasCentroidOneAndMeanDistanceRootTwo) {
  const Points points{{100, 2000}, {3900, 150}, {2500, 2900}, {40, 60}, {1800, 1700}};
  ProjectiveTransformF t;
  const Points n = NormalizePointSet(points, t);
  double cx = 0, cy = 0, d = 0;
  for (const auto& p : n) cx += p.x, cy += p.y;
  cx /= n.size(), cy /= n.size();
  for (const auto& p : n) d += std::hypot(p.x - 1.0, p.y - 1.0);
  EXPECT_NEAR(cx, 1.0, 1e-5);
  EXPECT_NEAR(cy, 1.0, 1e-5);
  EXPECT_NEAR(d / n.size(), std::sqrt(2.0), 1e-5);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto mapped = t.MapPoint(points[i]);
    EXPECT_NEAR(mapped.x, n[i].x, 1e-5);
    EXPECT_NEAR(mapped.y, n[i].y, 1e-5);
  }
}

}  // namespace
