// "multisequence": chains of postprocessors whose "Postprocessor" trail
// entries fold into one summary entry per field, from inline configurations
// and from a bundle read from a folder and from the same bundle zipped.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "arch/zip_file_loader.h"
#include "ocr/postprocessors/multi_sequence_postprocessor.h"
#include "test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;
using Names = std::vector<std::string>;

// Appends {settings "class" ("Postprocessor"), "test_mark", settings "self"}
// to every field, or only to the field named by "only".
class TestMark final : public Postprocessor {
 public:
  TestMark(const qz::yajl::Node& settings, const qz::arch::FilePath&)
      : class_name_(settings.MaybeChild("class").AsString("Postprocessor")),
        only_(settings.MaybeChild("only").AsString("")),
        self_(settings.MaybeChild("self").AsDouble(1.0)),
        fail_(settings.MaybeChild("fail").AsBool(false)) {}
  std::string GetName() const override { return "test_mark"; }
  void Postprocess(OcrFieldCollection& fields, const Options&) const override {
    if (fail_) throw std::runtime_error("test_mark failed");
    for (auto& [name, field] : fields) {
      if (only_.empty() || name == only_) field.confidence.Append(class_name_, "test_mark", self_);
    }
  }
  std::unique_ptr<Postprocessor> Create(const qz::yajl::Node& settings,
                                        const qz::arch::FilePath& path) const override {
    return std::make_unique<TestMark>(settings, path);
  }

 private:
  std::string class_name_;
  std::string only_;
  double self_;
  bool fail_;
};

std::string Step(const std::string& type, const std::string& settings = "{}") {
  return R"({"mclass": "Postprocessor", "type": ")" + type + R"(", "settings": )" + settings + "}";
}

std::string Mark(const std::string& settings) { return Step("test_mark", settings); }

std::unique_ptr<Postprocessor> Chain(const std::vector<std::string>& steps, bool mean = false) {
  qz::arch::RegisterImpl<Postprocessor, TestMark>("test_mark");
  std::string list;
  for (const std::string& step : steps) list += (list.empty() ? "" : ", ") + step;
  return Make("multisequence", std::string(R"({"calc_mean_conf": )") + (mean ? "true" : "false") +
                                   R"(, "postprocessors": [)" + list + "]}");
}

TEST(MultiSequence, OneStepsEntryBecomesTheSummary) {
  OcrFieldCollection fields{{"a", Field("A", 0.5f)}};
  Chain({Mark(R"({"self": 0.5})")})->Postprocess(fields, {});
  EXPECT_EQ(Trail(fields.at("a")), (Names{"//1/0.5", "Postprocessor/multisequence/0.5/0.25"}));
}

TEST(MultiSequence, LastValuesOrMeansOverTheChainLength) {
  const std::vector<std::string> two = {Mark(R"({"self": 0.5})"), Mark(R"({"self": 0.25})")};
  OcrFieldCollection last{{"a", Field("A")}};
  Chain(two)->Postprocess(last, {});
  // The second step reads the trail the first step's fold left: 1 x 0.25.
  EXPECT_EQ(Trail(last.at("a")), (Names{"//1/1", "Postprocessor/multisequence/0.25/0.25"}));
  OcrFieldCollection mean{{"a", Field("A")}};
  Chain(two, true)->Postprocess(mean, {});
  EXPECT_EQ(Trail(mean.at("a")), (Names{"//1/1", "Postprocessor/multisequence/0.375/0.375"}));

  OcrFieldCollection three{{"a", Field("A")}, {"b", Field("B")}};
  Chain({Mark(R"({"self": 0.6, "only": "a"})"), Mark(R"({"self": 0.5, "only": "x"})"), Step("dummy")}, true)
      ->Postprocess(three, {});
  EXPECT_EQ(Trail(three.at("a")), (Names{"//1/1", "Postprocessor/multisequence/0.533333/0.533333"}));
  EXPECT_EQ(Trail(three.at("b")), (Names{"//1/1", "Postprocessor/multisequence/0.333333/0.333333"}));
}

TEST(MultiSequence, OnlyEntriesTheStepsAppendedAreFolded) {
  OcrField marked = Field("A");
  marked.confidence.Append("Postprocessor", "earlier", 0.5);
  OcrFieldCollection fields{{"a", marked}, {"r", Field("R")}};
  Chain({Mark(R"({"class": "Rejector", "self": 0.5, "only": "r"})")})->Postprocess(fields, {});
  // a's entry from before the chain stays; r's rejector entry is no fold.
  EXPECT_EQ(Trail(fields.at("a")), (Names{"//1/1", "Postprocessor/earlier/0.5/0.5"}));
  EXPECT_EQ(Trail(fields.at("r")), (Names{"//1/1", "Rejector/test_mark/0.5/0.5"}));
}

TEST(MultiSequence, FieldsCreatedOrRenamedByAStepAreFolded) {
  OcrFieldCollection fields{{"a", Field("A", 0.5f)}};
  Chain({Step("clone", R"({"cloning_map": {"a": "b"}})"), Step("renaming", R"({"renaming": {"b": "c"}})"),
         Mark(R"({"self": 0.5, "only": "c"})")},
        true)
      ->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Names{"a=A", "c=A"}));
  EXPECT_EQ(Trail(fields.at("a")), (Names{"//1/0.5", "Postprocessor/multisequence/0.333333/0.166667"}));
  // c carries b's clone values and adds its own mark: (1 + 0.5) / 3, (0.5 + 0.25) / 3.
  EXPECT_EQ(Trail(fields.at("c")), (Names{"//1/0.5", "Postprocessor/multisequence/0.5/0.25"}));
}

TEST(MultiSequence, RememberedValuesFollowASwap) {
  OcrFieldCollection fields{{"a", Field("A")}, {"b", Field("B")}};
  Chain({Mark(R"({"self": 0.5, "only": "a"})"), Step("renaming", R"({"renaming": {"a": "b", "b": "a"}})")})
      ->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Names{"a=B", "b=A"}));
  EXPECT_EQ(Trail(fields.at("a")), Names{"//1/1"});
  EXPECT_EQ(Trail(fields.at("b")), (Names{"//1/1", "Postprocessor/multisequence/0.5/0.5"}));
}

TEST(MultiSequence, AFieldErasedByAStepGetsNoSummary) {
  OcrFieldCollection fields{{"a", Field("A", 0.5f)}};
  Chain({Step("dummy"), Step("selector", R"({"output_field_name": "out", "selection_method": "by_confidence",
                                          "remove_other_fields": true})")})
      ->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), Names{"out=A"});
  EXPECT_EQ(Trail(fields.at("out")), Names{"//1/0.5"});
}

// A step that leaves a trail empty makes every later reader see confidence 0.
TEST(MultiSequence, EmptyTrailsReadAsZero) {
  OcrFieldCollection fields{{"a", OcrField(OcrString("A"), ConfidenceInfo(std::vector<ConfidenceEntry>{}))}};
  Chain({Step("dummy"), Step("clone", R"({"cloning_map": {"a": "b"}})"),
         Step("selector", R"({"output_field_name": "s", "selection_method": "by_nonempty_times_confidence"})")})
      ->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Names{"a=A", "b=A"}));
  EXPECT_EQ(Trail(fields.at("a")), Names{"Postprocessor/multisequence/1/0"});
  EXPECT_EQ(Trail(fields.at("b")), Names{"Postprocessor/multisequence/1/0"});
}

TEST(MultiSequence, AFailingStepKeepsWhatEarlierStepsDid) {
  OcrFieldCollection fields{{"a", Field("A")}};
  const auto chain = Chain({Step("clone", R"({"cloning_map": {"a": "b"}})"), Mark(R"({"fail": true})")});
  EXPECT_EQ(ErrorOf([&] { chain->Postprocess(fields, {}); }), "test_mark failed");
  EXPECT_EQ(Contents(fields), (Names{"a=A", "b=A"}));
}

TEST(MultiSequence, CascadeIsReadAndChecked) {
  const auto chain = Make("multisequence", R"({"postprocessors": [)" + Step("dummy") + ", " + Step("dummy") +
                                               R"(], "cascade": [{"enter_by_attr": "kind", "enter_if_attr_eq": "x",
                                               "enter_if_attr_absent": true}, {"exit_by_attr": "done",
                                               "exit_by_attr_eq": "1"}]})");
  const auto& cascade = dynamic_cast<const MultiSequencePostprocessor&>(*chain).GetResources().cascade;
  ASSERT_EQ(cascade.size(), 2u);
  EXPECT_EQ(cascade[0].enter_by_attr, "kind");
  EXPECT_EQ(cascade[0].enter_if_attr_eq, "x");
  EXPECT_TRUE(cascade[0].enter_if_attr_absent);
  EXPECT_EQ(cascade[0].exit_by_attr, "");
  EXPECT_EQ(cascade[1].exit_by_attr, "done");
  EXPECT_EQ(cascade[1].exit_by_attr_eq, "1");
  EXPECT_FALSE(cascade[1].exit_if_attr_absent);
}

TEST(MultiSequence, ConfigurationErrors) {
  const std::string dummy = Step("dummy");
  const struct {
    std::string settings;
    const char* error;
  } cases[] = {
      {"{}", "Node must contain an array of postprocessors"},
      {R"({"postprocessors": {}})", "Node must contain an array of postprocessors"},
      {R"({"postprocessors": []})", "Node must contain at least one postprocessor"},
      {R"({"postprocessors": [3]})", "Unexpected element type in 'postprocessors' node"},
      {R"({"postprocessors": [)" + Step("nope") + "]}",
       "Failed to create postprocessor: \n\tPostprocessor nope is not registered"},
      {R"({"postprocessors": ["x.json"]})",
       "Failed to create postprocessor: \n\tCalling GetTextFileContent in FilePath without file loader\n "
       "[processor configuration path: x.json]"},
      {R"({"postprocessors": [)" + dummy + "], \"cascade\": [{}, {}]}",
       "Failed to create postprocessor: length of cascade is not equal to the number of postprocessors"},
      {R"({"postprocessors": [)" + dummy + R"(], "cascade": [{"enter_by_attr": "a"}]})",
       "[config][settings][cascade][0][enter_if_attr_eq]: node not a string"},
      {R"({"postprocessors": [)" + dummy + R"(], "cascade": [{"exit_by_attr": "a", "exit_by_attr_eq": "b",
       "exit_if_attr_absent": 0}]})",
       "[config][settings][cascade][0][exit_if_attr_absent]: node not a boolean"},
      {R"({"calc_mean_conf": 1, "postprocessors": [)" + dummy + "]}",
       "[config][settings][calc_mean_conf]: node not a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { Make("multisequence", c.settings); }), c.error) << c.settings;
}

// Chains nested inline, without any file, are bounded too: a bundle cannot
// nest them deep enough to exhaust the stack.
TEST(MultiSequence, InlineNestingIsBounded) {
  const auto nested = [](int levels) {
    std::string config = Step("dummy");
    for (int i = 0; i < levels; ++i) config = Step("multisequence", R"({"postprocessors": [)" + config + "]}");
    return config;
  };
  OcrFieldCollection fields{{"a", Field("A", 0.5f)}};
  Make(nested(20))->Postprocess(fields, {});
  EXPECT_EQ(Trail(fields.at("a")), (Names{"//1/0.5", "Postprocessor/multisequence/1/0.5"}));
  const std::string error = ErrorOf([&] { Make(nested(200)); });
  EXPECT_EQ(error.rfind("Failed to create postprocessor: \n\t", 0), 0u);
  const std::size_t at = error.find("Configuration nesting deeper than 64 levels at ");
  ASSERT_NE(at, std::string::npos) << error.substr(error.size() - 300);
  const std::string tail = "[settings][postprocessors][0]";
  EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
}

const std::string kData = std::string(QZ_MODULE_DIR) + "/tests/data/";

// The same bundle from its folder and zipped.
class Bundle : public ::testing::TestWithParam<bool> {
 protected:
  qz::arch::FilePath Path(const std::string& file) const {
    qz::id::RegisterEngineComponents();
    if (!GetParam()) {
      return qz::arch::FilePath(new qz::arch::RootedFileLoader(kData + "bundle"), file, {}, false, false);
    }
    const qz::arch::FilePath archive(new qz::arch::FileLoader(), kData + "bundle.zip", {}, false, false);
    return qz::arch::FilePath(std::make_shared<qz::arch::ZipFileLoader>(archive, ""), file, {}, false, false);
  }
};

TEST_P(Bundle, AChainOfFilesAndInlineSteps) {
  const auto chain = qz::arch::CreateFromConfigFile<Postprocessor>(Path("chain.json"));
  OcrFieldCollection fields{{"a", Field("A", 0.5f)}};
  chain->Postprocess(fields, {});
  EXPECT_EQ(Contents(fields), (Names{"a=A", "c=A"}));
  // Two folded steps each of (1, 0.5), over a chain of three; c carries b's.
  const Names summary = {"//1/0.5", "Postprocessor/multisequence/0.666667/0.333333"};
  EXPECT_EQ(Trail(fields.at("a")), summary);
  EXPECT_EQ(Trail(fields.at("c")), summary);
}

TEST_P(Bundle, AChainFileThatNamesItselfIsRefused) {
  const std::string self = ErrorOf([&] { qz::arch::CreateFromConfigFile<Postprocessor>(Path("self.json")); });
  EXPECT_EQ(self,
            "Failed to create postprocessor: \n\tConfiguration cycle: \"self.json\" is loaded again while it is being "
            "loaded (self.json -> self.json)\n [processor configuration path: self.json]");
  const std::string ring = ErrorOf([&] { qz::arch::CreateFromConfigFile<Postprocessor>(Path("ring_a.json")); });
  EXPECT_EQ(ring.rfind("Failed to create postprocessor: \n\tFailed to create postprocessor: \n\tConfiguration cycle: "
                       "\"ring_a.json\" is loaded again while it is being loaded (ring_a.json -> ring_b.json -> "
                       "ring_a.json)",
                       0),
            0u)
      << ring;
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, Bundle, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Zip" : "Folder"; });

}  // namespace
