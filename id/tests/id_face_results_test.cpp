#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/exceptions.h"
#include "common/testing/thrown.h"
#include "id/id_face_description_impl.h"
#include "id/id_face_results.h"
#include "id/quadrangles_map.h"
#include "id/testing/test_images.h"

namespace qz::id {
namespace {

using common::testing::ThrownText;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(IdFaceResultsTest, EstimationRangeChecksAcceptTheBoundsAndRefuseAllElse) {
  const struct {
    double value;
    bool accepted;
    const char* what;
  } cases[] = {
      {0.0, true, "lower bound"},      {1.0, true, "upper bound"},
      {0.5, true, "inside"},           {-0.0001, false, "just below"},
      {1.0001, false, "just above"},   {kNaN, false, "not a number never passes"},
      {std::numeric_limits<double>::infinity(), false, "infinity"},
  };
  for (const auto& c : cases) {
    const std::string liveness_ctor = ThrownText<common::InvalidArgumentException>([&] { IdFaceLivenessResult r(c.value); });
    const std::string similarity_ctor = ThrownText<common::InvalidArgumentException>([&] { IdFaceSimilarityResult r(1, c.value); });
    IdFaceLivenessResult liveness(0.25);
    IdFaceSimilarityResult similarity(1, 0.25);
    const std::string liveness_set = ThrownText<common::InvalidArgumentException>([&] { liveness.SetLivenessEstimation(c.value); });
    const std::string similarity_set =
        ThrownText<common::InvalidArgumentException>([&] { similarity.SetSimilarityEstimation(c.value); });
    if (c.accepted) {
      EXPECT_EQ(liveness_ctor, "<no exception>") << c.what;
      EXPECT_EQ(similarity_ctor, "<no exception>") << c.what;
      EXPECT_EQ(liveness.GetLivenessEstimation(), c.value) << c.what;
      EXPECT_EQ(similarity.GetSimilarityEstimation(), c.value) << c.what;
    } else {
      EXPECT_EQ(liveness_ctor,
                "IdFaceLivenessResult ctor: the liveness estimation value must be in range "
                "[0.0, 1.0]")
          << c.what;
      EXPECT_EQ(similarity_ctor,
                "IdFaceSimilarityResult ctor: the similarity estimation value must be in range "
                "[0.0, 1.0]")
          << c.what;
      EXPECT_EQ(liveness_set,
                "IdFaceLivenessResult::SetLivenessEstimation: the value must be in range [0.0, "
                "1.0]")
          << c.what;
      EXPECT_EQ(similarity_set,
                "IdFaceSimilarityResult::SetSimilarityEstimation: the value must be in range "
                "[0.0, 1.0]")
          << c.what;
      EXPECT_EQ(liveness.GetLivenessEstimation(), 0.25) << "a failed setter changes nothing";
      EXPECT_EQ(similarity.GetSimilarityEstimation(), 0.25);
    }
  }
}

TEST(IdFaceResultsTest, LivenessCopiesKeepTheirOwnInstruction) {
  IdFaceLivenessResult source(0.0);
  EXPECT_STREQ(source.GetLivenessInstruction(), "");
  source.SetLivenessInstruction("turn left");
  IdFaceLivenessResult copy(source);
  IdFaceLivenessResult assigned(1.0);
  assigned = source;
  source = source;  // self-assignment changes nothing
  source.SetLivenessInstruction("smile");
  EXPECT_STREQ(copy.GetLivenessInstruction(), "turn left");
  EXPECT_STREQ(assigned.GetLivenessInstruction(), "turn left");
  EXPECT_DOUBLE_EQ(assigned.GetLivenessEstimation(), 0.0);
  EXPECT_STREQ(source.GetLivenessInstruction(), "smile");
}

TEST(IdFaceResultsTest, SimilarityKeepsItsStatus) {
  IdFaceSimilarityResult result(4, 0.0);
  EXPECT_EQ(result.GetStatus(), 4);
  result.SetStatus(1);
  IdFaceSimilarityResult copy(result);
  EXPECT_EQ(copy.GetStatus(), 1);
}

TEST(IdFaceResultsTest, DescriptionFeaturesAndCopies) {
  auto* record = new IdFaceDescriptionImpl();
  record->rectangle = common::Rectangle(1, 2, 30, 40);
  record->orientation = FaceOrientation_90;
  record->features = {0.5f, -1.25f, 3.0f};
  record->image = std::make_unique<testing::TestImage>(2, 2, 3, 9);
  record->keypoints["eye"] = {IdFaceKeypoint{1.0f, 2.0f, 7u, 1.0f}};
  const IdFaceDescription description(record);
  EXPECT_EQ(description.GetFeaturesCount(), 3);
  EXPECT_FLOAT_EQ(description.GetFeature(1), -1.25f);
  EXPECT_EQ(ThrownText<common::InvalidArgumentException>([&] { description.GetFeature(-1); }),
            "IdFaceDescription::GetFeature: index is out of range");
  EXPECT_EQ(ThrownText<common::InvalidArgumentException>([&] { description.GetFeature(3); }),
            "IdFaceDescription::GetFeature: index is out of range");

  const IdFaceDescription copy(description);
  EXPECT_EQ(copy.GetFeaturesCount(), 3);
  EXPECT_EQ(copy.GetImplementation().rectangle.width, 30);
  EXPECT_EQ(copy.GetImplementation().orientation, FaceOrientation_90);
  EXPECT_TRUE(copy.GetImplementation().keypoints.empty());
  ASSERT_NE(copy.GetImplementation().image, nullptr);
  EXPECT_NE(copy.GetImplementation().image.get(), description.GetImplementation().image.get());

  const IdFaceDescription faceless(new IdFaceDescriptionImpl());
  EXPECT_EQ(faceless.GetFeaturesCount(), 0);
  EXPECT_THROW(faceless.GetFeature(0), common::InvalidArgumentException);
}

TEST(IdFaceResultsTest, RectsKeepDetectionOrder) {
  IdFaceRectsResult rects;
  rects.AddRect(common::Rectangle(5, 5, 10, 10));
  rects.AddRect(common::Rectangle(1, 1, 2, 2));
  const IdFaceRectsResult copy(rects);
  ASSERT_EQ(copy.GetRectsCount(), 2);
  EXPECT_EQ(copy.GetRect(0).x, 5);
  EXPECT_EQ(copy.GetRect(1).width, 2);
  EXPECT_THROW(copy.GetRect(2), common::InvalidKeyException);
}

TEST(QuadranglesMapTest, StoresReplacesAndIteratesInNameOrder) {
  common::QuadranglesMap map;
  const common::Quadrangle a(common::Point(0, 0), common::Point(1, 0), common::Point(1, 1),
                             common::Point(0, 1));
  const common::Quadrangle b(common::Point(0, 0), common::Point(2, 0), common::Point(2, 2),
                             common::Point(0, 2));
  map.SetQuadrangle("zone", a);
  map.SetQuadrangle("Zone", a);
  map.SetQuadrangle("zone", b);
  EXPECT_EQ(map.GetQuadranglesCount(), 2);
  EXPECT_DOUBLE_EQ(map.GetQuadrangle("zone")[1].x, 2.0);
  auto it = map.QuadranglesBegin();
  EXPECT_STREQ(it.GetKey(), "Zone");
  ++it;
  ++it;
  EXPECT_EQ(it, map.QuadranglesEnd());
  EXPECT_THROW(map.GetQuadrangle("none"), common::InvalidKeyException);
  EXPECT_THROW(map.SetQuadrangle(nullptr, a), std::logic_error);
}

}  // namespace
}  // namespace qz::id
