// Document sessions over frames: merging, integration overlay, field, image
// and forensic slot lists, rejection, filtering, forensic check fields with
// rescaled zones, animated fields, the terminal decision, dumps and the
// failures that must stay failures (or must not).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json_document.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/postprocessor_runs.h"
#include "recognizer/postprocessing/tests/test_support.h"

namespace tolvex_internal {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::MakeField;
using testing::MakeImage;
using testing::MakeRecord;
using testing::Text;
using Names = std::set<std::string>;

class FakeIntegration final : public qz::ocr::OcrFieldIntegratorSession {
 public:
  FakeIntegration(qz::ocr::OcrField field, bool terminal, std::size_t count) : count_(count) {
    result_.field = std::move(field);
    result_.is_terminal = terminal;
  }
  void AddField(const qz::ocr::OcrField&, const std::vector<PixImg>&, const std::string&) override {}
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  qz::ocr::OcrFieldIntegrationResult GetResult() const override { return result_; }
  void Reset() override {}
  std::size_t GetCount() const override { return count_; }

 private:
  qz::ocr::OcrFieldIntegrationResult result_;
  std::size_t count_;
};

class FakeTemplate final : public TmplPostprocessorSession {
 public:
  void Process(const qz::fpw::PhysicalFieldMap&, std::map<std::string, StringField>&, qz::tplfinder::Template&) override {}
  const FieldIntegratorSessions& GetFieldIntegratorSessions() const override { return integrations; }
  const std::map<std::string, qz::ocr::ImageField>& GetImageFields() const override { return images; }
  const std::map<std::string, Names>& GetFieldDependents() const override { return dependents; }
  qz::common::Size GetTemplateSize() const override { return size; }
  bool IsTerminal() const override { return terminal; }
  void Reset() override {}

  void Integrate(const std::string& name, qz::ocr::OcrField field, bool is_terminal, std::size_t count) {
    integrations[name] = std::make_unique<FakeIntegration>(std::move(field), is_terminal, count);
  }

  FieldIntegratorSessions integrations;
  std::map<std::string, qz::ocr::ImageField> images;
  std::map<std::string, Names> dependents;
  qz::common::Size size{100, 50};
  bool terminal = false;
};

class Queries final : public DocumentFieldQueries {
 public:
  explicit Queries(const DataPostprocessor* group) : group_(group) {}
  const Names& GetSupportedOutputFields(const std::string& type) const override {
    return group_->GetSupportedOutputFields(type);
  }
  const Names& GetSupportedForensicFields(const std::string& type) const override {
    return group_->GetSupportedForensicFields(type);
  }

 private:
  const DataPostprocessor* group_;
};

class Templates final : public DocumentTemplateSource {
 public:
  const DocumentTemplate& GetDocumentTemplate(const std::string&, const std::string& name) const override {
    return *templates.at(name);
  }
  std::map<std::string, std::unique_ptr<DocumentTemplate>> templates;
};

std::string Slot(const std::string& type, const std::string& settings, const std::string& inputs,
                 const std::string& outputs) {
  return R"({"postprocessor": {"mclass": "Postprocessor", "type": ")" + type + R"(", "settings": )" + settings +
         R"(}, "input_fields": )" + inputs + R"(, "output_fields": )" + outputs + "}";
}

class DataSession : public ::testing::Test {
 protected:
  // The group; `extra` adds members to its node.
  void Load(const std::string& extra = "") {
    bundle_.Write("r50.json", R"({"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.5}})");
    bundle_.Write("r99.json", R"({"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.99}})");
    bundle_.Write("g.json", R"({"documentation": {"legal_status": "OK", "validity": "valid"},
      "postprocessors": [)" + Slot("clone", R"({"cloning_map": {"name": "name_copy"}})", R"(["name"])", R"(["name_copy"])") + R"(],
      "forensic_postprocessors": [)" + Slot("dummy", R"({"insert_fields": {"check_a": "passed"}})", R"(["name"])", R"(["check_a"])") + R"(],
      "rejectors": {"__default__": "r50.json", "name": "r99.json"},
      "output_fields": ["name", "name_copy", "surname", "photo", "page", "empty_one", "__type__"],
      "forensic_fields": ["check_a", "check_b", "legal_status"])" + extra + "}");
    const qz::yajl::Document document = qz::yajl::LoadDocument(bundle_.Path("g.json"));
    group_ = std::make_unique<DataPostprocessor>(qz::yajl::Node(document), bundle_.Path(""), "grp");
    settings_.enabled_document_types = {"grp"};
    settings_.disabled_fields["grp"] = {};
    settings_.disabled_forensic_fields["grp"] = {};
    settings_.document_collection = std::make_shared<Queries>(group_.get());
  }

  void AddTemplate(const std::string& name, const std::string& size) {
    bundle_.Write(name + "_cfg.json", R"({"name": ")" + name + R"(", "size_mm": [10.0, 5.0], "size_px": [150, 75],
        "features": {"mclass": "TemplateFeatures", "type": "dummy", "content": {}}})");
    bundle_.Write(name + ".json", R"({"config": ")" + name + R"(_cfg.json", "zones": {}, "fields": {})" + size + "}");
    const qz::yajl::Document document = qz::yajl::LoadDocument(bundle_.Path(name + ".json"));
    auto tpl = std::make_unique<DocumentTemplate>();
    tpl->Init(qz::yajl::Node(document), bundle_.Path(""), "grp", name);
    templates_.templates[name] = std::move(tpl);
  }

  std::unique_ptr<DataPostprocessorSession> Spawn() { return group_->SpawnSession(settings_, required_, &templates_); }

  FakeTemplate& Session(const std::string& name) {
    auto& slot = sessions_[name];
    if (!slot) slot = std::make_unique<FakeTemplate>();
    return static_cast<FakeTemplate&>(*slot);
  }

  // One physical field of each template shows it was seen.
  void See(const std::string& name) {
    physical_[name].emplace("name", qz::fpw::PhysicalField(0, name, MakeField("x"), {}));
    Session(name);
  }

  Bundle bundle_ = Bundle::Temp();
  std::unique_ptr<DataPostprocessor> group_;
  InternalSessionSettings settings_;
  Names required_;
  Templates templates_;
  TmplPostprocessorSessions sessions_;
  PhysicalFieldsByTemplate physical_;
  StringFieldsByTemplate strings_;
};

TEST_F(DataSession, MergesIntegratesPostprocessesAndRejects) {
  Load();
  See("back");
  See("front");
  strings_["back"] = {{"name", MakeRecord("name", "BOB", 0.9f)}, {"surname", MakeRecord("surname", "OLD", 0.9f)}};
  strings_["front"] = {{"name", MakeRecord("name", "ANNA", 0.9f)}, {"unknown", MakeRecord("unknown", "U")}};
  Session("front").Integrate("surname", MakeField("SMITH", 0.3f, true), true, 3);
  const qz::ocr::OcrField empty{qz::ocr::OcrString(), qz::ocr::ConfidenceInfo()};
  Session("back").Integrate("empty_one", empty, true, 1);

  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  const RecognitionResult& result = session->GetResult();
  EXPECT_EQ(result.seen_templates, Names({"back", "front"}));
  EXPECT_EQ(result.document_type, "grp");
  EXPECT_EQ(result.processed_frames, 1);
  const auto& fields = result.text_fields;
  EXPECT_EQ(Names([&] { Names n; for (const auto& e : fields) n.insert(e.first); return n; }()),
            Names({"empty_one", "name", "name_copy", "surname"}))
      << "unsupported fields are dropped";
  // The later template in name order delivers the name; its own rejector
  // (0.99) withdraws it, the copy passes the default one.
  EXPECT_EQ(Text(fields.at("name").field), "ANNA");
  EXPECT_FALSE(fields.at("name").is_accepted);
  EXPECT_TRUE(fields.at("name_copy").is_accepted);
  EXPECT_EQ(fields.at("name").field.confidence.entries.back().class_name, "Rejector");
  // The integrated value replaces the frame's.
  EXPECT_EQ(Text(fields.at("surname").field), "SMITH");
  EXPECT_TRUE(fields.at("surname").is_terminal);
  EXPECT_FALSE(fields.at("surname").is_accepted) << "0.3 is below the default threshold";
  const StringField& no_cells = fields.at("empty_one");
  EXPECT_FALSE(no_cells.is_accepted);
  EXPECT_DOUBLE_EQ(no_cells.confidence, 0.0);
  ASSERT_EQ(no_cells.field.confidence.entries.size(), 2u);
  EXPECT_EQ(no_cells.field.confidence.entries[0].cumulative_confidence, 0.0f);
  EXPECT_TRUE(result.forensic_check_fields.empty()) << "forensics are off";
  EXPECT_FALSE(result.is_terminal);
}

TEST_F(DataSession, ForensicFieldsBecomeCheckFieldsWithRescaledZones) {
  Load();
  AddTemplate("front", R"(, "size": [100, 50])");
  AddTemplate("id", R"(, "size": [100, 50])");
  See("front");
  See("id");  // a template name of two letters is its own zone name
  Session("id").size = {10, 10};
  settings_.options = {{"enableForensics", "true"}, {"enableForensicZones", "true"}};
  strings_["front"] = {{"name", MakeRecord("name", "ANNA", 0.9f)}};
  strings_["front"]["name"].field.attributes["checked_zones"] = R"({"front_ir":{"rects":[[10,20,301,40]]}})";
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  const RecognitionResult& result = session->GetResult();
  const auto& checks = result.forensic_check_fields;
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks.at("check_a").value, "passed");
  EXPECT_EQ(checks.at("check_b").value, "undefined");
  EXPECT_EQ(checks.at("check_b").attributes, (std::map<std::string, std::string>{{"reason", "forensic field is auto-generated"}}));
  EXPECT_DOUBLE_EQ(checks.at("check_b").confidence, 1.0);
  EXPECT_EQ(checks.at("legal_status").value, "OK");
  // Template sizes 100 x 50 and 10 x 10, pixel sizes 150 x 75: 1.5 both ways.
  EXPECT_EQ(checks.at("legal_status").attributes.at("checked_zones"),
            R"({"front":{"rects":[[0,0,150,75]]},"id":{"rects":[[0,0,15,15]]}})");
  // The check made from the name took over its zones, rescaled.
  EXPECT_EQ(checks.at("check_a").attributes.at("checked_zones"), R"({"front_ir":{"rects":[[15,30,451,60]]}})");
  EXPECT_EQ(result.text_fields.count("legal_status"), 0u);
  EXPECT_EQ(result.text_fields.at("name").field.attributes.count("checked_zones"), 0u)
      << "zones are reported on check fields only";
  EXPECT_EQ(Text(result.text_fields.at("name").field), "ANNA");
}

TEST_F(DataSession, ZoneRescalingRefusesSizesThatCannotScale) {
  Load();
  AddTemplate("front", "");  // no "size": 0 x 0
  See("front");
  settings_.options = {{"enableForensics", "true"}, {"enableForensicZones", "true"}};
  const auto session = Spawn();
  EXPECT_EQ(ErrorOf([&] { session->Process(physical_, strings_, sessions_, false); }),
            "Cannot rescale zones of field \"legal_status\": template \"front\" has no positive size");

  qz::ocr::OcrField field = MakeField("x");
  const TemplateLookup lookup = [&](const std::string& name) -> const DocumentTemplate& {
    return *templates_.templates.at(name);
  };
  AddTemplate("big", R"(, "size": [1, 1])");
  field.attributes["focus_zones"] = R"({"big_uv":{"rects":[[2000000000,0,1,1]]}})";
  EXPECT_EQ(ErrorOf([&] { RescaleZoneRects(lookup, field, "f", "focus_zones"); }),
            "Zone rectangle of field \"f\" on template \"big\" is outside the 32-bit range after scaling");
  field.attributes["focus_zones"] = R"({"big_ovd":{"rects":[[1,2,3]]}})";
  EXPECT_EQ(ErrorOf([&] { RescaleZoneRects(lookup, field, "f", "focus_zones"); }),
            "Incorrect rectangle format in attributes for \"f\".");
  field.attributes["focus_zones"] = R"({"bigovd":{"rects":[[1,2,3,4]]}})";
  EXPECT_EQ(ErrorOf([&] { RescaleZoneRects(lookup, field, "f", "focus_zones"); }), "map::at")
      << "a name ending \"ovd\" without the underscore names its own template";
  field.attributes["focus_zones"] = R"({"big":{"rects":[[1,2,3,4]]},"big_ir":{"rects":[]}})";
  RescaleZoneRects(lookup, field, "f", "focus_zones");
  EXPECT_EQ(field.attributes.at("focus_zones"), R"({"big":{"rects":[[150,150,450,300]]}})");
  field.attributes["focus_zones"] = "{}";
  RescaleZoneRects(lookup, field, "f", "focus_zones");
  EXPECT_EQ(field.attributes.at("focus_zones"), "{}");
}

TEST_F(DataSession, TerminalDecisionFollowsTemplatesAndExpectedSets) {
  Load(R"(, "expected_templates": [["front", "back_tracked"], ["other"]])");
  See("front");
  See("extra");
  Session("front").terminal = true;
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, true);
  EXPECT_EQ(session->GetResult().terminal_templates, Names({"front"}));
  EXPECT_FALSE(session->GetResult().is_terminal) << "tracking: back_tracked must be seen";
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_FALSE(session->GetResult().is_terminal) << "a satisfied set still needs all seen templates terminal";
  Session("extra").terminal = true;
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_TRUE(session->GetResult().is_terminal);
  Session("front").terminal = false;
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_TRUE(session->GetResult().is_terminal) << "once terminal, always terminal";

  session->Reset();
  EXPECT_FALSE(session->GetResult().is_terminal);
  EXPECT_TRUE(session->GetResult().seen_templates.empty());
  EXPECT_EQ(session->GetResult().processed_frames, 0);
}

TEST_F(DataSession, StoppersAreOffOnlyForExactlyFalse) {
  Load();
  See("front");
  Session("front").terminal = true;
  Session("front").Integrate("surname", MakeField("S", 0.9f, true), true, 2);
  for (const std::string value : {"False", "0", "true"}) {
    settings_.options = {{"enableStoppers", value}};
    const auto session = Spawn();
    session->Process(physical_, strings_, sessions_, false);
    EXPECT_TRUE(session->GetResult().is_terminal) << value;
  }
  settings_.options = {{"enableStoppers", "false"}};
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_FALSE(session->GetResult().is_terminal);
  EXPECT_FALSE(session->GetResult().text_fields.at("surname").is_terminal);
}

TEST_F(DataSession, DisabledFieldsImagesAndDocumentTypes) {
  Load();
  See("front");
  settings_.disabled_fields["grp"] = {"name", "page", "photo"};
  physical_["front"].emplace("page", qz::fpw::PhysicalField(2, "front", MakeField(""), {}));
  Session("front").images["photo"].name = "photo";
  Session("front").images["page"].name = "page";
  Session("front").images["stray"].name = "stray";
  strings_["front"] = {{"name", MakeRecord("name", "N")}, {"surname", MakeRecord("surname", "S")},
                       {"page", MakeRecord("page", "P")}};
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  const RecognitionResult& result = session->GetResult();
  EXPECT_EQ(result.text_fields.count("name"), 0u);
  EXPECT_EQ(result.text_fields.count("page"), 1u) << "template images stay";
  EXPECT_EQ(result.image_fields.count("page"), 1u);
  EXPECT_EQ(result.image_fields.count("photo"), 0u);
  EXPECT_EQ(result.image_fields.count("stray"), 0u);

  // A recognised type that is not enabled changes no reported field.
  strings_["front"]["__type__"] = MakeRecord("__type__", "other.type");
  strings_["front"]["surname"] = MakeRecord("surname", "NEW");
  Session("front").terminal = true;
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_EQ(Text(result.text_fields.at("surname").field), "S");
  EXPECT_EQ(result.processed_frames, 1);
  EXPECT_TRUE(result.is_terminal);
}

TEST_F(DataSession, FailuresAreExceptionsNeverCrashes) {
  Load();
  See("front");
  strings_["front"] = {{"name", MakeRecord("name", "N")}};
  const auto session = Spawn();
  // A seen template without a session.
  TmplPostprocessorSessions missing;
  EXPECT_EQ(ErrorOf([&] { session->Process(physical_, strings_, missing, false); }), "map::at");
  session->Process(physical_, strings_, sessions_, false);

  bundle_.Write("g2.json", R"({"postprocessors": [], "rejectors": {"name": "r50.json"}, "output_fields": ["name", "x"]})");
  const qz::yajl::Document document = qz::yajl::LoadDocument(bundle_.Path("g2.json"));
  const DataPostprocessor no_default(qz::yajl::Node(document), bundle_.Path(""), "grp");
  const auto other = no_default.SpawnSession(settings_, required_, nullptr);
  strings_["front"]["x"] = MakeRecord("x", "X");
  EXPECT_EQ(ErrorOf([&] { other->Process(physical_, strings_, sessions_, false); }),
            "No rejector (and no \"__default__\") for field \"x\" is set");
}

TEST_F(DataSession, ForensicImageCacheOutlivesTheFrame) {
  const auto counter = [](const std::string& output) {
    return R"([{"postprocessor": {"mclass": "ImagePostprocessor", "type": "pp_test_image_counter", "settings": {"output": ")" +
           output + R"("}}, "input_fields": ["photo"], "output_fields": [")" + output + R"("]}])";
  };
  Load(R"(, "image_postprocessors": )" + counter("surname") + R"(, "forensic_image_postprocessors": )" +
       counter("empty_one"));
  See("front");
  Session("front").images["photo"].name = "photo";
  settings_.options = {{"enableForensics", "true"}};
  const auto session = Spawn();
  for (int frame = 0; frame < 3; ++frame) session->Process(physical_, strings_, sessions_, false);
  const auto& fields = session->GetResult().text_fields;
  EXPECT_EQ(Text(fields.at("surname").field), "1") << "the image list's cache lives for one frame";
  EXPECT_EQ(Text(fields.at("empty_one").field), "3") << "the forensic image list's cache lives on";
  EXPECT_EQ(fields.count("empty_one_cached"), 0u);
  session->Reset();
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_EQ(Text(session->GetResult().text_fields.at("empty_one").field), "1");
}

TEST_F(DataSession, AnimatedFieldsGatherTheirFrames) {
  Load();
  See("front");
  qz::fpw::PhysicalField frame(4, "front", MakeField(""), {});
  frame.GetImage() = MakeImage(3, 2, 7);
  physical_["front"].emplace("holo", frame);
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_EQ(session->GetResult().animated_fields.at("holo").images.size(), 2u);
  EXPECT_EQ(session->GetResult().animated_fields.at("holo").images[1].Get().width, 3);
}

TEST_F(DataSession, CollectsTerminalFieldGroups) {
  Load();
  See("front");
  FakeTemplate& front = Session("front");
  front.dependents = {{"mrz", {"name", "date"}}, {"name", {"name"}}, {"none", {}}, {"late", {"absent"}}};
  front.Integrate("name", MakeField("N"), true, 1);
  front.Integrate("date", MakeField("D"), false, 1);
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  Names out{"stale"};
  session->CollectTerminalFieldGroups(out, sessions_);
  EXPECT_EQ(out, Names({"name"}));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t DataLength(const std::string& path) {
  const qz::yajl::Document document(ReadFile(path), path);
  return qz::yajl::Node(document).Child("data").Length();
}

TEST_F(DataSession, DumpsAreValidJsonWithOneObjectPerFrame) {
  Load();
  See("front");
  const std::string folder = bundle_.temp_dir + "/dumps";
  settings_.options = {{"modellingMask", "rejector|data_postprocessor"}, {"debugDirectory", folder},
                       {"serializeOcrStrings", ""}};
  strings_["front"] = {{"name", MakeRecord("name", "N", 0.9f)}, {"../evil", MakeRecord("../evil", "E")},
                       {"a/b", MakeRecord("a/b", "E")}};
  {
    const auto session = Spawn();
    session->Process(physical_, strings_, sessions_, false);
    // A confidence that is not a number breaks only that frame's dump object.
    strings_["front"]["name"].field.confidence.entries.back().cumulative_confidence = std::nanf("");
    session->Process(physical_, strings_, sessions_, false);
    strings_["front"]["name"] = MakeRecord("name", "N", 0.9f);
    session->Process(physical_, strings_, sessions_, false);
    EXPECT_EQ(session->GetResult().processed_frames, 3);
  }
  EXPECT_EQ(DataLength(folder + "/rejector_modelling_grp.json"), 2u);
  EXPECT_EQ(DataLength(folder + "/data_postprocessor_result-grp.json"), 3u);
  EXPECT_EQ(DataLength(folder + "/name.json"), 2u);
  EXPECT_FALSE(std::filesystem::exists(bundle_.temp_dir + "/evil.json"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/a"));
  const qz::yajl::Document rejection(ReadFile(folder + "/rejector_modelling_grp.json"), "");
  const qz::yajl::Node first = qz::yajl::Node(rejection).Child("data").At(0).Child("name");
  EXPECT_EQ(first.Child("rejector").AsString(), "r99.json");
  EXPECT_FALSE(first.Child("output").Child("is_accepted").AsBool());

  // A directory that cannot be made loses the dumps, never the frame.
  settings_.options["debugDirectory"] = bundle_.temp_dir + "/no/such/parent";
  const auto session = Spawn();
  session->Process(physical_, strings_, sessions_, false);
  EXPECT_EQ(session->GetResult().processed_frames, 1);
}

TEST_F(DataSession, DumpNamesWithoutADirectory) {
  Load();
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(bundle_.temp_dir);
  settings_.options = {{"modellingMask", "data_postprocessor|rejectors"}};
  { const auto session = Spawn(); }
  EXPECT_TRUE(std::filesystem::exists(bundle_.temp_dir + "/debug/data_postprocessor_resultgrp.json"));
  EXPECT_FALSE(std::filesystem::exists(bundle_.temp_dir + "/debug/rejector_modelling_grp.json"));
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace tolvex_internal
