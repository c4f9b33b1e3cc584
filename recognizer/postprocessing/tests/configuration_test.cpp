// The configuration readers: slots and slot lists, the group's and the
// template's configurations with their external forensic files, the closures
// of required fields, and lazy against eager loading, on the fixture bundle
// (folder and zip) and on files written per test.

#include <gtest/gtest.h>

#include "common/json_document.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/tests/test_support.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"

namespace tolvex_internal {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using Names = std::set<std::string>;

std::unique_ptr<DataPostprocessor> LoadGroup(const qz::arch::FilePath& file, const std::string& name = "grp") {
  const qz::yajl::Document document = qz::yajl::LoadDocument(file);
  return std::make_unique<DataPostprocessor>(qz::yajl::Node(document), file.GetDirectory(), name);
}

// A template and its postprocessing configuration read from one node.
struct LoadedTemplate {
  std::unique_ptr<DocumentTemplate> tpl = std::make_unique<DocumentTemplate>();
  std::unique_ptr<TmplPostprocessor> stage;
};

std::unique_ptr<LoadedTemplate> LoadTemplate(const qz::arch::FilePath& file) {
  auto loaded = std::make_unique<LoadedTemplate>();
  const qz::yajl::Document document = qz::yajl::LoadDocument(file);
  const qz::yajl::Node node(document);
  if (node.HasChild("config")) loaded->tpl->Init(node, file.GetDirectory(), "doc", "page");
  loaded->stage = std::make_unique<TmplPostprocessor>(node, file.GetDirectory(), "doc", &loaded->tpl);
  return loaded;
}

std::vector<std::string> TypesOf(const PostprocessorSlots<qz::ocr::Postprocessor>& slots, std::size_t index) {
  return slots.at(index)->types;
}

class FixtureBundle : public ::testing::TestWithParam<bool> {
 protected:
  Bundle bundle = GetParam() ? Bundle::Zip() : Bundle::Folder();
};

TEST_P(FixtureBundle, GroupConfigurationMergesItsExternalFiles) {
  const auto group = LoadGroup(bundle.Path("group.json"));
  EXPECT_EQ(group->legal_status, "OK");
  EXPECT_EQ(group->validity, "valid");

  const auto& slots = group->postprocessors->slots;
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(group->postprocessors->mode, "properties");
  EXPECT_EQ(TypesOf(slots, 0), std::vector<std::string>({"dummy"}));
  EXPECT_EQ(slots[0]->output_fields, std::vector<std::string>({"full_name"}));
  // A list element naming a file of two slots, the second itself a file.
  EXPECT_EQ(TypesOf(slots, 1), std::vector<std::string>({"clone"}));
  EXPECT_EQ(slots[2]->input_fields, std::vector<std::string>({"name_copy", "full_name"}));
  EXPECT_EQ(slots[2]->output_fields, slots[2]->input_fields);
  // A chain names its element files' types too; tables replace the inputs.
  const auto& table_slot = *slots[3];
  EXPECT_EQ(table_slot.types, std::vector<std::string>({"dummy", "clone"}));
  EXPECT_TRUE(table_slot.allow_incomplete_inputs);
  EXPECT_TRUE(table_slot.has_input_table_fields);
  EXPECT_EQ(table_slot.input_fields, std::vector<std::string>({"table"}));
  EXPECT_EQ(table_slot.output_fields, std::vector<std::string>({"table"}));
  const InputTableField& table = table_slot.input_tables.at("table");
  EXPECT_EQ(table.col_indices, std::set<int>({2}));
  EXPECT_EQ(table.col_names, Names({"total"}));
  EXPECT_EQ(table.row_indices, std::set<int>({0, 3}));
  EXPECT_TRUE(table.has_cols && table.has_rows && table.ignore_first_row);
  EXPECT_FALSE(table.ignore_last_row || table.only_name_row || table.only_last_row);

  EXPECT_EQ(group->image_postprocessors->slots.size(), 1u);
  ASSERT_EQ(group->forensic_postprocessors->slots.size(), 1u);
  EXPECT_EQ(group->forensic_postprocessors->slots[0]->output_fields, std::vector<std::string>({"check_2"}));
  EXPECT_EQ(group->forensic_image_postprocessors->slots.size(), 1u);

  EXPECT_EQ(group->rejector_paths, (std::map<std::string, std::string>{
                                       {"__default__", "bundle/rejectors/common.json"},
                                       {"check_2", "bundle/rejectors/common.json"},
                                       {"name", "bundle/rejectors/strict.json"}}));
  EXPECT_EQ(group->rejectors.size(), 3u);

  EXPECT_EQ(group->GetSupportedOutputFields("grp.a"), Names({"full_name", "name", "photo"}));
  EXPECT_EQ(group->GetSupportedOutputFields("grp.b"), Names({"name"}));
  EXPECT_EQ(group->GetSupportedOutputFields("grp"), Names({"extra_field"}));
  // An external object replaces the sets of the types it lists.
  EXPECT_EQ(group->GetSupportedForensicFields("grp.a"), Names({"check_2"}));
  EXPECT_EQ(group->GetSupportedForensicFields("grp.b"), Names());
  EXPECT_EQ(group->GetSupportedForensicFields("grp.c"), Names({"check_3"}));
  EXPECT_EQ(ErrorOf([&] { group->GetSupportedOutputFields("grp.c"); }),
            "DataPostprocessor::GetSupportedOutputFields: no such document type: \"grp.c\"");
  EXPECT_EQ(ErrorOf([&] { group->GetSupportedForensicFields("x"); }),
            "DataPostprocessor::GetSupportedForensicFields: no such document type: \"x\"");
  EXPECT_EQ(group->GetDocumentTypes(), Names({"grp", "grp.a", "grp.b"}));

  // Arrays first, in order; the single names together last.
  EXPECT_EQ(group->expected_templates,
            (std::vector<Names>{{"back", "front"}, {"back"}, {"front", "single"}}));
  EXPECT_EQ(group->forensic_expected_templates, (std::vector<Names>{{"A", "B"}}));
}

TEST_P(FixtureBundle, TemplateConfigurationMergesItsExternalFile) {
  const auto loaded = LoadTemplate(bundle.Path("template/page.json"));
  const TmplPostprocessor& stage = *loaded->stage;
  EXPECT_EQ(stage.expected_fields, (std::vector<Names>{{"photo"}, {"name"}}));
  ASSERT_EQ(stage.formatters->slots.size(), 2u);
  EXPECT_EQ(stage.formatters->slots[1]->input_fields, std::vector<std::string>({"__type__"}));
  EXPECT_EQ(stage.integrators.size(), 2u);
  EXPECT_EQ(stage.image_integrators.size(), 2u);
  EXPECT_EQ(stage.integrators.at("name").GetPath().GetPath(), "bundle/integrators/last.json");
  EXPECT_EQ(stage.fields, Names({"name", "type_seen"}));
  ASSERT_TRUE(stage.template_integrator);
  EXPECT_TRUE(stage.template_integrator->params);
  EXPECT_EQ(stage.template_integrator->template_size.width, 1000);
  EXPECT_EQ(stage.template_integrator->template_size.height, 700);

  // The template's own and its formatters' names the document wants, the
  // inputs of formatters producing them, and "__type__" for any reader.
  EXPECT_EQ(stage.GetRequiredFields({"name_copy", "other"}), Names({"__type__", "name", "name_copy"}));
  EXPECT_EQ(stage.GetRequiredFields({}), Names({"__type__"}));
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, FixtureBundle, ::testing::Bool());

TEST(LazyLoading, LazyBundleReadsComponentFilesOnFirstUse) {
  const Bundle bundle = Bundle::Folder();
  const auto group = LoadGroup(bundle.Path("group.json", true));
  EXPECT_FALSE(bundle.recorder->WasRead("rejectors/strict.json"));
  EXPECT_EQ(bundle.storage->Size(), 0u);
  // Only the type names of slot components are read at once.
  EXPECT_TRUE(bundle.recorder->WasRead("components/dummy.json"));

  EXPECT_EQ(group->rejectors.at("name").Get()->GetName(), "common");
  EXPECT_TRUE(bundle.recorder->WasRead("rejectors/strict.json"));
  EXPECT_EQ(group->postprocessors->slots[0]->GetComponent()->GetName(), "dummy");
  EXPECT_EQ(bundle.storage->Size(), 2u);
}

TEST(LazyLoading, EagerBundleFailsAtLoadNamingThePath) {
  const Bundle bundle = Bundle::Temp();
  bundle.Write("g.json", R"({"postprocessors": [], "rejectors": {"__default__": "missing.json"},
                             "output_fields": []})");
  const std::string eager = ErrorOf([&] { LoadGroup(bundle.Path("g.json")); });
  EXPECT_EQ(eager.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << eager;
  // The same bundle, lazily: the failure waits for the first use and is
  // retried on the next.
  const auto group = LoadGroup(bundle.Path("g.json", true));
  const std::string first = ErrorOf([&] { group->rejectors.at("__default__").Get(); });
  EXPECT_EQ(first.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << first;
  EXPECT_EQ(ErrorOf([&] { group->rejectors.at("__default__").Get(); }), first);
}

struct BadConfiguration {
  const char* what;
  const char* group;           // the group node, or null
  const char* template_node;   // the template node, or null
  const char* extra;           // "extra.json", or null
  const char* error;           // the message, or its beginning with a trailing '*'
};

class BadConfigurations : public ::testing::TestWithParam<BadConfiguration> {};

TEST_P(BadConfigurations, AreRefusedWithTheirMessage) {
  const BadConfiguration& c = GetParam();
  const Bundle bundle = Bundle::Temp();
  bundle.Write("dummy.json", R"({"mclass": "Postprocessor", "type": "dummy", "settings": {}})");
  bundle.Write("ti.json", R"({"mclass": "TemplateImageIntegrator", "type": "pp_test_template", "settings": {}})");
  bundle.Write("self.json", R"({"mclass": "Postprocessor", "type": "multisequence",
                                "settings": {"postprocessors": ["self.json"]}})");
  if (c.extra != nullptr) bundle.Write("extra.json", c.extra);
  std::string error;
  if (c.group != nullptr) {
    bundle.Write("g.json", c.group);
    error = ErrorOf([&] { LoadGroup(bundle.Path("g.json")); });
  } else {
    bundle.Write("t.json", c.template_node);
    error = ErrorOf([&] { LoadTemplate(bundle.Path("t.json")); });
  }
  const std::string expected = c.error;
  if (!expected.empty() && expected.back() == '*') {
    EXPECT_NE(error.find(expected.substr(0, expected.size() - 1)), std::string::npos) << error;
  } else {
    EXPECT_EQ(error, expected);
  }
}


INSTANTIATE_TEST_SUITE_P(
    Table, BadConfigurations,
    ::testing::Values(
        BadConfiguration{"no postprocessors", R"({"rejectors": {}, "output_fields": []})", nullptr, nullptr,
                         "no such child: postprocessors*"},
        BadConfiguration{"slot without component",
                         R"({"postprocessors": [{"input_fields": ["a"]}], "rejectors": {}, "output_fields": []})",
                         nullptr, nullptr,
                         "CommonPostprocessorSlot configuration: neither formatter nor postprocessor node found"},
        BadConfiguration{"component of another type",
                         R"({"postprocessors": [{"postprocessor": 7, "input_fields": ["a"]}], "rejectors": {},
                             "output_fields": []})",
                         nullptr, nullptr,
                         "CommonPostprocessorSlot configuration: component node must be a file name or an object"},
        BadConfiguration{"slot without inputs",
                         R"({"postprocessors": [{"postprocessor": "dummy.json"}], "rejectors": {},
                             "output_fields": []})",
                         nullptr, nullptr, "no such child: input_fields*"},
        BadConfiguration{"list given as a file name", R"({"postprocessors": "dummy.json", "rejectors": {},
                             "output_fields": []})",
                         nullptr, nullptr, "scalar nodes have no length*"},
        BadConfiguration{"forensic expected templates of another type",
                         R"({"postprocessors": [], "rejectors": {}, "output_fields": [],
                             "forensic_expected_templates": {}})",
                         nullptr, nullptr, "Invalid expected templates node in external forensic config!"},
        BadConfiguration{"external forensic expected templates of another type",
                         R"({"postprocessors": [], "rejectors": {}, "output_fields": [],
                             "external_forensic": "extra.json"})",
                         nullptr, R"({"forensic_expected_templates": {"a": 1}})",
                         "Invalid forensic expected templates              node in external forensic config!"},
        BadConfiguration{"external forensic of another type",
                         R"({"postprocessors": [], "rejectors": {}, "output_fields": [], "external_forensic": 3})",
                         nullptr, nullptr, "non-array nodes cannot fill vectors*"},
        BadConfiguration{"chain naming itself",
                         R"({"postprocessors": [{"postprocessor": "self.json", "input_fields": ["a"]}],
                             "rejectors": {}, "output_fields": []})",
                         nullptr, nullptr, "Configuration cycle*"},
        BadConfiguration{"template without integrators", nullptr,
                         R"({"expected_fields": [], "formatters": [], "image_integrators": {}, "fields": {}})",
                         nullptr, "no such child: integrators*"},
        BadConfiguration{"template integrator without config", nullptr,
                         R"({"expected_fields": [], "formatters": [], "integrators": {}, "image_integrators": {},
                             "fields": {}, "template_integrator": {"integrator": "ti.json"}})",
                         nullptr, "no such child: config*"},
        BadConfiguration{"external template file without fields", nullptr,
                         R"({"expected_fields": [], "formatters": [], "integrators": {}, "image_integrators": {},
                             "fields": {}, "external_forensic": ["extra.json"]})",
                         R"({"integrators": {}, "image_integrators": {}})", "no such child: fields*"}));

TEST(SlotLists, ModesAndRereading) {
  const Bundle bundle = Bundle::Temp();
  bundle.Write("d.json", R"({"mclass": "Postprocessor", "type": "dummy", "settings": {}})");
  const qz::yajl::Document list(R"([{"postprocessor": "d.json", "input_fields": ["a"]},
                                     {"formatter": "d.json", "postprocessor": {"mclass": "Postprocessor",
                                      "type": "clone", "settings": {}}, "input_fields": ["b"]}])",
                                "");
  PostprocessorSlotList<qz::ocr::Postprocessor> slots;
  EXPECT_EQ(ErrorOf([&] { ReadPostprocessorSlots(slots, bundle.Path(""), qz::yajl::Node(list), "x"); }),
            "Argument mode should be allowed or missed.");
  EXPECT_EQ(ErrorOf([&] { ReadPostprocessorSlots(slots, bundle.Path(""), qz::yajl::Node(list), "fields"); }),
            "Type dummy is not allowed to be a FieldsPostprocessor.");
  ReadPostprocessorSlots(slots, bundle.Path(""), qz::yajl::Node(list), "");
  ASSERT_EQ(slots.slots.size(), 2u);
  // "postprocessor" wins over "formatter".
  EXPECT_EQ(slots.slots[1]->types, std::vector<std::string>({"clone"}));
  EXPECT_TRUE(slots.slots[1]->component);
  const qz::yajl::Document empty("[]", "");
  ReadPostprocessorSlots(slots, bundle.Path(""), qz::yajl::Node(empty), "");
  EXPECT_TRUE(slots.slots.empty());
}

TEST(FieldSetMaps, ArraysAccumulateObjectsReplace) {
  std::map<std::string, Names> map;
  const qz::yajl::Document a(R"({"k": ["a"]})", ""), b(R"({"k": ["b"]})", "");
  ReadFieldSetMap(qz::yajl::Node(a), "k", map, "D");
  ReadFieldSetMap(qz::yajl::Node(b), "k", map, "D");
  EXPECT_EQ(map.at("D"), Names({"a", "b"}));
  const qz::yajl::Document c(R"({"k": {"T": ["a"]}})", ""), d(R"({"k": {"T": ["b"]}})", "");
  ReadFieldSetMap(qz::yajl::Node(c), "k", map, "D");
  ReadFieldSetMap(qz::yajl::Node(d), "k", map, "D");
  EXPECT_EQ(map.at("T"), Names({"b"}));
}

TEST(RequiredFields, CloseBackwardsOverTheLists) {
  const Bundle bundle = Bundle::Temp();
  bundle.Write("g.json", R"({"rejectors": {}, "output_fields": [],
    "postprocessors": [
      {"postprocessor": {"mclass": "Postprocessor", "type": "dummy", "settings": {}}, "input_fields": ["x"], "output_fields": ["y"]},
      {"postprocessor": {"mclass": "Postprocessor", "type": "dummy", "settings": {}}, "input_fields": ["y"], "output_fields": ["z"]},
      {"postprocessor": {"mclass": "Postprocessor", "type": "dummy", "settings": {}}, "input_fields": ["u"], "output_fields": ["__all__"]}],
    "image_postprocessors": [
      {"postprocessor": {"mclass": "ImagePostprocessor", "type": "pp_test_image_counter", "settings": {"output": "w"}}, "input_fields": ["v"], "output_fields": ["__internal"]}]})");
  const auto group = LoadGroup(bundle.Path("g.json"));
  EXPECT_EQ(CollectRequiredFields(*group, {}, {"z"}, {}, {}), Names({"u", "x", "y", "z"}));
  EXPECT_EQ(CollectRequiredFields(*group, {}, {}, {}, {}), Names({"u"}));
  // A supported field that is disabled stays out unless a needed slot reads it.
  EXPECT_EQ(CollectRequiredFields(*group, {"z"}, {"z", "q"}, {}, {"f"}), Names({"f", "q", "u"}));
  EXPECT_EQ(CollectRequiredFields(*group, {"y"}, {"z", "y"}, {"f"}, {"f"}), Names({"u", "x", "y", "z"}));
}

}  // namespace
}  // namespace tolvex_internal
