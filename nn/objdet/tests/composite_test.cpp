// The composites' worked numbers, their refusals and the nesting limit.
#include <gtest/gtest.h>

#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/testing/model_text.h"
#include "nn/objdet/composite_classifiers.h"
#include "nn/objdet/image_pool.h"

namespace objdet {
namespace {

using objdet_test::ErrorOf;
using objdet_test::FromJsonText;

// A stump over the single pixel at the centre that answers `value` for any
// pixel (threshold -1: 0 > -1 always holds).
std::string Constant(float value) {
  return R"({"type": "haar1StumpClassifier", "width": 3, "height": 3, "rect": {"x": 0, "y": 0, "width": 1,
    "height": 1}, "threshold": -1, "preproc": "gray", "values": [)" +
         std::to_string(value) + ", 0]}";
}

struct Pool {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(25, 7);
  std::unique_ptr<ImagePool> pool = CreateImagePool();
  Pool() { pool->update(PixImg{TYP_UINT8, 5, 5, 1, 5, 0, pixels.data(), nullptr}); }
};

TEST(AdditiveClassifier, DecidesAboveTheThresholdOnly) {
  auto additive = FromJsonText(R"({"type": "additiveClassifier", "width": 3, "height": 3, "thresholdf": 0.5,
    "clList": [)" + Constant(0.25f) + "," + Constant(0.25f) + "]}");
  Pool pool;
  ASSERT_TRUE(additive->prepare(pool.pool.get()));
  float out = 0;
  additive->score(&out, 2, 2);
  EXPECT_EQ(out, 0.5f);
  additive->decide(&out, 2, 2);
  EXPECT_EQ(out, -1.0f);  // 0.5 is not above 0.5
  Candidate c{2, 2, 9.0f, 0, 1};
  additive->decideBatch(&c, &c + 1, 2);
  EXPECT_EQ(c.score, -1.0f);
  EXPECT_EQ(c.accepted, 0);
  EXPECT_EQ(c.stage, 1);
  ASSERT_TRUE(additive->setThreshold(0.25f));
  additive->decide(&out, 2, 2);
  EXPECT_EQ(out, 1.0f);
}

TEST(Composites, NoChildrenScoreNeutrally) {
  auto max = FromJsonText(R"({"type": "maxClassifier", "width": 3, "height": 3})");
  auto additive = FromJsonText(R"({"type": "additiveClassifier", "width": 3, "height": 3, "clList": "x"})");
  float out = 0;
  ASSERT_TRUE(max->score(&out, 0, 0));
  EXPECT_EQ(out, -std::numeric_limits<float>::max());
  ASSERT_TRUE(additive->score(&out, 0, 0));
  EXPECT_EQ(out, 0.0f);
  Candidate c{0, 0, 5.0f, 0, 0};
  ASSERT_TRUE(additive->scoreBatch(&c, &c + 1, 2));
  EXPECT_EQ(c.score, 0.0f);
  EXPECT_FALSE(additive->scale(2.0f));
}

TEST(LinearClassifier, WeightsFollowTheirChildren) {
  auto linear = FromJsonText(R"({"type": "linearClassifier", "width": 3, "height": 3, "alphaList": [2, 5, -1],
    "clList": [)" + Constant(1.5f) + R"(, {"type": "noSuchClassifier"}, )" + Constant(4.0f) + "]}");
  Pool pool;
  ASSERT_TRUE(linear->prepare(pool.pool.get()));
  float out = 0;
  linear->score(&out, 2, 2);
  EXPECT_EQ(out, 2 * 1.5f - 4.0f);  // the skipped entry's weight 5 goes with it
  auto message = linear->toProtobuf();
  ASSERT_EQ(message.values_size(), 2);
  message.mutable_values()->RemoveLast();
  EXPECT_THROW(CreateClassifierFromProtobuf(message), std::invalid_argument);
  EXPECT_EQ(ErrorOf(R"({"type": "linearClassifier", "width": 3, "height": 3, "alphaList": [1],
    "clList": [)" + Constant(1) + "," + Constant(2) + "]}"),
            "[model][alphaList]: incorrect index: 1");
}

TEST(Composites, ExtentIsTheUnionOfTheChildren) {
  auto max = FromJsonText(R"({"type": "maxClassifier", "width": 9, "height": 9, "clList": [
    {"type": "haar1StumpClassifier", "width": 9, "height": 9, "rect": {"x": -4, "y": 0, "width": 2, "height": 1},
     "threshold": 1, "preproc": "gray", "values": [1, 0]},
    {"type": "haar1StumpClassifier", "width": 9, "height": 9, "rect": {"x": 1, "y": -3, "width": 3, "height": 2},
     "threshold": 1, "preproc": "gray", "values": [1, 0]}]})");
  EXPECT_EQ(max->readExtent(), (IntRect{-4, -3, 8, 4}));
  EXPECT_EQ(max->imageNames(), std::set<std::string>{"gray"});
}

TEST(AdditiveClassifier, ScalesItsChildrenAndTakesTheirLargestWindow) {
  auto additive = FromJsonText(R"({"type": "additiveClassifier", "width": 3, "height": 3, "clList": [)" +
                               Constant(1) + "]}");
  EXPECT_FALSE(additive->canScale(0.5f));
  ASSERT_TRUE(additive->scale(2.0f));
  EXPECT_EQ(additive->width(), 7);  // 6 made odd
}

TEST(Composites, NestingStopsAt64Levels) {
  auto nested = [](int levels) {
    std::string text = Constant(1);
    for (int i = 0; i < levels; ++i) text = R"({"type": "maxClassifier", "width": 3, "height": 3, "clList": [)" + text + "]}";
    return text;
  };
  EXPECT_NE(FromJsonText(nested(64)), nullptr);
  EXPECT_NE(ErrorOf(nested(70)).find("nested deeper than 64 levels"), std::string::npos);
}

TEST(Composites, RefuseWindowsWithoutSize) {
  EXPECT_EQ(ErrorOf(R"({"type": "maxClassifier", "width": 0, "height": 3})"), "maxClassifier: window of 0 x 3 pixels");
  EXPECT_EQ(ErrorOf(R"({"type": "additiveClassifier", "height": 3})"), "[model][width]: node not an int");
}

}  // namespace
}  // namespace objdet

namespace objdet {
namespace {

float ScoreAt(Classifier& classifier, std::vector<std::uint8_t>& pixels, int width, int height, int x, int y,
              bool exact = false) {
  auto pool = CreateImagePool();
  EXPECT_EQ(pool->update(PixImg{TYP_UINT8, height, width, 1, width, 0, pixels.data(), nullptr}), 0);
  EXPECT_TRUE(classifier.prepare(pool.get()));
  Candidate c{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 0, 0};
  if (exact) {
    classifier.scoreBatchExact(&c, &c + 1, 2);
  } else {
    float scalar = 0;
    classifier.score(&scalar, x, y);
    classifier.scoreBatch(&c, &c + 1, 2);
    EXPECT_EQ(c.score, scalar);
  }
  return c.score;
}

TEST(PiecewiseClassifier, BinsSplitTheFeatureRangeEvenly) {
  auto pw = FromJsonText(R"({"type": "haar1PwClassifier", "width": 1, "height": 1, "rect": {"x": 0, "y": 0,
    "width": 1, "height": 1}, "preproc": "gray", "bins": [10, 20, 30]})");
  ASSERT_TRUE(pw);
  for (auto [pixel, bin] : {std::pair{85, 10.0f}, {86, 20.0f}, {255, 30.0f}}) {
    std::vector<std::uint8_t> pixels(1, static_cast<std::uint8_t>(pixel));
    EXPECT_EQ(ScoreAt(*pw, pixels, 1, 1, 0, 0), bin) << pixel;
  }
}

TEST(PiecewiseClassifier, ExactListPathTakesTheBinFromTheRatio) {
  std::string bins;
  for (int i = 0; i < 256; ++i) bins += (i ? "," : "") + std::to_string(i);
  auto pw = FromJsonText(R"({"type": "haar2PwClassifier", "width": 3, "height": 1, "normalize": true,
    "rect0": {"x": -1, "y": 0, "width": 1, "height": 1}, "rect1": {"x": 0, "y": 0, "width": 1, "height": 1},
    "preproc": "gray", "bins": [)" + bins + "]}");
  std::vector<std::uint8_t> pixels = {100, 99, 0};
  EXPECT_EQ(ScoreAt(*pw, pixels, 3, 1, 1, 0), 127.0f);  // trunc(25500 / 200.0f)
  EXPECT_EQ(ScoreAt(*pw, pixels, 3, 1, 1, 0, true), 128.0f);  // 256 x 100 / 200
}

TEST(PiecewiseClassifier, RefusesAnEmptyBinTable) {
  EXPECT_EQ(ErrorOf(R"({"type": "haar1PwClassifier", "width": 1, "height": 1, "rect": {"x": 0, "y": 0,
    "width": 1, "height": 1}, "preproc": "gray", "bins": []})"),
            "haar1PwClassifier: empty bin table");
}

}  // namespace
}  // namespace objdet
