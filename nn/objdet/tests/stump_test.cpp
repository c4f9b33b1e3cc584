// The stumps' worked numbers, scaling, and the refusals of malformed models.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/testing/model_text.h"
#include "nn/objdet/image_pool.h"
#include "nn/objdet/model_io.h"

namespace objdet {
namespace {

using objdet_test::ErrorOf;
using objdet_test::FromJsonText;

// A grey image whose pixels the test sets, with a pool over it.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> pixels;
  std::unique_ptr<ImagePool> pool = CreateImagePool();
  Picture(int w, int h, std::uint8_t fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void fillRect(int x, int y, int w, int h, std::uint8_t v) {
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) at(c, r) = v;
  }
  ImagePool* update() {
    PixImg view{TYP_UINT8, height, width, 1, width, 0, pixels.data(), nullptr};
    EXPECT_EQ(pool->update(view), 0);
    return pool.get();
  }
};

float Score(Classifier& classifier, Picture& picture, int x, int y) {
  EXPECT_TRUE(classifier.prepare(picture.update()));
  float scalar = 0;
  classifier.score(&scalar, x, y);
  Candidate c{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 0, 0};
  classifier.scoreBatch(&c, &c + 1, 2);
  EXPECT_EQ(c.score, scalar) << "list and scalar paths differ";
  return scalar;
}

const char* const kHaar1 = R"({"type": "haar1StumpClassifier", "width": 5, "height": 5,
  "rect": {"x": -2, "y": -2, "width": 4, "height": 4}, "threshold": %d, "preproc": "gray",
  "values": [1.0, -1.0]})";

std::string Format(const char* pattern, int value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

TEST(Haar1Stump, MeanAboveThresholdIsStrict) {
  auto stump = FromJsonText(Format(kHaar1, 100));
  ASSERT_TRUE(stump);
  Picture picture(9, 9, 0);
  picture.fillRect(2, 2, 4, 4, 100);  // the 16 pixels of the rectangle at centre (4, 4)
  EXPECT_EQ(Score(*stump, picture, 4, 4), -1.0f);  // 1600 is not above 16 x 100
  picture.at(3, 3) = 101;
  EXPECT_EQ(Score(*stump, picture, 4, 4), 1.0f);  // 1601 is
}

TEST(Haar1Stump, NegativeThresholdAgreesOnEveryPath) {
  auto stump = FromJsonText(Format(kHaar1, -5));
  Picture picture(9, 9, 0);
  EXPECT_EQ(Score(*stump, picture, 4, 4), 1.0f);  // 0 > 16 x -5
}

const char* const kHaar2 = R"({"type": "haar2StumpClassifier", "width": 5, "height": 5, "normalize": %s,
  "rect0": {"x": -2, "y": -2, "width": 2, "height": 1}, "rect1": {"x": 0, "y": -2, "width": 2, "height": 1},
  "threshold": 128, "preproc": "gray", "values": [2.5, -0.5]})";

TEST(Haar2Stump, MeanFormMapsTheThresholdOntoTheDifference) {
  char text[1024];
  std::snprintf(text, sizeof text, kHaar2, "false");
  auto stump = FromJsonText(text);
  Picture picture(9, 9, 0);
  // Means 200 and 199: 1 > 2 x 128 - 255 fails; 201 and 199 passes.
  picture.fillRect(2, 2, 2, 1, 200);
  picture.fillRect(4, 2, 2, 1, 199);
  EXPECT_EQ(Score(*stump, picture, 4, 4), -0.5f);
  picture.fillRect(2, 2, 2, 1, 201);
  EXPECT_EQ(Score(*stump, picture, 4, 4), 2.5f);
  // A truncating mean: (201 + 202) / 2 is 201.
  picture.at(3, 2) = 202;
  EXPECT_EQ(Score(*stump, picture, 4, 4), 2.5f);
}

TEST(Haar2Stump, NormalizedFormComparesTheShareOfRect0) {
  char text[1024];
  std::snprintf(text, sizeof text, kHaar2, "true");
  auto stump = FromJsonText(text);
  Picture picture(9, 9, 0);
  EXPECT_EQ(Score(*stump, picture, 4, 4), -0.5f);  // all black: 0 > 128
  picture.at(2, 2) = 100;
  picture.at(4, 2) = 99;  // 25500 > 25600 fails
  EXPECT_EQ(Score(*stump, picture, 4, 4), -0.5f);
  picture.at(2, 2) = 101;  // 25755 > 25728
  EXPECT_EQ(Score(*stump, picture, 4, 4), 2.5f);
}

TEST(Haar3Stump, MeanFormAddsTheOuterRectangles) {
  auto stump = FromJsonText(R"({"type": "haar3StumpClassifier", "width": 3, "height": 3, "normalize": false,
    "rect0": {"x": -1, "y": -1, "width": 1, "height": 1}, "rect1": {"x": 0, "y": -1, "width": 1, "height": 1},
    "rect2": {"x": 1, "y": -1, "width": 1, "height": 1}, "threshold": 85, "preproc": "gray", "values": [1, 0]})");
  Picture picture(5, 5, 100);
  EXPECT_EQ(Score(*stump, picture, 2, 2), 1.0f);  // 100 - 100 + 100 > 0
}

TEST(RectFeatures, ScalingGrowsTheWindowToAnOddSizeHoldingEveryRectangle) {
  struct Row {
    int rect_size;
    float factor;
    bool scaled;
    int size;
  } rows[] = {{24, 1.0f, true, 25}, {25, 1.0f, true, 27}, {24, 0.999f, false, 24},
              {24, std::numeric_limits<float>::quiet_NaN(), false, 24}};
  for (const Row& row : rows) {
    char text[512];
    std::snprintf(text, sizeof text,
                  R"({"type": "haar1StumpClassifier", "width": 24, "height": 24, "rect": {"x": -12, "y": -12,
                  "width": %d, "height": %d}, "threshold": 1, "preproc": "gray", "values": [1, 0]})",
                  row.rect_size, row.rect_size);
    auto stump = FromJsonText(text);
    EXPECT_EQ(stump->canScale(row.factor), row.scaled);
    EXPECT_EQ(stump->scale(row.factor), row.scaled);
    EXPECT_EQ(stump->width(), row.size);
    EXPECT_EQ(stump->height(), row.size);
  }
  // Truncation toward zero: x -3 by 1.5 is -4, a width of 5 is 7.
  auto stump = FromJsonText(R"({"type": "haar1StumpClassifier", "width": 9, "height": 9, "rect": {"x": -3,
    "y": -3, "width": 5, "height": 5}, "threshold": 1, "preproc": "gray", "values": [1, 0]})");
  ASSERT_TRUE(stump->scale(1.5f));
  auto message = stump->toProtobuf();
  EXPECT_EQ(message.rects(0).x(), -4);
  EXPECT_EQ(message.rects(0).width(), 7);
  EXPECT_EQ(stump->width(), 13);  // 13.5 -> 13, odd; -4 + 7 = 3 <= 6
}

TEST(RectFeatures, ScaledAndPreparedClassifierReadsTheScaledRectangle) {
  auto stump = FromJsonText(Format(kHaar1, 100));
  Picture picture(15, 15, 0);
  picture.fillRect(3, 3, 8, 8, 101);  // rect (-4, -4, 8, 8) at centre (7, 7) after scaling by 2
  ASSERT_TRUE(stump->prepare(picture.update()));
  ASSERT_TRUE(stump->scale(2.0f));
  float score = 0;
  stump->score(&score, 7, 7);
  EXPECT_EQ(score, 1.0f);
  picture.at(3, 3) = 0;
  EXPECT_EQ(Score(*stump, picture, 7, 7), -1.0f);
}

TEST(ClassifierFactory, UnknownTypesBuildNothing) {
  EXPECT_EQ(FromJsonText(R"({"type": "Maxclassifier", "clList": []})"), nullptr);
  pb::objdet::Classifier message;
  message.set_type("Haar1StumpClassifier");
  message.set_width(1);
  message.set_height(1);
  EXPECT_EQ(CreateClassifierFromProtobuf(message), nullptr);
  message.set_type("roiClassifier");
  EXPECT_THROW(
      {
        try {
          CreateClassifierFromProtobuf(message);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "RoiClassifier is broken");
          throw;
        }
      },
      std::runtime_error);
}

TEST(ClassifierFactory, JsonErrorsNameThePath) {
  EXPECT_EQ(ErrorOf(R"({"type": "haar1StumpClassifier", "height": 5})"), "[model][width]: node not an int");
  EXPECT_EQ(ErrorOf(R"({"type": "haar1StumpClassifier", "width": 5, "height": 5, "rect": {"x": 0, "y": 0,
    "width": 1, "height": 1}, "threshold": 1, "preproc": "gray", "values": [1.0]})"),
            "[model][values]: incorrect index: 1");
}

TEST(ClassifierFactory, RefusesWindowsAndRectanglesWithoutSize) {
  const char* bad[] = {
      R"({"type": "haar1StumpClassifier", "width": 0, "height": 5, "rect": {"x": 0, "y": 0, "width": 1,
        "height": 1}, "threshold": 1, "preproc": "gray", "values": [1, 0]})",
      R"({"type": "haar1StumpClassifier", "width": 5, "height": 5, "rect": {"x": 0, "y": 0, "width": -1,
        "height": 1}, "threshold": 1, "preproc": "gray", "values": [1, 0]})",
      R"({"type": "haar1StumpClassifier", "width": 5, "height": 5, "rect": {"x": 0, "y": 0, "width": 1,
        "height": 1}, "threshold": 1, "preproc": "gray|fancy", "values": [1, 0]})",
  };
  for (const char* text : bad) {
    const std::string error = ErrorOf(text);
    EXPECT_EQ(error.rfind("haar1StumpClassifier: ", 0), 0u) << error;
  }
}

pb::objdet::Classifier StumpMessage() {
  pb::objdet::Classifier message;
  message.set_type("haar2StumpClassifier");
  message.set_width(5);
  message.set_height(5);
  for (int i = 0; i < 2; ++i) *message.add_rects() = RectToProtobuf(IntRect{-2, -2, 2, 2});
  message.add_preproc("gray");
  message.add_values(1);
  message.add_values(-1);
  return message;
}

TEST(ClassifierFactory, RefusesMessagesShorterThanTheTypeReads) {
  EXPECT_NE(CreateClassifierFromProtobuf(StumpMessage()), nullptr);
  auto few_values = StumpMessage();
  few_values.mutable_values()->RemoveLast();
  auto few_rects = StumpMessage();
  few_rects.mutable_rects()->RemoveLast();
  auto no_preproc = StumpMessage();
  no_preproc.clear_preproc();
  for (const auto& message : {few_values, few_rects, no_preproc}) {
    EXPECT_THROW(CreateClassifierFromProtobuf(message), std::invalid_argument);
  }
}

TEST(ModelMessages, BadBytesGiveNoModel) {
  const std::string good = StumpMessage().SerializeAsString();
  ASSERT_NE(LoadClassifierFromProtobuf(good), nullptr);
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_EQ(LoadClassifierFromProtobuf(good.substr(0, cut)), nullptr) << cut;
  }
  EXPECT_EQ(LoadClassifierFromProtobuf(std::string("\xff\xff\xff\xff\x0f\x01", 6)), nullptr);
  // 70 levels of children.
  pb::objdet::Classifier deep;
  pb::objdet::Classifier* level = &deep;
  for (int i = 0; i < 70; ++i) {
    level->set_type("maxClassifier");
    level->set_width(1);
    level->set_height(1);
    level = level->add_children();
  }
  level->set_type("maxClassifier");
  level->set_width(1);
  level->set_height(1);
  pb::objdet::Classifier parsed;
  EXPECT_FALSE(ParseClassifierMessage(deep.SerializeAsString(), &parsed));
  // 65 MiB: one long preproc string.
  auto huge = StumpMessage();
  huge.add_preproc(std::string(std::size_t{65} << 20, 'a'));
  EXPECT_FALSE(ParseClassifierMessage(huge.SerializeAsString(), &parsed));
}

TEST(ModelMessages, PackedFloatsAndUnknownFieldsAreRead) {
  std::string bytes = StumpMessage().SerializeAsString();
  // values 3.0 and 4.0 packed (field 5, wire type 2), then field 99 as a varint.
  const float extra[2] = {3.0f, 4.0f};
  bytes += std::string("\x2a\x08", 2) + std::string(reinterpret_cast<const char*>(extra), 8);
  bytes += std::string("\x98\x06\x07", 3);
  pb::objdet::Classifier parsed;
  ASSERT_TRUE(ParseClassifierMessage(bytes, &parsed));
  ASSERT_EQ(parsed.values_size(), 4);
  EXPECT_EQ(parsed.values(2), 3.0f);
  EXPECT_EQ(parsed.values(3), 4.0f);
}

TEST(ModelMessages, NegativeRectFieldTakesTenBytes) {
  const std::string bytes = RectToProtobuf(IntRect{-1, 0, 0, 0}).SerializeAsString();
  EXPECT_EQ(bytes.size(), 1u + 10u + 3u * 2u);
  pb::objdet::Rect rect;
  ASSERT_TRUE(rect.ParseFromString(bytes));
  EXPECT_EQ(RectFromProtobuf(rect), (IntRect{-1, 0, 0, 0}));
}

}  // namespace
}  // namespace objdet
