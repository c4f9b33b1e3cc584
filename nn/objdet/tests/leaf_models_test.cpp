// Every leaf model of tools/make_test_models.py, read from JSON and from its
// message, against the scores the script computed in NumPy at every window of
// a dense grid over ImageMagick's sample pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "common/json_document.h"
#include "common/json_emitter.h"
#include "common/json_node.h"
#include "nn/objdet/classifier_factory.h"
#include "nn/objdet/image_pool.h"
#include "nn/objdet/model_io.h"
#include "piximg/testing/pnm_files.h"

namespace objdet {
namespace {

std::string DataPath(const std::string& name) { return std::string(QZ_MODULE_DIR) + "/testdata/leaves/" + name; }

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

std::unique_ptr<Classifier> FromJsonText(const std::string& text) {
  qz::yajl::Document document(text, "model");
  return CreateClassifierFromJsonRef(qz::yajl::Node(document));
}

std::string JsonOf(const Classifier& classifier) {
  std::string text;
  qz::yajl::Emitter emitter(&text, qz::yajl::Form::kCompact);
  EXPECT_EQ(classifier.writeJson(emitter), 0);
  return text;
}

// Checks every evaluation path of one prepared classifier on one case.
void CheckPaths(const Classifier& classifier, const Case& c, const std::vector<float>& expected) {
  const int columns = c.x1 - c.x0;
  auto want = [&](int x, int y) { return expected[static_cast<std::size_t>(y - c.y0) * columns + (x - c.x0)]; };

  std::vector<Candidate> all;
  for (int y = c.y0; y < c.y1; ++y) {
    for (int x = c.x0; x < c.x1; ++x) {
      float s = 0;
      ASSERT_TRUE(classifier.score(&s, x, y));
      ASSERT_EQ(s, want(x, y)) << "window " << x << ", " << y;
      float d = 0;
      ASSERT_TRUE(classifier.decide(&d, x, y));
      ASSERT_EQ(d, want(x, y));
      all.push_back(Candidate{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0.25f, 0, 0});
    }
  }
  for (int mode : {0, 1, 2}) {
    std::vector<Candidate> batch = all;
    ASSERT_TRUE(classifier.scoreBatch(batch.data(), batch.data() + batch.size(), mode));
    std::vector<Candidate> decided = all;
    ASSERT_TRUE(classifier.decideBatch(decided.data(), decided.data() + decided.size(), mode));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const float v = want(batch[i].x, batch[i].y);
      const float combined = mode == 0 ? 0.25f + v : mode == 1 ? std::max(0.25f, v) : v;
      ASSERT_EQ(batch[i].score, combined) << "mode " << mode;
      ASSERT_EQ(decided[i].score, combined) << "mode " << mode;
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
  for (const WideCandidate& w : wide) {
    for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(w.score[lane], 1.0f + want(w.x + lane, w.y));
  }
  for (const Candidate& r : rest) ASSERT_EQ(r.score, 1.0f + want(r.x, r.y));
}

TEST(LeafModels, MatchTheNumPyScoresFromJsonAndFromMessages) {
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
    EXPECT_EQ(JsonOf(*from_json), JsonOf(*from_message));
    // The message written back is byte for byte the one protoc encoded.
    EXPECT_EQ(from_json->toProtobuf().SerializeAsString(), bytes);

    const std::vector<char> raw = [&] {
      const std::string s = ReadFile(DataPath(c.scores));
      return std::vector<char>(s.begin(), s.end());
    }();
    std::vector<float> expected(raw.size() / 4);
    std::memcpy(expected.data(), raw.data(), expected.size() * 4);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>((c.x1 - c.x0) * (c.y1 - c.y0)));

    // The grid is exactly the windows whose reads stay inside the image.
    const IntRect extent = from_json->readExtent();
    EXPECT_EQ(-extent.x, c.x0);
    EXPECT_EQ(image.width - (extent.x + extent.width) + 1, c.x1);
    EXPECT_EQ(-extent.y, c.y0);
    EXPECT_EQ(image.height - (extent.y + extent.height) + 1, c.y1);

    for (Classifier* classifier : {from_json.get(), from_message.get()}) {
      ASSERT_TRUE(classifier->prepare(pool.get()));
      CheckPaths(*classifier, c, expected);
      // A clone evaluates the same once prepared, and writes the same JSON.
      std::unique_ptr<Classifier> copy(classifier->clone());
      EXPECT_EQ(JsonOf(*copy), JsonOf(*classifier));
      ASSERT_TRUE(copy->prepare(pool.get()));
      CheckPaths(*copy, c, expected);
    }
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
