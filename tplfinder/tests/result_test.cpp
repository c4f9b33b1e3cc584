#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "piximg/record.h"
#include "tplfinder/tests/test_support.h"
#include "tplfinder/tplfinder_result.h"
#include "tplfinder/variant_helpers.h"

namespace qz::tplfinder {
namespace {

using testing::MakeTemplate;
using testing::Names;

TEST(TplFinderResult, NewResultHoldsDefaultFrameFeatures) {
  const TplFinderResult result;
  EXPECT_TRUE(result.variants.empty());
  ASSERT_NE(result.frame_features, nullptr);
  const FrameFeatures& features = *result.frame_features;
  EXPECT_EQ(features.image_count, 4u);
  ASSERT_EQ(features.images.size(), 4u);
  for (const PixImg& image : features.images) EXPECT_EQ(image.p_zero_line, nullptr);
  EXPECT_EQ(features.param_a, 0.0);
  EXPECT_EQ(features.param_b, 1.0);
  EXPECT_EQ(features.roi_scale, 1.0);
  EXPECT_EQ(features.frame_angle, 0.0);
  const auto& q = features.markup_quad;
  EXPECT_EQ(q.a.x | q.a.y | q.b.x | q.b.y | q.c.x | q.c.y | q.d.x | q.d.y, 0);
  EXPECT_TRUE(features.keypoints.empty() && features.quad_candidates.empty() && features.words.empty());
}

TEST(TplFinderResult, CopiesShareFrameFeaturesButNotVariants) {
  TplFinderResult first;
  TplFinderResult second;
  second = first;
  second.frame_features->keypoints.emplace_back();
  EXPECT_EQ(first.frame_features->keypoints.size(), 1u);
  first.variants.push_back(TplFinderResultVariant{MakeTemplate("a")});
  EXPECT_TRUE(second.variants.empty());

  // A moved-from result keeps its record: no result ever holds none.
  TplFinderResult moved(std::move(first));
  ASSERT_NE(first.frame_features, nullptr);
  EXPECT_EQ(Names(moved), "a");
}

TEST(TplFinderResult, FrameFeaturesOwnTheirImages) {
  // Pixels allocated into the record are released with it (the sanitizer
  // build reports a leak otherwise).
  auto features = std::make_shared<FrameFeatures>();
  ASSERT_EQ(piximg::SetupPrototype(features->images[2], 64, 8, 1, TYP_UINT8), 0);
  ASSERT_EQ(piximg::SetupPrototype(features->image, 4, 4, 3, TYP_UINT8), 0);
  features->faces.emplace_back();
  PixImg face{};
  ASSERT_EQ(piximg::SetupPrototype(face, 8, 8, 1, TYP_UINT8), 0);
  face.p_zero_line[0] = 77;
  features->faces.back().SetNormImage(face);
  piximg::FreeImage(face);
  const facerecog::FaceRecognitionResult copy = features->faces.back();
  EXPECT_NE(copy.GetNormImage().p_zero_line, features->faces.back().GetNormImage().p_zero_line);
  EXPECT_EQ(copy.GetNormImage().p_zero_line[0], 77);
  EXPECT_EQ(copy.detection_.score, -1.0f);
  features.reset();
}

TEST(Template, ScoreIsQuadScoreTimesTypeScore) {
  EXPECT_DOUBLE_EQ(MakeTemplate("a", 0.5, 0.8).Score(), 0.4);
  const Template plain;
  EXPECT_EQ(plain.Score(), 0.0);
  EXPECT_TRUE(plain.confirmed);
  EXPECT_FALSE(plain.excluded);
  EXPECT_EQ(plain.type.size.width, 0);
  EXPECT_TRUE(plain.type.str.empty() && plain.attributes.empty() && plain.fields.empty());
}

TEST(VariantHelpers, BestScoreIgnoresNaNAndFloorsAtMinusOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    TplFinderResultVariant variant;
    double best;
  } cases[] = {
      {{}, -1.0},
      {{MakeTemplate("a", 0.2), MakeTemplate("b", 0.8)}, 0.8},
      {{MakeTemplate("a", nan), MakeTemplate("b", 0.3)}, 0.3},
      {{MakeTemplate("a", 0.3, nan)}, -1.0},
      {{MakeTemplate("a", -3.0)}, -1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(BestVariantScore(c.variant), c.best) << Names(c.variant);
}

TEST(VariantHelpers, SortIsStableDescendingWithEmptyVariantsLast) {
  TplFinderResult result;
  result.variants = {{MakeTemplate("first", 0.5)},
                     {},
                     {MakeTemplate("best", 0.9)},
                     {MakeTemplate("second", 0.5)},
                     {MakeTemplate("low", -2.0)}};
  auto* features = result.frame_features.get();
  SortVariantsByScore(result);
  EXPECT_EQ(Names(result), "best|first|second||low");
  EXPECT_EQ(result.frame_features.get(), features);

  TplFinderResult none;
  SortVariantsByScore(none);
  EXPECT_TRUE(none.variants.empty());
}

}  // namespace
}  // namespace qz::tplfinder
