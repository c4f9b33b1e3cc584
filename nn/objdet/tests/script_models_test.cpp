// Every model of tools/make_test_models.py (each leaf type and composites of
// them), read from JSON and from its message, against the scores and
// decisions the script computed in NumPy at every window of a dense grid over
// ImageMagick's sample pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/json_document.h"
#include "common/json_emitter.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/testing/model_text.h"
#include "nn/objdet/image_pool.h"
#include "nn/objdet/model_io.h"
#include "piximg/testing/pnm_files.h"

namespace objdet {
namespace {

using objdet_test::ErrorOf;
using objdet_test::FromJsonText;

std::string DataPath(const std::string& name) { return std::string(QZ_MODULE_DIR) + "/testdata/models/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Case {
  std::string model, image, scores;
  int x0, x1, y0, y1;
};

std::vector<Case> ReadCases() {
  qz::yajl::Document document(ReadFile(DataPath("cases.json")), "cases.json");
  qz::yajl::Node list = qz::yajl::Node(document).Child("cases");
  std::vector<Case> cases;
  for (std::size_t i = 0; i < list.Length(); ++i) {
    qz::yajl::Node c = list.At(i);
    cases.push_back(Case{c.Child("model").AsString(), c.Child("image").AsString(), c.Child("scores").AsString(),
                         c.Child("x0").AsInt(), c.Child("x1").AsInt(), c.Child("y0").AsInt(), c.Child("y1").AsInt()});
  }
  return cases;
}

std::string JsonOf(const Classifier& classifier) {
  std::string text;
  qz::yajl::Emitter emitter(&text, qz::yajl::Form::kCompact);
  EXPECT_EQ(classifier.writeJson(emitter), 0);
  return text;
}

struct Expected {
  int columns;
  int x0, y0;
  std::vector<float> scores, decisions;
  float score(int x, int y) const { return scores[static_cast<std::size_t>(y - y0) * columns + (x - x0)]; }
  float decision(int x, int y) const { return decisions[static_cast<std::size_t>(y - y0) * columns + (x - x0)]; }
};

float Combined(float stored, float value, int mode) {
  CombineScore(stored, value, mode);
  return stored;
}

// Checks every evaluation path of one prepared classifier on one case.
void CheckPaths(const Classifier& classifier, const Case& c, const Expected& want) {
  const std::string type = classifier.typeName();
  const bool assigns = false;
  std::vector<Candidate> all;
  for (int y = c.y0; y < c.y1; ++y) {
    for (int x = c.x0; x < c.x1; ++x) {
      float s = 0;
      ASSERT_TRUE(classifier.score(&s, x, y));
      ASSERT_EQ(s, want.score(x, y)) << "window " << x << ", " << y;
      float d = 0;
      ASSERT_TRUE(classifier.decide(&d, x, y));
      ASSERT_EQ(d, want.decision(x, y)) << "window " << x << ", " << y;
      all.push_back(Candidate{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0.25f, 7, 0});
    }
  }
  if (type == "linearClassifier") {
    // Single windows only.
    EXPECT_FALSE(classifier.scoreBatch(all.data(), all.data() + all.size(), 2));
    EXPECT_EQ(all[0].score, 0.25f);
    return;
  }
  for (int mode : {0, 1, 2}) {
    std::vector<Candidate> batch = all;
    ASSERT_TRUE(classifier.scoreBatch(batch.data(), batch.data() + batch.size(), mode));
    std::vector<Candidate> decided = all;
    ASSERT_TRUE(classifier.decideBatch(decided.data(), decided.data() + decided.size(), mode));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const int x = batch[i].x, y = batch[i].y;
      ASSERT_EQ(batch[i].score, Combined(0.25f, want.score(x, y), assigns ? 2 : mode)) << "mode " << mode;
      if (type == "additiveClassifier") {
        ASSERT_EQ(decided[i].score, want.decision(x, y));
        ASSERT_EQ(decided[i].accepted, want.decision(x, y) > 0 ? 1 : 0);
        ASSERT_EQ(decided[i].stage, static_cast<int>(classifier.toProtobuf().children_size()) - 1);
      } else {
        ASSERT_EQ(decided[i].score, batch[i].score);
      }
    }
  }
  // Four-window records over each row, the row's remainder as single ones.
  std::vector<WideCandidate> wide;
  std::vector<Candidate> rest;
  for (int y = c.y0; y < c.y1; ++y) {
    int x = c.x0;
    for (; x + 4 <= c.x1; x += 4) {
      wide.push_back(WideCandidate{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), {1, 1, 1, 1}, {1, 1, 1, 1}});
    }
    for (; x < c.x1; ++x) rest.push_back(Candidate{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 0, 0});
  }
  WideCandidate* wlast = wide.data() + wide.size();
  Candidate* clast = rest.data() + rest.size();
  ASSERT_TRUE(classifier.scoreWide(wide.data(), &wlast, rest.data(), &clast, 0));
  const int wide_mode = assigns ? 2 : 0;
  for (const WideCandidate& w : wide) {
    for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(w.score[lane], Combined(1.0f, want.score(w.x + lane, w.y), wide_mode));
  }
  for (const Candidate& r : rest) ASSERT_EQ(r.score, Combined(1.0f, want.score(r.x, r.y), wide_mode));
}

TEST(ScriptModels, MatchTheNumPyScoresFromJsonAndFromMessages) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_GE(cases.size(), 40u);
  auto pool = CreateImagePool();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " on " + c.image);
    piximg_test::Pnm image = piximg_test::ReadPnm(DataPath(c.image));
    ASSERT_EQ(image.channels, 1);
    const PixImg view = image.View();
    ASSERT_EQ(pool->update(view), 0);

    std::unique_ptr<Classifier> from_json = FromJsonText(ReadFile(DataPath(c.model + ".json")));
    const std::string bytes = ReadFile(DataPath(c.model + ".pb"));
    std::unique_ptr<Classifier> from_message = LoadClassifierFromProtobuf(bytes);
    ASSERT_TRUE(from_json && from_message);
    const bool writes_json = from_json->typeName() != "linearClassifier";
    if (writes_json) {
      EXPECT_EQ(JsonOf(*from_json), JsonOf(*from_message));
    }
    // The message written back is byte for byte the one protoc encoded.
    EXPECT_EQ(from_json->toProtobuf().SerializeAsString(), bytes);

    const std::string raw = ReadFile(DataPath(c.scores));
    const std::size_t windows = static_cast<std::size_t>((c.x1 - c.x0) * (c.y1 - c.y0));
    ASSERT_EQ(raw.size(), windows * 4);
    Expected want{c.x1 - c.x0, c.x0, c.y0, {}, {}};
    for (std::size_t i = 0; i < 2 * windows; ++i) {
      std::int16_t v;
      std::memcpy(&v, raw.data() + 2 * i, 2);
      (i < windows ? want.scores : want.decisions).push_back(static_cast<float>(v) / 64.0f);
    }

    // The grid is exactly the windows whose reads stay inside the image.
    const IntRect extent = from_json->readExtent();
    EXPECT_EQ(-extent.x, c.x0);
    EXPECT_EQ(image.width - (extent.x + extent.width) + 1, c.x1);
    EXPECT_EQ(-extent.y, c.y0);
    EXPECT_EQ(image.height - (extent.y + extent.height) + 1, c.y1);

    for (Classifier* classifier : {from_json.get(), from_message.get()}) {
      ASSERT_TRUE(classifier->prepare(pool.get()));
      CheckPaths(*classifier, c, want);
      // A clone evaluates the same once prepared, and writes the same JSON.
      std::unique_ptr<Classifier> copy(classifier->clone());
      EXPECT_EQ(copy->toProtobuf().SerializeAsString(), bytes);
      ASSERT_TRUE(copy->prepare(pool.get()));
      CheckPaths(*copy, c, want);
    }
    if (!writes_json) continue;
    // Written JSON reads back to the same classifier.
    std::ostringstream saved;
    ASSERT_EQ(from_json->saveJson(&saved), 0);
    std::unique_ptr<Classifier> reread = FromJsonText(saved.str());
    ASSERT_TRUE(reread);
    EXPECT_EQ(JsonOf(*reread), JsonOf(*from_json));
  }
}

}  // namespace
}  // namespace objdet
