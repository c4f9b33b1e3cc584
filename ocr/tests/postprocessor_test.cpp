// The postprocessor interface: the single-field and string wrappers, the
// three factories with their errors, and the module's registration through
// the engine's registration list.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "ocr/ocr_components.h"
#include "ocr/postprocessor.h"
#include "ocr/postprocessors/clone_postprocessor.h"
#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

// A test postprocessor whose Postprocess is a function of the collection.
class Probe final : public Postprocessor {
 public:
  using Work = void (*)(OcrFieldCollection& fields);
  explicit Probe(Work work) : work_(work) {}
  Probe(const qz::yajl::Node&, const qz::arch::FilePath&) : work_(nullptr) {}
  std::string GetName() const override { return "test_probe"; }
  void Postprocess(OcrFieldCollection& fields, const Options&) const override {
    if (work_ != nullptr) work_(fields);
  }
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& settings,
                                        const qz::arch::FilePath& path) const override {
    return std::make_unique<Probe>(settings, path);
  }

 private:
  Work work_;
};

// Writes the names it was shown into every field and adds one of its own.
void ShowNames(OcrFieldCollection& fields) {
  std::string names;
  for (const auto& entry : fields) names += entry.first + ";";
  for (auto& entry : fields) {
    entry.second.attributes["seen"] = names;
    entry.second.value.Append(OcrString("!"));
  }
  fields["extra"] = Field("x");
}

TEST(PostprocessorWrappers, AFieldIsShownAloneAndTakenBack) {
  const Probe probe(ShowNames);
  OcrField field = Field("ab", 0.5f);
  probe.PostprocessField(field, {});
  EXPECT_EQ(Text(field), "ab!");
  EXPECT_EQ(field.attributes.at("seen"), "__single__;");
  EXPECT_EQ(Trail(field), std::vector<std::string>{"//1/0.5"});

  probe.PostprocessNamedField(field, "surname", {});
  EXPECT_EQ(field.attributes.at("seen"), "surname;");
  EXPECT_EQ(Text(field), "ab!!");

  OcrString value("cd");
  probe.PostprocessString(value, {});
  EXPECT_EQ(OcrString::GetBestString(value), "cd!");
  probe.PostprocessNamedString(value, "number", {});
  EXPECT_EQ(OcrString::GetBestString(value), "cd!!");
}

TEST(PostprocessorWrappers, AFieldThatPostprocessRemovedBecomesADefaultField) {
  const Probe erase([](OcrFieldCollection& fields) { fields.clear(); });
  const Probe move([](OcrFieldCollection& fields) {
    fields["moved"] = fields.at("__single__");
    fields.erase("__single__");
  });
  for (const Probe* probe : {&erase, &move}) {
    OcrField field(OcrString("ab"), ConfidenceInfo({ConfidenceEntry("c", "t", 0.5f, 0.5f)}), {{"k", "v"}}, false,
                   true);
    probe->PostprocessField(field, {});
    EXPECT_TRUE(field.value.cells.empty());
    EXPECT_EQ(Trail(field), std::vector<std::string>{"//1/1"});
    EXPECT_TRUE(field.attributes.empty());
    EXPECT_TRUE(field.is_accepted);
    EXPECT_FALSE(field.is_terminal);
    OcrString value("ab");
    probe->PostprocessString(value, {});
    EXPECT_TRUE(value.cells.empty());
  }
}

TEST(PostprocessorWrappers, AFailedPostprocessLeavesFieldAndValueAsTheyWere) {
  const Probe fail([](OcrFieldCollection& fields) {
    fields.at("__single__").value = OcrString("changed");
    throw std::runtime_error("step failed");
  });
  OcrField field = Field("ab", 0.5f);
  EXPECT_EQ(ErrorOf([&] { fail.PostprocessField(field, {}); }), "step failed");
  EXPECT_EQ(Text(field), "ab");
  OcrString value("cd");
  EXPECT_EQ(ErrorOf([&] { fail.PostprocessString(value, {}); }), "step failed");
  EXPECT_EQ(OcrString::GetBestString(value), "cd");
}

TEST(PostprocessorFactories, ConfigurationErrors) {
  const struct {
    const char* config;
    const char* error;
  } cases[] = {
      {R"({"type": "clone", "settings": {}})", "Trying to configure Postprocessor clone without specified \"mclass\""},
      {R"({"mclass": "Rejector", "type": "clone"})", "Trying to configure Postprocessor with a config of mclass Rejector"},
      {R"({"mclass": "Postprocessor", "type": "no_such_key"})", "Postprocessor no_such_key is not registered"},
      {R"({"mclass": "Postprocessor"})", "[config][type]: node not a string"},
      {R"({"mclass": "Postprocessor", "type": 3})", "[config][type]: node not a string"},
      {R"({"mclass": 1, "type": "clone"})", "[config][mclass]: node not a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { Make(c.config); }), c.error) << c.config;
}

TEST(PostprocessorFactories, CreateBuildsFromTheGivenNodeOnly) {
  const std::unique_ptr<Postprocessor> configured =
      Make("clone", R"({"cloning_map": {"a": "b"}})");
  const qz::yajl::Document settings(R"({"cloning_map": {"a": "c"}})", "other");
  const std::unique_ptr<Postprocessor> created = configured->Create(qz::yajl::Node(settings), qz::arch::FilePath());
  ASSERT_NE(dynamic_cast<const ClonePostprocessor*>(created.get()), nullptr);
  OcrFieldCollection fields{{"a", Field("A")}};
  created->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (std::vector<std::string>{"a=A", "c=A"}));
  // Without settings every setting takes its default.
  const std::unique_ptr<Postprocessor> bare = Make(R"({"mclass": "Postprocessor", "type": "dummy"})");
  EXPECT_EQ(bare->GetName(), "dummy");
}

// The keys of the generic postprocessors in their registration order; a
// class that lands later takes its place here.
const std::vector<std::string> kRegistrationOrder = {
    "clone", "dummy", "set_confidence", "levdict", "alphabet", "trigram", "field_value_dispatcher",
    "field_name_dispatcher", "formatter_dispatcher", "multisequence", "multichoise", "date", "cards_name", "stub",
    "new_field", "merge", "renaming", "integrator", "separated_words", "levdict_substring", "replacer", "splitter",
    "extractor", "length_filter", "reverser", "single_side_cropper", "padding", "cjk_merger", "attributes",
    "selector", "phone_number_selector", "substring", "field_content_checker", "double_alphabet", "clutter_remover",
    "symbols_inserter", "filter", "field_register_checker", "license_plate"};

TEST(PostprocessorRegistry, EveryKeyIsRegisteredInOrderAndCreatesItsClass) {
  qz::id::RegisterEngineComponents();
  const std::vector<std::string> keys = GetRegisteredPostprocessorKeys();
  EXPECT_EQ(keys, (std::vector<std::string>{"clone", "dummy", "set_confidence", "levdict", "alphabet", "trigram",
                                            "multisequence", "renaming", "levdict_substring", "selector",
                                            "phone_number_selector"}));
  auto position = kRegistrationOrder.begin();
  for (const std::string& key : keys) {
    position = std::find(position, kRegistrationOrder.end(), key);
    EXPECT_NE(position, kRegistrationOrder.end()) << key << " is out of order or unknown";
  }
  const std::string settings = R"({"output_field_name": "x", "selection_method": "by_confidence",
                                   "confidence": 1, "renaming": {}, "postprocessors": [{"mclass": "Postprocessor",
                                   "type": "dummy"}], "dictionary": {"type": "custom"},
                                   "max_input_confidence": 1, "max_input_dict_weight": 0,
                                   "min_change_dict_weight": 0, "max_levenshtein_penalty": 1,
                                   "insertion_base_penalty": 1, "insertion_streak_penalty": 1,
                                   "deletion_base_penalty": 1, "deletion_streak_penalty": 1,
                                   "substitution_weight": 1, "max_states_count": 10, "type_app": "const_alph",
                                   "mask_str": "A", "matchs": {}, "min_confidence": 0.5,
                                   "levdict_search": {"min_change_dict_weight": 0, "max_states_count": 10,
                                   "insertion_base_penalty": 1, "insertion_streak_penalty": 1,
                                   "deletion_base_penalty": 1, "deletion_streak_penalty": 1,
                                   "substitution_weight": 1}, "substring_penalty_threshold": 1,
                                   "substring_confidence_threshold": 1, "separators_alphabet": " ",
                                   "separator_replacement": " ", "separator_replacement_confidence": 1})";
  for (const std::string& key : keys) {
    // A trigram model is a file of a bundle (tests/correction make one).
    if (key == "trigram") continue;
    EXPECT_TRUE(qz::arch::GetRegistry<Postprocessor>().Contains(key)) << key;
    EXPECT_EQ(Make(key, settings)->GetName(), key);
  }
}

TEST(PostprocessorRegistry, ASecondRegistrationOfAKeyKeepsTheFirst) {
  qz::id::RegisterEngineComponents();
  EXPECT_EQ((qz::arch::RegisterImpl<Postprocessor, Probe>("clone")), 0);
  const std::unique_ptr<Postprocessor> clone = Make("clone", "{}");
  EXPECT_NE(dynamic_cast<const ClonePostprocessor*>(clone.get()), nullptr);
  // Running the module's registration again changes nothing either.
  RegisterComponents();
  EXPECT_NE(dynamic_cast<const ClonePostprocessor*>(Make("clone", "{}").get()), nullptr);
}

}  // namespace
