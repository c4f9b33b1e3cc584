// The three registries and their factories: every key from nodes and from
// files (a folder bundle and the same bundle zipped), the configuration
// errors, the paths components receive, configuration cycles, and what every
// integrator shares (the reset record, AddString as AddField).

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "arch/component_storage.h"
#include "ocr/string_integration/dummy_integrator.h"
#include "ocr/string_integration/rover_integrator.h"
#include "ocr/string_integration/stoppers.h"
#include "si_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

constexpr char kWtn[] = R"("WTN": {"empty_symbol": "~", "weightOfEmptySymb": 1.0})";

struct Built {
  const char* type;
  std::string settings;
};

// Settings that build each integrator; the first with a stopper node.
const std::vector<Built> kIntegrators = {
    {"dummy", R"({"stopper": {"mclass": "Stopper", "type": "counting", "settings": {"stop_at": 1}}})"},
    {"token", "{}"},
    {"rover", std::string("{") + kWtn + "}"},
    {"rover_experimental", std::string("{") + kWtn + "}"},
    {"multimodal", R"({"class_integrator": {"mclass": "OcrStringIntegrator", "type": "token"},
                       "class_distance_type": "levenshtein", "class_choice_type": "only_size"})"},
};

TEST(StringIntegrationRegistry, EveryKeyBuildsItsClassInListedOrder) {
  qz::id::RegisterEngineComponents();
  using Keys = std::vector<std::string>;
  const auto sorted = [](Keys keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  const Keys rejectors = qz::arch::GetRegistry<Rejector>().Keys();
  for (const char* key : {"common", "worst_character", "multisequence", "attributes"}) {
    EXPECT_NE(std::find(rejectors.begin(), rejectors.end(), key), rejectors.end()) << key;
  }
  const Keys stoppers = qz::arch::GetRegistry<Stopper>().Keys();
  EXPECT_EQ(sorted(stoppers), (Keys{"counting", "dummy", "simple", "value"}));

  for (const Built& built : kIntegrators) {
    EXPECT_EQ(Make<OcrStringIntegrator>(built.type, built.settings)->GetName(), built.type);
  }
  const struct {
    const char* type;
    const char* settings;
  } rejector_cases[] = {{"common", R"({"cumulative_confidence_threshold": 0.5})"},
                        {"worst_character", "{}"},
                        {"multisequence", R"({"rejectors": []})"},
                        {"attributes", R"({"key_attribute": "k", "success_value": "v"})"}},
    stopper_cases[] = {{"dummy", "{}"},
                       {"counting", R"({"stop_at": 1})"},
                       {"value", R"({"stop_at": 1, "value": "A"})"},
                       {"simple", R"({"max_count_of_pushed_ocrStrings": 3, "min_cluster_size": 1,
                                      "cluster_confidence_treshold": 0.5, "ocrstring_confidence_treshold": 0.5})"}};
  for (const auto& c : rejector_cases) EXPECT_EQ(Make<Rejector>(c.type, c.settings)->GetName(), c.type);
  for (const auto& c : stopper_cases) EXPECT_EQ(Make<Stopper>(c.type, c.settings)->GetName(), c.type);

  // "dummy" names a class in two registries; Create builds the same class.
  const auto integrator = Make<OcrStringIntegrator>("dummy", "{}");
  const auto stopper = Make<Stopper>("dummy", "{}");
  EXPECT_EQ(typeid(*integrator), typeid(DummyIntegrator));
  EXPECT_EQ(typeid(*stopper), typeid(DummyStopper));
  const qz::yajl::Document empty("{}", "empty");
  EXPECT_EQ(typeid(*integrator->Create(qz::yajl::Node(empty), {})), typeid(DummyIntegrator));
  EXPECT_EQ(typeid(*stopper->Create(qz::yajl::Node(empty), {})), typeid(DummyStopper));
}

TEST(StringIntegrationRegistry, ConfigurationErrorsNameWhatIsWrong) {
  const struct {
    std::string error;
    std::string expected;
  } cases[] = {
      {ErrorOf([] { MakeFrom<Rejector>(R"({"type": "common", "settings": {}})"); }),
       "Trying to configure Rejector common without specified \"mclass\""},
      {ErrorOf([] { MakeFrom<Rejector>(R"({"mclass": "rejector", "type": "common"})"); }),
       "Trying to configure Rejector with a config of mclass rejector"},
      {ErrorOf([] { Make<Rejector>("token", "{}"); }), "Rejector token is not registered"},
      {ErrorOf([] { MakeFrom<Stopper>(R"({"mclass": "Stopper"})"); }), "[config][type]: node not a string"},
      {ErrorOf([] { Make<OcrStringIntegrator>("token", R"({"cell_integration_method": "x"})"); }),
       "TokenIntegrator: unknown cell integration method x"},
      {ErrorOf([] { Make<OcrStringIntegrator>("token", R"({"tokens_cutoff": 1.5})"); }),
       "[config][settings][tokens_cutoff]: node not an int"},
      {ErrorOf([] { Make<OcrStringIntegrator>("dummy", R"({"stopper": 5})"); }),
       "[config][settings][stopper]: node not a string"},
      {ErrorOf([] { Make<OcrStringIntegrator>("dummy", R"({"stopper": {"mclass": "Stopper", "type": "x"}})"); }),
       "Stopper x is not registered"},
      {ErrorOf([] { Make<Stopper>("counting", "{}"); }), "[config][settings]: no such child: stop_at"},
      {ErrorOf([] { Make<OcrStringIntegrator>("rover", "{}"); }), "[config][settings]: no such child: WTN"},
      {ErrorOf([] { Make<OcrStringIntegrator>("rover", R"({"WTN": {"empty_symbol": "", "weightOfEmptySymb": 1}})"); }),
       "WTN.empty_symbol must name one character, not be empty"},
      {ErrorOf([] {
         Make<OcrStringIntegrator>("multimodal", R"({"class_integrator": {"mclass": "OcrStringIntegrator",
           "type": "token"}, "class_distance_type": "cosine", "class_choice_type": "only_size"})");
       }),
       "unsupported class distance type: cosine"},
      {ErrorOf([] {
         Make<OcrStringIntegrator>("multimodal", R"({"class_integrator": {"mclass": "OcrStringIntegrator",
           "type": "token"}, "class_distance_type": "only_length", "class_choice_type": "x"})");
       }),
       "unsupported class choice type: x"},
      {ErrorOf([] {
         Make<OcrStringIntegrator>("multimodal", R"({"class_integrator": {"mclass": "OcrStringIntegrator",
           "type": "token"}, "class_distance_type": "pattern_selection", "class_choice_type": "only_size"})");
       }),
       "[config][settings]: no such child: pattern_postprocessor"},
      {ErrorOf([] { Make<Rejector>("multisequence", R"({"rejectors": [{"type": "common"}]})"); }),
       "Trying to configure Rejector common without specified \"mclass\""},
      {ErrorOf(
           [] { Make<Rejector>("common", R"({"cumulative_confidence_threshold": 1, "confidence_providers": [1]})"); }),
       "[config][settings][confidence_providers]: trash in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected);
}

TEST(StringIntegrationRegistry, FreshSessionsReportTheResetRecordAndAddStringIsAddField) {
  for (const Built& built : kIntegrators) {
    SCOPED_TRACE(built.type);
    const auto integrator = Make<OcrStringIntegrator>(built.type, built.settings);
    const auto by_string = integrator->CreateSession({});
    const OcrStringIntegrationResult fresh = by_string->GetResult();
    EXPECT_TRUE(fresh.value.cells.empty());
    EXPECT_EQ(Trail(fresh.confidence), Texts{"//1/1"});
    EXPECT_FALSE(fresh.is_terminal);
    EXPECT_EQ(fresh.terminal_confidence, 0.0f);
    EXPECT_EQ(fresh.mean_weight, 0.0f);
    EXPECT_EQ(fresh.frame_count, 0);
    EXPECT_EQ(by_string->GetCount(), 0u);

    const auto by_field = integrator->CreateSession({});
    for (const char* text : {"AB", "AC", "AB"}) {
      by_string->AddString(Str(text), {}, 2.0f);
      by_field->AddField(OcrField(Str(text), ConfidenceInfo(), true, false), {}, 2.0f);
    }
    const OcrStringIntegrationResult a = by_string->GetResult();
    const OcrStringIntegrationResult b = by_field->GetResult();
    EXPECT_EQ(Cells(a.value), Cells(b.value));
    EXPECT_EQ(Trail(a.confidence), Trail(b.confidence));
    EXPECT_EQ(a.frame_count, b.frame_count);
    EXPECT_EQ(a.mean_weight, b.mean_weight);
    EXPECT_EQ(a.is_terminal, b.is_terminal);
    EXPECT_EQ(by_string->GetCount(), 3u);
    EXPECT_EQ(Best(a.value), "AB");
    // A rejected or terminal field integrates like any other.
    by_field->AddField(OcrField(Str("AB"), ConfidenceInfo(), false, true), {}, 2.0f);
    by_string->AddString(Str("AB"), {}, 2.0f);
    EXPECT_EQ(Cells(by_string->GetResult().value), Cells(by_field->GetResult().value));
  }
}

// The same bundle from its folder and zipped.
class StringIntegrationBundle : public ::testing::TestWithParam<bool> {
 protected:
  qz::arch::FilePath File(const std::string& path) const { return BundleFile(path, GetParam()); }
};

TEST_P(StringIntegrationBundle, ARejectorFileResolvesItsListAgainstItsOwnFolder) {
  const auto rejector = Rejector::CreateFromFile(File("rejectors/r.json"));
  OcrField field = FieldOf(Str("A"), {ConfidenceEntry("", "", 1.0f, 0.9f)});
  field.attributes["checked"] = "no";
  rejector->Reject(field);
  EXPECT_FALSE(field.is_accepted);
  EXPECT_EQ(Trail(field.confidence), (Texts{"//1/0.9", "Rejector/attributes/0/0", "Rejector/common/1/0"}));
  // Stored rejectors load through the component cache with the same path.
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath file = File("rejectors/r.json");
  const auto stored =
      qz::arch::FilePath(file.GetLoader(), file.GetPath(), storage, false, false).GetComponent<Rejector>();
  OcrField again = FieldOf(Str("A"), {ConfidenceEntry("", "", 1.0f, 0.9f)});
  stored->Reject(again);
  EXPECT_EQ(Trail(again.confidence), (Texts{"//1/0.9", "Rejector/common/1/0.9"}));
  EXPECT_EQ(ErrorOf([&] { Rejector::CreateFromFile(File("rejectors/self.json")); }),
            "Configuration cycle: \"rejectors/self.json\" is loaded again while it is being loaded "
            "(rejectors/self.json -> rejectors/self.json)");
}

TEST_P(StringIntegrationBundle, IntegratorAndStopperFilesResolveAgainstTheirFolder) {
  const auto session = OcrStringIntegrator::CreateFromFile(File("integrators/a.json"))->CreateSession({});
  session->AddString(Str("AB"), {}, 1.0f);
  EXPECT_FALSE(session->GetResult().is_terminal);
  session->AddString(Str("AB"), {}, 1.0f);
  EXPECT_TRUE(session->GetResult().is_terminal) << "stop_at 2 of integrators/b.json";

  const auto deep = OcrStringIntegrator::CreateFromFile(File("integrators/deep.json"))->CreateSession({});
  deep->AddString(Str("AB"), {}, 1.0f);
  EXPECT_FALSE(deep->GetResult().is_terminal) << "integrators/stoppers/c.json never stops";

  const auto nested = OcrStringIntegrator::CreateFromFile(File("integrators/nested.json"))->CreateSession({});
  for (int i = 0; i < 2; ++i) nested->AddString(Str("XYZ"), {}, 1.0f);
  EXPECT_TRUE(nested->GetResult().is_terminal) << "the class integrator a.json with its stopper";

  EXPECT_EQ(ErrorOf([&] { OcrStringIntegrator::CreateFromFile(File("integrators/mm_self.json")); }),
            "Configuration cycle: \"integrators/mm_self.json\" is loaded again while it is being loaded "
            "(integrators/mm_self.json -> integrators/mm_self.json)");
  EXPECT_EQ(ErrorOf([&] { Stopper::CreateFromFile(File("integrators/broken.json")); }), "Document is not valid");
  EXPECT_EQ(ErrorOf([&] { Stopper::CreateFromFile(qz::arch::FilePath()); }),
            "Calling GetTextFileContent in FilePath without file loader");
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, StringIntegrationBundle, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Zip" : "Folder"; });

}  // namespace
