// The session's scores on hand-computed cases: the confidence statistics,
// the flare of fields over a drawn mask, the focus with masked borders
// against the landed focus estimator, and the samples' acceptance,
// reconciliation and ranking.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/focus_score.h"
#include "piximg/reduce_channels.h"
#include "piximg/testing/cv_mats.h"
#include "piximg/testing/test_images.h"
#include "test_support.h"

namespace {

using piximg_test::MatOf;
using piximg_test::TestImage;
using template_image_test::Cell;
using template_image_test::Cells;
using template_image_test::TextField;
using tolvex_internal::ConfidenceCalcType;
using tolvex_internal::PhysicalFieldPointerMap;
using tolvex_internal::ShotIntegratorParams;
using tolvex_internal::TemplateFieldRequirements;
using tolvex_internal::TemplateImageIntegratorSession;
using tolvex_internal::TemplateImageSample;

std::unique_ptr<TemplateImageIntegratorSession> Session(const ShotIntegratorParams& params,
                                                        std::shared_ptr<TemplateFieldRequirements> r = nullptr) {
  return std::make_unique<TemplateImageIntegratorSession>(params, std::move(r), qz::common::Size(100, 50), nullptr);
}

ShotIntegratorParams Stats(ConfidenceCalcType field, ConfidenceCalcType full) {
  ShotIntegratorParams p;
  p.confidence_single_field_calc_type = field;
  p.conf_full_tpl_calc_type_ = full;
  return p;
}

TEST(ConfidenceScore, FieldAndTemplateStatistics) {
  const auto field = [](const std::string& name, std::vector<float> c) { return TextField(name, Cells(c), 0, 0, 80, 20); };
  EXPECT_EQ(Session({})->ComputeConfidenceScore({}), 1.5f);

  const qz::fpw::PhysicalField empty = field("e", {});
  const PhysicalFieldPointerMap only_empty{{"e", &empty}};
  EXPECT_EQ(Session(Stats(ConfidenceCalcType::Minimum, ConfidenceCalcType::Minimum))->ComputeConfidenceScore(only_empty), 1.0f);
  EXPECT_EQ(Session(Stats(ConfidenceCalcType::Minimum, ConfidenceCalcType::Offset))->ComputeConfidenceScore(only_empty), 1.0f);
  EXPECT_EQ(Session(Stats(ConfidenceCalcType::Minimum, ConfidenceCalcType::Median))->ComputeConfidenceScore(only_empty), 10.0f);
  EXPECT_EQ(Session(Stats(ConfidenceCalcType::Minimum, ConfidenceCalcType::Mean))->ComputeConfidenceScore(only_empty), 10.0f);

  const auto session = Session({});
  EXPECT_FLOAT_EQ(session->ComputeFieldMedianConfidence(field("m", {0.2f, 0.9f, 0.4f, 0.8f}).GetOcrField().value.cells), 0.6f);
  EXPECT_FLOAT_EQ(session->ComputeFieldMedianConfidence(field("m", {0.2f, 0.9f, 0.4f}).GetOcrField().value.cells), 0.4f);
  EXPECT_FLOAT_EQ(session->ComputeFieldMeanConfidence(field("m", {0.2f, 0.9f, 0.4f}).GetOcrField().value.cells), 0.5f);

  // Four fields 0.5, 0.9, 0.7, 0.95 under Offset over the fields: the third
  // smallest; three fall back to the running minimum.
  const qz::fpw::PhysicalField a = field("a", {0.5f}), b = field("b", {0.9f}), c = field("c", {0.7f}),
                               d = field("d", {0.95f});
  EXPECT_FLOAT_EQ(Session({})->ComputeConfidenceScore({{"a", &a}, {"b", &b}, {"c", &c}, {"d", &d}}), 0.9f);
  EXPECT_FLOAT_EQ(Session({})->ComputeConfidenceScore({{"a", &a}, {"b", &b}, {"c", &c}}), 0.5f);

  // A cell without variants reads as confidence 0, not as a crash.
  const qz::fpw::PhysicalField bare = TextField("bare", {{0, 0.0f, 0, 0, 5, 5}, {'A', 0.9f, 6, 0, 9, 5}}, 0, 0, 80, 20);
  EXPECT_EQ(Session({})->ComputeConfidenceScore({{"bare", &bare}}), 0.0f);
}

TEST(ConfidenceScore, OffsetStatisticSkipsConfusedCellsAndWeakestCharacters) {
  auto r = std::make_shared<TemplateFieldRequirements>();
  r->worst_character_offsets["f"] = 1;
  r->worst_character_offsets["g"] = 5;
  r->match_groups = {"0O"};
  r->field_match_groups["f"] = {0};
  const auto session = Session({}, r);
  const std::vector<qz::ocr::OcrCell> plain = TextField("f", Cells({0.9f, 0.3f, 0.7f}), 0, 0, 80, 20).GetOcrField().value.cells;
  EXPECT_FLOAT_EQ(session->ComputeFieldOffsetConfidence(plain, "f"), 0.7f);
  EXPECT_FLOAT_EQ(session->ComputeFieldOffsetConfidence(plain, "g"), 0.9f);
  EXPECT_FLOAT_EQ(session->ComputeFieldOffsetConfidence(plain, "unknown"), 0.3f);

  // O over 0 is skipped (the two are confused); O over Q is not, nor is a
  // lone O.
  qz::ocr::OcrCell confused, distinct, lone;
  confused.variants = {{'0', 0.05f, 0}, {'O', 0.1f, 0}};  // ranked by confidence: O, then 0
  distinct.variants = {{'O', 0.2f, 0}, {'Q', 0.1f, 0}};
  lone.variants = {{'O', 0.3f, 0}};
  const std::vector<qz::ocr::OcrCell> cells{confused, distinct, lone};
  r->worst_character_offsets["f"] = 0;
  EXPECT_FLOAT_EQ(Session({}, r)->ComputeFieldOffsetConfidence(cells, "f"), 0.2f);
  EXPECT_FLOAT_EQ(Session({}, r)->ComputeFieldOffsetConfidence({confused}, "f"), 0.0f);  // every cell skipped
}

// A mask of 100 x 50 and a field of 80 x 20 at (10, 10) whose text cells
// span x 5..60 and y 5..15 of the field image: the text box and the flare
// rectangle (no widening) are x 15..70, y 15..25 of the mask, 56 x 11.
struct FlareCase {
  FlareCase() : mask(TYP_UINT8, 100, 50, 1) { MatOf(mask.img()).setTo(0); }
  float Score(int field_x = 10) {
    ShotIntegratorParams p;
    p.flare_symb_x = 0, p.flare_space_x = 0;
    const qz::fpw::PhysicalField field =
        TextField("number", {{'A', 1, 5, 5, 15, 15}, {'B', 1, 20, 5, 30, 15}, {'C', 1, 35, 5, 45, 15},
                             {'D', 1, 50, 5, 60, 15}}, field_x, 10, 80, 20);
    return Session(p)->ComputeFlareScore(mask.img(), mask.img(), {{"number", &field}});
  }
  void Glare(int x, int y0, int y1) { MatOf(mask.img())(cv::Range(y0, y1 + 1), cv::Range(x, x + 1)).setTo(255); }
  TestImage mask;
};

TEST(FlareScore, HandComputedColumns) {
  EXPECT_EQ(Session({})->ComputeFlareScore(FlareCase().mask.img(), FlareCase().mask.img(), {}), 1.5f);
  EXPECT_EQ(FlareCase().Score(), 1.0f);
  {
    FlareCase c;  // a column over the text glared on all of its 10 inner rows
    c.Glare(20, 15, 25);
    EXPECT_EQ(c.Score(), 0.0f);
  }
  {
    FlareCase c;  // 4 of 10 inner rows (16..19): between the thresholds
    c.Glare(20, 16, 19);
    EXPECT_FLOAT_EQ(c.Score(), 0.5f);
  }
  {
    FlareCase c;  // and the one outer row (15) glared too: heavy outer flare
    c.Glare(20, 15, 19);
    EXPECT_FLOAT_EQ(c.Score(), 0.3f);
  }
  {
    FlareCase c;  // glare outside the flare rectangle does not count
    c.Glare(80, 0, 49);
    EXPECT_EQ(c.Score(), 1.0f);
  }
  // A field whose quadrangle leaves the mask while its flare rectangle stays
  // inside is scored on the rectangle; one whose flare rectangle reaches one
  // pixel past the right edge (x 45..100) scores at most 0.5.
  EXPECT_FLOAT_EQ(FlareCase().Score(30), 1.0f);
  EXPECT_FLOAT_EQ(FlareCase().Score(40), 0.5f);
}

TEST(FlareScore, ZeroDenominatorsCountAsNoGlare) {
  FlareCase c;
  MatOf(c.mask.img()).row(0).setTo(255);
  const qz::fpw::PhysicalField field = TextField("number", Cells({1.0f}), 10, 10, 80, 20);
  const auto session = Session({});
  PixImg region{};
  ASSERT_EQ(piximg::GetRegion(region, c.mask.img(), 0, 0, 10, 5), 0);
  // No text rows (k = 0) and no rows around the text (A = k): no division
  // by zero, no glare share.
  std::int32_t A = 0, B = 0, C = 1;
  EXPECT_EQ(session->ComputeSingleFieldFlareScore("number", field, region, A, B, C), 1.0f);
  // Text rows 1..4 (k = 4) without glare; row 0 glared: with A = k there
  // are no rows around the text to share it, with A = 5 it is heavy flare.
  A = 4, B = 5, C = 0;
  EXPECT_EQ(session->ComputeSingleFieldFlareScore("number", field, region, A, B, C), 1.0f);
  A = 5;
  EXPECT_FLOAT_EQ(session->ComputeSingleFieldFlareScore("number", field, region, A, B, C), 0.8f);
}

TEST(FocusScore, MasksBorderRunsAndMatchesTheEstimator) {
  TestImage frame(TYP_UINT8, 120, 80, 3);
  cv::Mat m = MatOf(frame.img());
  cv::RNG rng(4);
  rng.fill(m, cv::RNG::UNIFORM, 0, 200);
  cv::GaussianBlur(m, m, cv::Size(0, 0), 1.0);
  // The reference: the estimator on the channel mean with a mask of all 255.
  TestImage grey(TYP_UINT8, 120, 80, 1), mask(TYP_UINT8, 120, 80, 1);
  cv::Mat g = MatOf(grey.img());
  cv::transform(m, g, cv::Matx13f(1.f / 3, 1.f / 3, 1.f / 3));
  ShotIntegratorParams p;
  const auto session = Session(p);
  TestImage reduced(TYP_UINT8, 120, 80, 1);
  ASSERT_EQ(ReduceImageChannels(&reduced.img(), &frame.img(), COOP_AVE), 0);
  MatOf(mask.img()).setTo(255);
  real32_t expected = 0.0f;
  ASSERT_EQ(EstimateFocusScoreWrapper(&expected, reduced.img(), mask.img(), 0.95f), 0);
  EXPECT_GT(expected, 0.0f);
  EXPECT_LE(cv::norm(MatOf(reduced.img()), g, cv::NORM_INF), 1.0);
  EXPECT_FLOAT_EQ(session->ComputeFocusScore(frame.img(), 1.0f), expected);
  EXPECT_FLOAT_EQ(session->ComputeFocusScore(frame.img(), 0.5f), 0.5f * expected);
  EXPECT_EQ(session->ComputeFocusScore(frame.img(), 0.0f), 0.0f);
  // A white pixel inside the frame is not masked.
  m.at<cv::Vec3b>(40, 60) = cv::Vec3b(255, 255, 255);
  EXPECT_GT(session->ComputeFocusScore(frame.img(), 1.0f), 0.0f);
  // White runs from both borders, 10 columns each (with their margin more
  // than 15 % of the pixels): focus 0.
  m.colRange(0, 10).setTo(cv::Scalar::all(255));
  m.colRange(110, 120).setTo(cv::Scalar::all(255));
  EXPECT_EQ(session->ComputeFocusScore(frame.img(), 1.0f), 0.0f);
  // A 4-channel float frame is refused by the image core.
  TestImage wrong(TYP_REAL32, 10, 10, 1);
  EXPECT_THROW(session->ComputeFocusScore(wrong.img(), 1.0f), std::runtime_error);
}

TemplateImageSample Sample(float confidence, float focus, float flare, std::vector<std::string> found = {},
                           std::vector<std::string> terminal = {}, const ShotIntegratorParams& p = {}) {
  TestImage frame(TYP_UINT8, 4, 4, 1);
  return TemplateImageSample(frame.img(), 0, p, found, terminal, {}, confidence, focus, flare);
}

TEST(TemplateImageSamples, AcceptanceReconciliationAndRanking) {
  EXPECT_TRUE(Sample(0.95f, 1.0f, 0.9995f).is_accepted);   // flare 0.0005 below the threshold
  EXPECT_FALSE(Sample(0.948f, 1.0f, 1.0f).is_accepted);    // confidence 0.002 below
  EXPECT_FALSE(Sample(1.0f, 0.0005f, 1.0f).is_accepted);
  EXPECT_TRUE(Sample(1.0f, 0.001f, 1.0f).is_accepted);
  EXPECT_TRUE(Sample(1.0f, 0.001f, 1.0f, {"a"}).found_optional_fields == std::vector<std::string>{"a"});
  EXPECT_TRUE(Sample(-1.0f, 1.0f, -2.0f, {"a"}).found_optional_fields.empty());  // rejected: no lists

  for (bool newer_has_more : {true, false}) {
    TemplateImageSample more = Sample(1, 1, 1, {"a", "b"}), fewer = Sample(1, 1, 1, {"a"});
    TemplateImageSample& newer = newer_has_more ? more : fewer;
    TemplateImageSample& older = newer_has_more ? fewer : more;
    EXPECT_EQ(TemplateImageSample::ReconcileSamples(newer, older), newer_has_more);
    EXPECT_TRUE(more.is_accepted);
    EXPECT_FALSE(fewer.is_accepted);
  }
  TemplateImageSample a = Sample(1, 1, 1, {"a"}), b = Sample(1, 1, 1, {"b"});
  EXPECT_TRUE(TemplateImageSample::ReconcileSamples(b, a));
  EXPECT_FALSE(a.is_accepted || b.is_accepted);
  TemplateImageSample c = Sample(1, 1, 1, {"a"}, {"b"}), d = Sample(1, 1, 1, {"a", "b"});
  EXPECT_FALSE(TemplateImageSample::ReconcileSamples(d, c));
  EXPECT_TRUE(c.is_accepted && d.is_accepted);

  ShotIntegratorParams no_flare;
  no_flare.use_flare = false;
  const TemplateImageSample high_flare = Sample(1, 1, 1.5f, {"a"}), more_fields = Sample(1, 1, 1.0f, {"a", "b"});
  EXPECT_TRUE(TemplateImageSample::IsBetterSample(high_flare, more_fields, {}));
  EXPECT_TRUE(TemplateImageSample::IsBetterSample(more_fields, high_flare, no_flare));
  const TemplateImageSample sharp = Sample(1, 3, 1), soft = Sample(1, 2, 1), rejected = Sample(0, 9, 1);
  EXPECT_TRUE(TemplateImageSample::IsBetterSample(sharp, soft, {}));
  EXPECT_TRUE(TemplateImageSample::IsBetterSample(soft, rejected, {}));
  EXPECT_FALSE(TemplateImageSample::IsBetterSample(rejected, soft, {}));
  EXPECT_FALSE(TemplateImageSample::IsBetterSample(rejected, rejected, {}));
  ShotIntegratorParams no_focus;
  no_focus.use_focus = false;
  EXPECT_FALSE(TemplateImageSample::IsBetterSample(sharp, soft, no_focus));
}

}  // namespace
