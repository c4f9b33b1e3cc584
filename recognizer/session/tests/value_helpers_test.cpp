#include <gtest/gtest.h>

#include "common/ocr_records.h"
#include "recognizer/utils/date_format.h"
#include "tplfinder/tplfinder_result.h"

namespace {

TEST(ValueHelpers, DefaultFinderResultHasNoVariantsAndAFreshFeaturesRecord) {
  const qz::tplfinder::TplFinderResult result;
  EXPECT_TRUE(result.variants.empty());
  ASSERT_NE(result.frame_features, nullptr);
  EXPECT_EQ(result.frame_features->image_count, 4u);
  ASSERT_EQ(result.frame_features->images.size(), 4u);
  for (const PixImg& image : result.frame_features->images) EXPECT_EQ(image.p_zero_line, nullptr);
  EXPECT_EQ(result.frame_features->roi_scale, 1.0);
  EXPECT_EQ(result.frame_features->param_b, 1.0);
  EXPECT_TRUE(result.frame_features->keypoints.empty());
}

TEST(ValueHelpers, DefaultConfidenceHasOneCertainEntry) {
  const qz::ocr::ConfidenceInfo confidence;
  ASSERT_EQ(confidence.entries.size(), 1u);
  EXPECT_EQ(confidence.entries[0].class_name, "");
  EXPECT_EQ(confidence.entries[0].type_name, "");
  EXPECT_EQ(confidence.entries[0].self_confidence, 1.0f);
  EXPECT_EQ(confidence.entries[0].cumulative_confidence, 1.0f);
}

TEST(ValueHelpers, CellBoundingRectangles) {
  qz::ocr::OcrCell cell;
  cell.quad = {{4, 4}, {4, 4}, {4, 4}, {4, 4}};
  const MinRect point = cell.GetBoundingRect();
  EXPECT_EQ(point.width, 0);
  EXPECT_EQ(point.height, 0);
  cell.quad = {{5, 3}, {12, 1}, {13, 9}, {4, 8}};
  const MinRect box = cell.GetBoundingRect();
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{4, 1, 9, 8}));
}

TEST(ValueHelpers, DatesFromRequestsAreCheckedDigitByDigit) {
  using tolvex_internal::utils::Date;
  using tolvex_internal::utils::ParseDateForFormat;
  EXPECT_EQ(ParseDateForFormat("31.12.2020", "DD.MM.YYYY"), (Date{31, 12, 2020}));
  EXPECT_EQ(ParseDateForFormat("31-12-2020", "DD.MM.YYYY"), (Date{31, 12, 2020}));
  EXPECT_EQ(ParseDateForFormat("12.20", "MM.YY"), (Date{0, 12, 2020}));
  EXPECT_EQ(ParseDateForFormat("ab.cd.efgh", "DD.MM.YYYY"), Date{});
  EXPECT_EQ(ParseDateForFormat("12.2x", "MM.YY"), Date{});
}

}  // namespace
