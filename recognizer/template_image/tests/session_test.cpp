// Template image integrator sessions fed with the committed frames
// (data/make_frames.sh) and hand-made fields; the attribute integrators'
// sequences.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "piximg/testing/cv_mats.h"
#include "recognizer/template_image/attributes_integrators.h"
#include "test_support.h"

namespace {

using piximg_test::MatOf;
using template_image_test::Bundle;
using template_image_test::Cell;
using template_image_test::Frame;
using template_image_test::TextField;
using tolvex_internal::TemplateFieldRequirements;
using tolvex_internal::TemplateImageIntegratorSession;

const char* kPriority = R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
    "settings": {"priority": ["L", "R"], "attribute": "side"}})";

// The glyphs of the frames: six bars at x 20 + 20 k .. 32 + 20 k, y 40..60,
// read as a field of 140 x 40 at (10, 30).
qz::fpw::PhysicalFieldMap GlyphFields(float confidence = 0.99f) {
  std::vector<Cell> cells;
  for (int k = 0; k < 6; ++k) cells.push_back({static_cast<std::uint16_t>('0' + k), confidence, 10 + 20 * k, 10, 22 + 20 * k, 30});
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("number", TextField("number", cells, 10, 30, 140, 40));
  return fields;
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : bundle_("session") {
    bundle_.Write("attrs.json", kPriority);
    requirements_->required_fields = {"number"};
  }
  std::unique_ptr<TemplateImageIntegratorSession> Spawn(const std::string& settings) {
    // Integrators are cached by path: one file per configuration.
    const std::string file = "tii" + std::to_string(++configurations_) + ".json";
    bundle_.Write(file, R"({"mclass": "TemplateImageIntegrator", "type": "template_image_integrator",
        "settings": {"attributes_integrator": "attrs.json", "flare_symb_x": 1, "flare_space_x": 0)" +
                                  settings + "}}");
    return bundle_.Integrator(file)->SpawnSession(requirements_, qz::common::Size(160, 100));
  }
  void Push(TemplateImageIntegratorSession& session, const Frame& frame, const qz::fpw::PhysicalFieldMap& fields,
            real32_t focus_scale = 1.0f) {
    session.PushImage(tpl_, frame.get(), focus_scale, terminal_, fields, {}, "passport", {});
  }

  Bundle bundle_;
  std::shared_ptr<TemplateFieldRequirements> requirements_ = std::make_shared<TemplateFieldRequirements>();
  qz::tplfinder::Template tpl_{{}, {}, {{"side", "L"}, {"DPI", "300"}}, {}, true, false};
  std::map<std::string, bool> terminal_;
  int configurations_ = 0;
};

bool SamePixels(const PixImg& a, const PixImg& b) {
  return a.width == b.width && a.height == b.height && cv::norm(MatOf(a), MatOf(b), cv::NORM_INF) == 0;
}

TEST_F(SessionTest, KeepsTheSharpestFrameWithoutGlare) {
  const Frame blurred("blurred.png"), sharp("sharp.png"), glare("glare.png");
  const auto session = Spawn(R"(, "compute_absent_flare": true)");
  const auto& result = session->GetResult();
  Push(*session, blurred, GlyphFields());
  ASSERT_EQ(session->GetSamples().size(), 1u);
  const auto& first = session->GetSamples()[0];
  EXPECT_EQ(first.flare, 1.0f);
  EXPECT_FLOAT_EQ(first.confidence, 0.99f);
  EXPECT_GT(first.focus, 0.0f);
  EXPECT_TRUE(SamePixels(result.image.Get(), blurred.get()));
  EXPECT_EQ(result.attributes.at("template_image_count"), "1");
  EXPECT_EQ(result.attributes.at("best_shot"), "good");

  Push(*session, sharp, GlyphFields());
  Push(*session, glare, GlyphFields());
  EXPECT_TRUE(SamePixels(result.image.Get(), sharp.get()));
  EXPECT_EQ(result.attributes.at("TemplateImage"), "true");
  EXPECT_EQ(result.attributes.at("template_image_count"), "2");
  EXPECT_EQ(result.attributes.at("best_shot"), "good");
  EXPECT_EQ(result.attributes.at("side"), "L");  // decided by the attributes session
  EXPECT_EQ(result.attributes.at("DPI"), "300");
  EXPECT_TRUE(result.is_accepted);
  EXPECT_EQ(result.score, 1.0);
  EXPECT_EQ(result.weight, 3.0);
  EXPECT_EQ(result.count, 3);
  const auto& glared = session->GetSamples().back();
  EXPECT_EQ(glared.sequence, 2);
  EXPECT_EQ(glared.flare, 0.0f);
  EXPECT_FALSE(glared.is_accepted);
  EXPECT_FALSE(glared.image.HasPixels());  // it can never rank first

  session->Reset();
  EXPECT_FALSE(result.image.HasPixels());
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(session->GetSamples().size(), 3u);
  EXPECT_EQ(session->GetFrameCount(), 3);
}

TEST_F(SessionTest, FirstPushIsStoredEvenWhenRejected) {
  const Frame glare("glare.png");
  const auto session = Spawn(R"(, "compute_absent_flare": true)");
  Push(*session, glare, GlyphFields());
  EXPECT_TRUE(SamePixels(session->GetResult().image.Get(), glare.get()));
  EXPECT_EQ(session->GetResult().attributes.at("best_shot"), "bad");
  EXPECT_EQ(session->GetResult().attributes.at("template_image_count"), "1");
  EXPECT_FALSE(session->GetResult().is_accepted);
}

TEST_F(SessionTest, FixedScoresForSwitchedOffAndMissingFields) {
  const Frame sharp("sharp.png");
  {
    const auto session = Spawn(R"(, "use_flare": false, "use_confidence": false, "use_focus": false)");
    Push(*session, sharp, GlyphFields());
    const auto& s = session->GetSamples()[0];
    EXPECT_EQ(s.flare, 2.0f);
    EXPECT_EQ(s.confidence, 2.0f);
    EXPECT_EQ(s.focus, 2.0f);
    Push(*session, sharp, {});  // the required field is missing
    EXPECT_EQ(session->GetSamples()[1].flare, -2.0f);
    EXPECT_EQ(session->GetSamples()[1].confidence, -1.0f);
    EXPECT_FALSE(session->GetSamples()[1].is_accepted);
  }
  {
    // The missing field's logical name is terminal: the frame is complete,
    // scored on its (no) present fields: 1.5 each.
    requirements_->phys2logic["number"] = "document_number";
    terminal_["document_number"] = true;
    const auto session = Spawn(R"(, "compute_absent_flare": true)");
    Push(*session, sharp, {});
    EXPECT_EQ(session->GetSamples()[0].flare, 1.5f);
    EXPECT_EQ(session->GetSamples()[0].confidence, 1.5f);
  }
  {
    requirements_->required_fields.clear();  // nothing required: 1.0 each
    const auto session = Spawn(R"(, "compute_absent_flare": true)");
    Push(*session, sharp, {});
    EXPECT_EQ(session->GetSamples()[0].flare, 1.0f);
    EXPECT_EQ(session->GetSamples()[0].confidence, 1.0f);
  }
}

TEST_F(SessionTest, FlareFieldOrItsAbsence) {
  const Frame glare("glare.png");
  {
    const auto session = Spawn("");
    try {
      Push(*session, glare, GlyphFields());
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "TemplateImageIntegratorSession failed: wrong input fields, check config for flare field");
    }
    // The attributes session took the frame; no sample, no image.
    EXPECT_EQ(session->GetResult().attributes.at("side"), "L");
    EXPECT_TRUE(session->GetSamples().empty());
    EXPECT_FALSE(session->GetResult().image.HasPixels());
    EXPECT_EQ(session->GetFrameCount(), 0);
  }
  {
    // A "flare_" field's image is the mask: an empty one sees no glare.
    const auto session = Spawn("");
    qz::fpw::PhysicalFieldMap fields = GlyphFields();
    qz::fpw::PhysicalField mask_field = TextField("flare_mask", {}, 0, 0, 160, 100);
    MatOf(mask_field.GetImage()->GetLeadOverlayRef()).setTo(0);
    fields.emplace("flare_mask", std::move(mask_field));
    Push(*session, glare, fields);
    EXPECT_EQ(session->GetSamples()[0].flare, 1.0f);
  }
}

TEST_F(SessionTest, ReleasesFramesThatCanNoLongerBecomeTheResult) {
  // 1000 frames: better and better ones, each with a frame that misses the
  // required field after it. Only the kept frame's copy remains.
  const Frame sharp("sharp.png");
  const auto session = Spawn(R"(, "compute_absent_flare": true)");
  const qz::fpw::PhysicalFieldMap fields = GlyphFields();
  for (int i = 0; i < 1000; ++i) {
    if (i % 2 == 0) {
      Push(*session, sharp, fields, 1.0f + static_cast<float>(i));
    } else {
      Push(*session, sharp, {});
    }
    ASSERT_TRUE(SamePixels(session->GetResult().image.Get(), sharp.get())) << i;
  }
  std::size_t holding = 0;
  for (const auto& sample : session->GetSamples()) holding += sample.image.HasPixels();
  EXPECT_EQ(session->GetSamples().size(), 1000u);
  EXPECT_EQ(holding, 0u);
  EXPECT_EQ(session->GetResult().attributes.at("template_image_count"), "999");
  EXPECT_EQ(session->GetLastReplacement(), 998);
}

qz::tplfinder::Template WithAttributes(std::map<std::string, std::string> attributes) {
  qz::tplfinder::Template tpl;
  tpl.attributes = std::move(attributes);
  return tpl;
}

void PushAttributes(TemplateImageIntegratorSession& session, std::map<std::string, std::string> attributes) {
  qz::tplfinder::Template tpl = WithAttributes(std::move(attributes));
  const PixImg none{};
  session.PushImage(tpl, none, 1.0f, {}, {}, {}, "", {});
}

TEST(PriorityAttributes, DecidesByCountsAndShares) {
  Bundle bundle("priority");
  bundle.Write("p.json", R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
      "settings": {"priority": ["A", "B", "C"], "min_samples": 2, "min_percents": 50, "attribute": "v"}})");
  const auto session = bundle.Integrator("p.json")->SpawnSession(nullptr, {});
  const auto& result = session->GetResult();
  PushAttributes(*session, {{"v", "B"}, {"o", "1"}});
  EXPECT_EQ(result.attributes.at("v"), "B");
  PushAttributes(*session, {{"v", "A"}, {"o", "2"}});
  EXPECT_EQ(result.attributes.at("v"), "C");  // the lowest priority; A has one sample
  PushAttributes(*session, {{"w", "x"}});      // without the attribute: nothing changes
  EXPECT_EQ(result.weight, 2.0);
  EXPECT_EQ(result.attributes.count("w"), 0u);
  PushAttributes(*session, {{"v", "A"}, {"o", "3"}});
  EXPECT_EQ(result.attributes.at("v"), "A");  // 2 samples, 2 x 100 / 3 = 66 %
  EXPECT_EQ(result.attributes.at("o"), "3");
  session->Reset();
  EXPECT_TRUE(result.attributes.empty());
  PushAttributes(*session, {{"v", "Z"}, {"o", "4"}});  // unlisted: counted, no sample
  EXPECT_EQ(result.attributes.at("o"), "4");
  EXPECT_EQ(result.attributes.at("v"), "A");  // A: 2 samples of 4 frames, 50 %
  EXPECT_FALSE(result.image.HasPixels());
}

TEST(MultiAttributes, ChildSessionsPerAttributeNameAndTheirAttributesGathered) {
  Bundle bundle("multi");
  bundle.Write("side.json", R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
      "settings": {"priority": ["L", "R"], "attribute": "side"}})");
  bundle.Write("x.json", R"({"mclass": "TemplateImageIntegrator", "type": "priority_attributes",
      "settings": {"priority": ["1", "2"], "attribute": "x"}})");
  bundle.Write("m.json", R"({"mclass": "TemplateImageIntegrator", "type": "multi_attributes",
      "settings": {"attributes_list": {"side": "side.json", "x": "x.json"}}})");
  const auto session = bundle.Integrator("m.json")->SpawnSession(nullptr, {});
  const auto& result = session->GetResult();
  PushAttributes(*session, {});
  EXPECT_EQ(result.weight, 1.0);
  EXPECT_TRUE(result.attributes.empty());
  PushAttributes(*session, {{"side", "L"}, {"x", "1"}, {"y", "q"}});
  EXPECT_EQ(result.attributes, (std::map<std::string, std::string>{{"side", "L"}, {"x", "1"}, {"y", "q"}}));
  PushAttributes(*session, {{"side", "R"}, {"x", "2"}, {"y", "w"}});
  // "y" has no child: it keeps its first value; "side" and "x" show their
  // children's decisions.
  EXPECT_EQ(result.attributes, (std::map<std::string, std::string>{{"side", "L"}, {"x", "1"}, {"y", "q"}}));
  EXPECT_EQ(result.weight, 3.0);
  EXPECT_FALSE(result.image.HasPixels());
  session->Reset();
  EXPECT_TRUE(result.attributes.empty());
  PushAttributes(*session, {});
  EXPECT_EQ(result.attributes.at("side"), "L");  // gathered again from the children
}

TEST(MultiAttributes, TemplateIntegratorChildrenWithoutRequirements) {
  Bundle bundle("multi_child");
  bundle.Write("attrs.json", kPriority);
  bundle.Write("child.json", R"({"mclass": "TemplateImageIntegrator", "type": "template_image_integrator",
      "settings": {"attributes_integrator": "attrs.json", "use_flare": false}})");
  bundle.Write("m.json", R"({"mclass": "TemplateImageIntegrator", "type": "multi_attributes",
      "settings": {"attributes_list": {"__default__": "child.json"}}})");
  const auto session = bundle.Integrator("m.json")->SpawnSession(nullptr, {});
  const Frame sharp("sharp.png");
  qz::tplfinder::Template tpl = WithAttributes({{"side", "R"}});
  const qz::fpw::PhysicalFieldMap fields = GlyphFields();
  session->PushImage(tpl, sharp.get(), 1.0f, {}, fields, {}, "", {});
  EXPECT_EQ(session->GetResult().attributes.at("TemplateImage"), "true");
  EXPECT_EQ(session->GetResult().attributes.at("best_shot"), "good");
}

}  // namespace
