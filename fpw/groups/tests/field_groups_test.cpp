// The field-group processor registry and factory, the per-frame run of a
// template's groups, and the "multi_sequence" and "cloning" processors.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fpw/detectors/script_detector_field_processor.h"
#include "fpw/field_processing_workflow.h"
#include "fpw/groups/cloning/cloning_field_group_processor.h"
#include "fpw/groups/field_group_components.h"
#include "fpw/groups/multi_sequence/field_group_multi_sequence_workflow.h"
#include "fpw/groups/script_detector/script_detector_field_group_processor.h"
#include "fpw/groups/tests/test_support.h"
#include "piximg/record.h"

namespace tolvex_internal {
namespace {

using testing::ErrorOf;
using testing::Json;
using testing::Log;

std::string Create(const std::string& config) {
  testing::RegisterAll();
  const Json json(config);
  return ErrorOf([&] { qz::arch::CreateFromConfig<FieldGroupProcessingWorkflow>(json.root, testing::Bundle()); });
}

TEST(FieldGroupFactory, Messages) {
  EXPECT_EQ(Create(R"({"type": "cloning", "settings": {"cloning_map": {}}})"),
            "Trying to configure FieldGroupProcessingWorkflow cloning without specified \"mclass\"");
  EXPECT_EQ(Create(R"({"mclass": "FieldProcessingWorkflow", "type": "cloning"})"),
            "Trying to configure FieldGroupProcessingWorkflow with a config of mclass FieldProcessingWorkflow");
  EXPECT_EQ(Create(R"({"mclass": "FieldGroupProcessingWorkflow", "type": "foo"})"),
            "FieldGroupProcessingWorkflow foo is not registered");
  EXPECT_EQ(Create(R"({"mclass": "FieldGroupProcessingWorkflow"})"), "[config][type]: node not a string");
}

TEST(FieldGroupFactory, KeysAndClasses) {
  testing::RegisterAll();
  const std::vector<std::string> keys = GetRegisteredFieldGroupProcessorKeys();
  EXPECT_EQ(keys, std::vector<std::string>({"deshearer", "script_detector", "multi_sequence", "cloning", "recropping",
                                            "checkboxes_recog"}));
  const std::map<std::string, std::string> settings = {
      {"deshearer", R"({"group_name": "g", "min_fields_count": 1, "input_fields": [], "deshearer": "deshearer/engine.json"})"},
      {"script_detector", R"({"group_name": "g", "input_fields": {}})"},
      {"multi_sequence", R"({"processors": [{"mclass": "FieldGroupProcessingWorkflow", "type": "groups_test_log"}]})"},
      {"cloning", R"({"cloning_map": {}})"},
      {"recropping", R"({"group_name": "g", "input_fields": [], "attrib_checked": "a", "attrib_val": "v",
                         "gap_left": 0, "gap_right": 0, "gap_top": 0, "gap_bot": 0})"},
      {"checkboxes_recog", R"({"input_fields": []})"},
  };
  for (const std::string& key : keys) {
    const auto processor = testing::MakeProcessor(key, settings.at(key));
    EXPECT_EQ(processor->GetName(), key);
    const Json again(settings.at(key));
    EXPECT_EQ(processor->Create(again.root, testing::Bundle())->GetName(), key);
    EXPECT_NE(processor->SpawnSession(nullptr), nullptr) << key;
  }
  // One key, two registries, two classes: "mclass" chooses.
  const Json field(R"({"mclass": "FieldProcessingWorkflow", "type": "script_detector"})");
  const auto workflow = qz::arch::CreateFromConfig<qz::fpw::FieldProcessingWorkflow>(field.root, testing::Bundle());
  EXPECT_NE(dynamic_cast<qz::fpw::ScriptDetectorFieldProcessor*>(workflow.get()), nullptr);
  const auto group = testing::MakeProcessor("script_detector", settings.at("script_detector"));
  EXPECT_NE(dynamic_cast<ScriptDetectorFieldGroupProcessor*>(group.get()), nullptr);
}

std::string LogGroup(const std::string& tag, bool fail = false, const std::string& spectrum = "vis") {
  return testing::Group("groups_test_log", R"({"tag": ")" + tag + R"(", "fail": )" + (fail ? "true" : "false") + "}",
                        spectrum);
}

TEST(FieldGroupDriving, GroupsRunInByteOrderAndAFailureEndsTheFrame) {
  const auto tpl = testing::MakeTemplate(R"("fields": {}, "field_group_preprocessors": {
      "a": )" + LogGroup("a") + R"(, "B": )" + LogGroup("B") + R"(, "c": )" + LogGroup("c", false, "uv") +
                                         R"(, "d": )" + LogGroup("d", true) + R"(, "e": )" + LogGroup("e") + "}");
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("x", testing::MakeField(4, 4, 1, 0));
  piximg::ImageGuard frame;
  testing::FillImage(*frame, 8, 8, 3, 100);
  testing::Run run;
  Log().clear();
  EXPECT_EQ(ErrorOf([&] { run(tpl, fields, *frame); }), "d failed");
  // "c" works on the ultraviolet image, which the frame lacks: its session
  // is made and stored, but it does not run.
  EXPECT_EQ(Log(), std::vector<std::string>({"B:1", "a:1", "d:1"}));
  std::vector<std::string> stored;
  for (const auto& [name, session] : run.sessions) stored.push_back(name);
  EXPECT_EQ(stored, std::vector<std::string>({"B", "a", "c", "d"}));
  EXPECT_EQ(run.sessions.at("B")->GetSettings(), run.settings);

  // A template without groups spawns nothing; one without fields on this
  // frame gets an empty map.
  const auto plain = testing::MakeTemplate(R"("fields": {})");
  testing::Run none;
  none(plain, fields, *frame);
  EXPECT_TRUE(none.sessions.empty());
  const auto single = testing::MakeTemplate(R"("fields": {}, "field_group_preprocessors": {"a": )" + LogGroup("a") + "}");
  auto driver_frame = testing::MakeFrame(*frame);
  std::map<std::string, qz::fpw::PhysicalFieldMap> by_template;
  FieldGroupSessions sessions;
  Log().clear();
  ProcessTemplateFieldGroups(single, by_template, *driver_frame, nullptr, sessions);
  EXPECT_EQ(Log(), std::vector<std::string>({"a:0"}));
  EXPECT_EQ(by_template.count("page"), 1u);
}

std::string Chain(const std::string& processors) {
  return R"({"mclass": "FieldGroupProcessingWorkflow", "type": "multi_sequence", "settings": {"processors": )" +
         processors + "}}";
}

TEST(MultiSequence, ConfigurationErrors) {
  const std::string wrap = "Failed to create fieldgroupprocessor: \n\t";
  struct Case {
    std::string processors;
    std::string error;
  };
  const Case cases[] = {
      {"{}", "Node must contain an array of fieldgroupprocessors"},
      {"null", "Node must contain an array of fieldgroupprocessors"},
      {"[]", "Node must contain at least one fieldgroupprocessor"},
      {R"([{"mclass": "FieldGroupProcessingWorkflow", "type": "groups_test_log"}, 3])",
       "Unexpected element type in 'processors' node"},
      {R"([{"mclass": "FieldGroupProcessingWorkflow", "type": "foo"}])",
       wrap + "FieldGroupProcessingWorkflow foo is not registered"},
  };
  for (const Case& c : cases) EXPECT_EQ(Create(Chain(c.processors)), c.error) << c.processors;
  EXPECT_EQ(Create(R"({"mclass": "FieldGroupProcessingWorkflow", "type": "multi_sequence"})"),
            "Node must contain an array of fieldgroupprocessors");

  const std::string missing = Create(Chain(R"(["chains/missing.json"])"));
  EXPECT_EQ(missing.rfind(wrap, 0), 0u) << missing;
  EXPECT_NE(missing.find("\n [processor configuration path: "), std::string::npos) << missing;
  EXPECT_EQ(missing.substr(missing.size() - 20), "chains/missing.json]") << missing;

  // A chain file that names itself ends at the load guard, not in a stack
  // overflow.
  const std::string cycle = Create(Chain(R"(["chains/self.json"])"));
  EXPECT_EQ(cycle.rfind(wrap, 0), 0u) << cycle;
  EXPECT_NE(cycle.find("Configuration cycle"), std::string::npos) << cycle;
}

TEST(MultiSequence, StepsRunInOrderUntilOneFails) {
  const std::string log_a = R"({"mclass": "FieldGroupProcessingWorkflow", "type": "groups_test_log", "settings": {"tag": "a"}})";
  const std::string fail = R"({"mclass": "FieldGroupProcessingWorkflow", "type": "groups_test_log", "settings": {"tag": "f", "fail": true}})";
  const std::string cloning = R"({"mclass": "FieldGroupProcessingWorkflow", "type": "cloning", "settings": {"cloning_map": {"x": ["y"]}}})";
  testing::RegisterAll();
  // A nested chain runs its steps in its place; a cloning step changes the
  // map the next steps see.
  const Json json(Chain("[" + log_a + R"(, "chains/log_b.json", )" + Chain("[" + cloning + ", " + log_a + "]") + ", " +
                        fail + ", " + log_a + "]"));
  const auto chain = qz::arch::CreateFromConfig<FieldGroupProcessingWorkflow>(json.root, testing::Bundle());
  EXPECT_TRUE(chain->GetProducedFieldNames().empty());
  EXPECT_EQ(dynamic_cast<const FieldGroupMultiSequenceWorkflow&>(*chain).GetResources().processors.size(), 5u);
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("x", testing::MakeField(2, 2, 1, 0));
  auto session = chain->SpawnSession(nullptr);
  Log().clear();
  EXPECT_EQ(ErrorOf([&] { session->ProcessFieldGroup(fields, nullptr, nullptr, PixImg{}); }), "f failed");
  EXPECT_EQ(Log(), std::vector<std::string>({"a:1", "b:1", "a:2", "f:2"}));
  EXPECT_EQ(fields.count("y"), 1u);
}

TEST(Cloning, IndependentCopiesUnderTheirNames) {
  const auto processor = testing::MakeProcessor("cloning", R"({"cloning_map": {"a": ["b", "c"], "z": ["w"]}})");
  EXPECT_EQ(processor->GetProducedFieldNames(),
            (std::map<std::string, std::vector<std::string>>{{"a", {"b", "c"}}, {"z", {"w"}}}));
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("a", testing::MakeField(3, 2, 1, 40));
  fields.at("a").GetOcrField().attributes["k"] = "v";
  auto session = processor->SpawnSession(nullptr);
  session->ProcessFieldGroup(fields, nullptr, nullptr, PixImg{});
  // "z" is absent: no copy of it.
  ASSERT_EQ(fields.size(), 3u);
  for (const char* copy : {"b", "c"}) {
    qz::fpw::PhysicalField& field = fields.at(copy);
    EXPECT_EQ(field.GetName(), "page");
    EXPECT_EQ(field.GetOcrField().attributes.at("k"), "v");
    EXPECT_NE(field.GetImage(), fields.at("a").GetImage()) << copy;
    EXPECT_EQ(testing::LeadSample(field, 2, 1), 40);
  }
  piximg::GetLine(fields.at("b").GetImage()->GetLeadOverlayRef(), 1)[2] = 7;
  EXPECT_EQ(testing::LeadSample(fields.at("a"), 2, 1), 40);
  EXPECT_EQ(testing::LeadSample(fields.at("c"), 2, 1), 40);
}

TEST(Cloning, ClashesAndPreCloneProcessing) {
  // Two sources name one copy: the first in byte order gets it.
  const auto processor = testing::MakeProcessor("cloning", R"({"cloning_map": {"a": ["b"], "x": ["b", "q"]}})");
  qz::fpw::PhysicalFieldMap fields;
  fields.emplace("a", testing::MakeField(2, 2, 1, 0));
  fields.emplace("x", testing::MakeField(2, 2, 1, 0));
  EXPECT_EQ(ErrorOf([&] { processor->SpawnSession(nullptr)->ProcessFieldGroup(fields, nullptr, nullptr, PixImg{}); }),
            "CloningFieldGroupProcessorSession: input physical fields already have field \"b\"");
  EXPECT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields.count("q"), 0u);

  // The source runs through its own workflow first (a detector without a
  // network applies only the empty-field rule), and its copies carry the
  // result; an entry for a field that is no source is built, never run.
  const auto pre = testing::MakeProcessor("cloning", R"({"cloning_map": {"a": ["b"], "n": []},
      "pre_clone_processing_map": {
        "a": {"workflow": {"mclass": "FieldProcessingWorkflow", "type": "script_detector"}},
        "n": {"workflow": {"mclass": "FieldProcessingWorkflow", "type": "script_detector"}},
        "unused": {"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"}}}})");
  qz::fpw::PhysicalFieldMap marked;
  marked.emplace("a", testing::MakeField(2, 2, 1, 0));
  marked.emplace("n", testing::MakeField(2, 2, 1, 0));
  for (auto& [name, field] : marked) field.GetOcrField().attributes["empty"] = "true";
  pre->SpawnSession(nullptr)->ProcessFieldGroup(marked, nullptr, nullptr, PixImg{});
  for (const char* name : {"a", "b", "n"})
    EXPECT_EQ(qz::ocr::OcrString::GetBestString(marked.at(name).GetOcrField().value), "0") << name;

  EXPECT_NE(Create(R"({"mclass": "FieldGroupProcessingWorkflow", "type": "cloning", "settings": {}})").find(
                "no such child: cloning_map"),
            std::string::npos);
  EXPECT_EQ(Create(R"({"mclass": "FieldGroupProcessingWorkflow", "type": "cloning", "settings": {"cloning_map": {"a": "b"}}})"),
            "[config][settings][cloning_map][a]: non-array nodes cannot fill vectors");
}

}  // namespace
}  // namespace tolvex_internal
