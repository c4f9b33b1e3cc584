// Template sessions over several frames: formatting and the field filter,
// confirmation by "__template_confirmed__", field, image and template image
// integration through the test integrators, the terminal decision, the
// derived field sets and the session's reset.

#include <gtest/gtest.h>

#include "common/json_document.h"
#include "recognizer/postprocessing/tests/test_support.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"

namespace tolvex_internal {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::MakeField;
using testing::MakeImage;
using testing::Text;
using Names = std::set<std::string>;
using Options = std::map<std::string, std::string>;

// The template: the "mrz" field confirms it, the name is copied to "full",
// the group derives name and date from the MRZ.
constexpr char kTemplate[] = R"({
  "config": "cfg.json", "size": [100, 50], "zones": {},
  "fields": {"name": {"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"}}},
  "field_group_preprocessors": {"g": {"workflow": {"mclass": "FieldGroupProcessingWorkflow", "type": "pp_test_group",
                                                   "settings": {"produced": {"mrz": ["name", "date"]}}}}},
  "expected_fields": [["name", "date"]],
  "formatters": [
    {"formatter": {"mclass": "Postprocessor", "type": "dummy", "settings": {"insert_fields": {"__template_confirmed__": "1"}}},
     "input_fields": ["mrz"], "output_fields": ["__template_confirmed__"]},
    {"formatter": {"mclass": "Postprocessor", "type": "clone", "settings": {"cloning_map": {"name": "full"}}},
     "input_fields": ["name"], "output_fields": ["name", "full"]}],
  "integrators": {"__default__": "last.json"},
  "image_integrators": {"photo": "image.json"},
  "template_integrator": {"integrator": "ti.json", "config": "req.json"}
})";

void Replace(std::string& text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
}

class TemplateSession : public ::testing::Test {
 protected:
  void Load(const std::string& node_text) {
    bundle_.Write("last.json", R"({"mclass": "OcrFieldIntegrator", "type": "pp_test_last", "settings": {"terminal_after": 2}})");
    bundle_.Write("image.json", R"({"mclass": "ImageIntegrator", "type": "pp_test_image", "settings": {}})");
    bundle_.Write("ti.json", R"({"mclass": "TemplateImageIntegrator", "type": "pp_test_template", "settings": {}})");
    bundle_.Write("req.json", "{}");
    bundle_.Write("cfg.json", R"({"name": "page", "size_mm": [10.0, 5.0], "size_px": [150, 75],
                                  "features": {"mclass": "TemplateFeatures", "type": "dummy", "content": {}}})");
    bundle_.Write("t.json", node_text);
    const qz::yajl::Document document = qz::yajl::LoadDocument(bundle_.Path("t.json"));
    const qz::yajl::Node node(document);
    tpl_->Init(node, bundle_.Path(""), "doc", "page");
    stage_ = std::make_unique<TmplPostprocessor>(node, bundle_.Path(""), "doc", &tpl_);
  }

  // The physical fields of one frame; every field lies on template "page".
  static qz::fpw::PhysicalFieldMap Frame(const std::string& name_text) {
    qz::fpw::PhysicalFieldMap fields;
    const auto add = [&](const std::string& key, std::int32_t type, const std::string& text, bool image) {
      qz::fpw::PhysicalField field(type, "page", MakeField(text, 0.75f),
                                   qz::fpw::FieldQuad{{10, 20}, {40, 20}, {40, 30}, {10, 30}});
      if (image) field.GetImage() = MakeImage(4, 3, 100);
      fields.emplace(key, std::move(field));
    };
    add("mrz", qz::fpw::PhysicalField::kTextField, "P<X", true);
    add("name", qz::fpw::PhysicalField::kTextField, name_text, true);
    add("date", qz::fpw::PhysicalField::kValueField, "2020", false);
    add("photo", qz::fpw::PhysicalField::kImageField, "", true);
    add("page", qz::fpw::PhysicalField::kTemplateImageField, "", true);
    add("anim", qz::fpw::PhysicalField::kAnimationField, "x", true);
    return fields;
  }

  // A session run over `frames` frames of an unconfirmed template.
  std::unique_ptr<TmplPostprocessorSession> RunFrames(const Options& options, int frames) {
    auto session = stage_->SpawnSession(options, required_);
    qz::tplfinder::Template found;
    found.confirmed = false;
    for (int i = 0; i < frames; ++i) {
      std::map<std::string, StringField> result;
      session->Process(Frame("A"), result, found);
    }
    return session;
  }

  Bundle bundle_ = Bundle::Temp();
  std::unique_ptr<DocumentTemplate> tpl_ = std::make_unique<DocumentTemplate>();
  std::unique_ptr<TmplPostprocessor> stage_;
  Names required_{"mrz", "name", "date", "full", "__template_confirmed__"};
};

TEST_F(TemplateSession, DerivesItsResultAndDependentFields) {
  Load(kTemplate);
  const Options options;
  const auto session = stage_->SpawnSession(options, required_);
  EXPECT_EQ(session->GetFieldDependents(), (std::map<std::string, Names>{{"__template_confirmed__", {"__template_confirmed__"}},
                                                                          {"date", {"date"}},
                                                                          {"full", {"full"}},
                                                                          {"mrz", {"__template_confirmed__", "date", "name"}},
                                                                          {"name", {"full", "name"}}}));
  EXPECT_EQ(session->GetTemplateSize().width, 100);
  EXPECT_FALSE(session->IsTerminal());
}

TEST_F(TemplateSession, ConfirmsIntegratesAndCompletesOverFrames) {
  Load(kTemplate);
  const Options options{{"enableForensicZones", "true"}};
  const auto session = stage_->SpawnSession(options, required_);
  qz::tplfinder::Template found;
  found.confirmed = false;

  std::map<std::string, StringField> result{{"date", testing::MakeRecord("date", "kept")}};
  session->Process(Frame("ANNA"), result, found);
  // Types 0 and 3 that are result fields or formatter outputs; "mrz" is a
  // formatter input only.
  EXPECT_EQ(Names({"__template_confirmed__", "date", "full", "name"}),
            Names([&] { Names keys; for (const auto& e : result) keys.insert(e.first); return keys; }()));
  EXPECT_EQ(Text(result.at("date").field), "kept") << "entries already there are kept";
  EXPECT_EQ(result.at("name").field.attributes.at("checked_zones"), R"({"page":{"rects":[[10,20,30,10]]}})");
  EXPECT_EQ(result.at("__template_confirmed__").field.attributes.count("checked_zones"), 0u);

  // The frame's result confirmed the template: everything integrates.
  const FieldIntegratorSessions& integrations = session->GetFieldIntegratorSessions();
  EXPECT_EQ(integrations.size(), 4u);
  EXPECT_EQ(integrations.at("name")->GetCount(), 1u);
  // The name derives from the MRZ and from itself, both text fields with
  // images; the date's sources are a value field and the MRZ.
  EXPECT_EQ(integrations.at("name")->GetResult().field.attributes.at("weighting_images"), "2");
  EXPECT_EQ(integrations.at("date")->GetResult().field.attributes.at("weighting_images"), "1");
  const auto& images = session->GetImageFields();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_DOUBLE_EQ(images.at("photo").confidence, 0.75);
  EXPECT_TRUE(images.at("photo").is_accepted);
  EXPECT_TRUE(images.at("photo").is_terminal);
  EXPECT_EQ(images.at("photo").frames_count, 1);
  EXPECT_EQ(images.at("photo").image.Get().width, 4);
  EXPECT_DOUBLE_EQ(images.at("page").confidence, 0.5);
  EXPECT_EQ(images.at("page").attributes.at("template"), "page");
  EXPECT_EQ(images.at("page").attributes.at("terminal_fields"), "4");
  EXPECT_FALSE(session->IsTerminal());

  found.confirmed = true;  // as the recognizer sets it
  std::map<std::string, StringField> second;
  session->Process(Frame("ANNA B"), second, found);
  EXPECT_EQ(Text(integrations.at("name")->GetResult().field), "ANNA B");
  EXPECT_EQ(session->GetImageFields().at("photo").frames_count, 2);
  EXPECT_TRUE(session->IsTerminal()) << "name and date integrated twice";

  session->Reset();
  EXPECT_FALSE(session->IsTerminal());
  EXPECT_TRUE(session->GetImageFields().empty());
  EXPECT_TRUE(session->GetFieldIntegratorSessions().empty());
}

TEST_F(TemplateSession, UnconfirmedFramesIntegrateNothing) {
  std::string node = kTemplate;
  Replace(node, R"("__template_confirmed__": "1")", R"("other": "1")");
  Load(node);
  const Options options;
  const auto session = stage_->SpawnSession(options, required_);
  qz::tplfinder::Template found;
  found.confirmed = false;
  std::map<std::string, StringField> result;
  session->Process(Frame("ANNA"), result, found);
  ASSERT_EQ(result.count("name"), 1u);
  EXPECT_EQ(result.at("name").field.attributes.count("checked_zones"), 0u) << "zones are off";
  EXPECT_TRUE(session->GetFieldIntegratorSessions().empty());
  EXPECT_TRUE(session->GetImageFields().empty());
  EXPECT_FALSE(session->IsTerminal());
}

TEST_F(TemplateSession, StoppersOffKeepEverythingOpen) {
  Load(kTemplate);
  for (const char* value : {"true", "0", "False"}) {
    const Options options{{"enableStoppers", value}};
    EXPECT_TRUE(RunFrames(options, 2)->IsTerminal()) << value;
  }
  const Options options{{"enableStoppers", "false"}};
  const auto session = RunFrames(options, 2);
  EXPECT_FALSE(session->IsTerminal());
  EXPECT_FALSE(session->GetFieldIntegratorSessions().at("name")->GetResult().is_terminal);
  EXPECT_FALSE(session->GetImageFields().at("photo").is_terminal);
}

TEST_F(TemplateSession, EmptyExpectedFieldsCompleteOnTheFirstFrame) {
  std::string node = kTemplate;
  Replace(node, R"([["name", "date"]])", "[]");
  Replace(node, R"("__template_confirmed__": "1")", R"("other": "1")");
  Load(node);
  const Options options;
  // Never confirmed, nothing integrated, yet complete.
  EXPECT_TRUE(RunFrames(options, 1)->IsTerminal());
  // So is a template whose one alternative is empty, unless stoppers are off.
  std::string empty_alternative = kTemplate;
  Replace(empty_alternative, R"([["name", "date"]])", "[[]]");
  Load(empty_alternative);
  EXPECT_TRUE(RunFrames(options, 1)->IsTerminal());
  const Options stoppers_off{{"enableStoppers", "false"}};
  EXPECT_FALSE(RunFrames(stoppers_off, 1)->IsTerminal());
}

TEST_F(TemplateSession, AnImageFieldNeedsAnIntegrator) {
  Load(kTemplate);
  const Options options;
  const auto session = stage_->SpawnSession(options, required_);
  qz::tplfinder::Template found;
  auto fields = Frame("A");
  qz::fpw::PhysicalField signature = fields.at("photo");
  fields.emplace("signature", signature);
  std::map<std::string, StringField> result;
  EXPECT_EQ(ErrorOf([&] { session->Process(fields, result, found); }),
            "No image_integrator (and no \"__default__\") for field \"signature\" is set");
  // The session is usable again: its lock was released.
  fields.erase("signature");
  session->Process(fields, result, found);
}

TEST_F(TemplateSession, WithoutFormattersAndGroupsEachFieldDependsOnItself) {
  Load(R"({"config": "cfg.json", "zones": {}, "fields": {}, "expected_fields": [], "formatters": [],
           "integrators": {}, "image_integrators": {}})");
  const Options options;
  const Names required{"a", "b"};
  const auto session = stage_->SpawnSession(options, required);
  EXPECT_EQ(session->GetFieldDependents(), (std::map<std::string, Names>{{"a", {"a"}}, {"b", {"b"}}}));
}

}  // namespace
}  // namespace tolvex_internal
