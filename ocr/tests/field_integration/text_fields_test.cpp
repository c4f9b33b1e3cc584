// The text fields integrator with its per-field sessions, the per-field
// rejectors map and the terminality index; one integrator shared by sessions
// on sixteen threads.

#include <gtest/gtest.h>

#include <thread>

#include "fi_test_util.h"
#include "ocr/field_integration/terminality_index.h"
#include "ocr/field_integration/text_fields_integrator.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;
using Results = std::map<std::string, OcrFieldIntegrationResult>;

TextFieldsIntegrator TextFields(const std::string& config, const Bundle& bundle) {
  const qz::yajl::Document document(config, "config");
  return TextFieldsIntegrator(qz::yajl::Node(document), bundle.root);
}

std::unique_ptr<OcrFieldRejectorsMap> Rejectors(const std::string& config, const Bundle& bundle) {
  const qz::yajl::Document document(config, "config");
  return std::make_unique<OcrFieldRejectorsMap>(qz::yajl::Node(document), bundle.root);
}

OcrFieldCollection Frame(const std::map<std::string, std::string>& texts) {
  OcrFieldCollection fields;
  for (const auto& [name, text] : texts) fields[name] = Attributed({{"from", name}}, text, 0.9f);
  return fields;
}

TEST(TextFieldsIntegrator, OneSessionPerNameFromSharedComponents) {
  for (const bool lazy : {false, true}) {
    Bundle bundle(lazy, lazy);
    const TextFieldsIntegrator integrator = TextFields(
        R"({"__default__": "integrators/common.json", "number": "integrators/test.json", "name": "integrators/test.json"})",
        bundle);
    // Two names, one path: one component. Eagerly, the cache holds the two
    // integrator files and the two that common.json's attributes integrator
    // names.
    EXPECT_EQ(bundle.storage->Size(), lazy ? 0u : 4u);
    const auto session = integrator.CreateSession();
    session->AddFields(Frame({{"number", "12"}, {"name", "AB"}, {"date", "01"}}));
    session->AddFields(Frame({{"number", "12"}, {"date", "02"}}));
    session->AddFields(Frame({{"number", "12"}, {"name", "AB"}}));
    // Lazily, frequency.json was never needed (no field carried "kind").
    EXPECT_EQ(bundle.storage->Size(), lazy ? 3u : 4u);
    Results results;
    results["number"].field = Attributed({}, "kept");
    session->GetResult(results);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(Best(results["number"].field.value), "kept");
    EXPECT_EQ(Best(results["name"].field.value), "AB");
    EXPECT_EQ(Best(results["date"].field.value), "02");
    // "test" (min_frames 2, threshold 0): the name is terminal after its
    // second frame.
    EXPECT_TRUE(results["name"].is_terminal);
    EXPECT_FALSE(results["date"].is_terminal);
    session->Reset();
    Results after;
    session->GetResult(after);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after["date"].field.value.cells.empty());
    EXPECT_TRUE(after["name"].is_terminal) << "\"test\" keeps its result across Reset";
  }
}

TEST(TextFieldsIntegrator, ConfigurationErrorsAndLoads) {
  Bundle eager(false, false);
  EXPECT_EQ(ErrorOf([&] { TextFields(R"({"number": "integrators/common.json"})", eager); }),
            "Failed to configure TextFieldsIntegrator. Default integrator should be specified");
  EXPECT_EQ(eager.storage->Size(), 3u) << "the other entries were configured first";
  EXPECT_EQ(ErrorOf([&] { TextFields(R"({"__default__": 5})", eager); }),
            "[config][__default__]: node not a string");
  const std::string missing = ErrorOf([&] { TextFields(R"({"__default__": "missing.json"})", eager); });
  EXPECT_EQ(missing.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << missing;
  Bundle lazy(false, true);
  const TextFieldsIntegrator later = TextFields(R"({"__default__": "missing.json"})", lazy);
  const auto session = later.CreateSession();
  for (int i = 0; i < 2; ++i) {
    const std::string error = ErrorOf([&] { session->AddFields(Frame({{"a", "1"}})); });
    EXPECT_EQ(error.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << error;
  }
  Results none;
  session->GetResult(none);
  EXPECT_TRUE(none.empty());
}

TEST(OcrFieldRejectorsMap, TheNamesRejectorOrTheDefault) {
  for (const bool zipped : {false, true}) {
    Bundle bundle(zipped, false);
    const auto map = Rejectors(
        R"({"__default__": "integrators/rejectors/half.json", "strict": "rejectors/strict.json"})", bundle);
    OcrField plain = Attributed({}, "A", 0.9f);
    map->Reject("other", plain);
    EXPECT_TRUE(plain.is_accepted);
    OcrField strict = Attributed({}, "A", 0.9f);
    map->Reject("strict", strict);
    EXPECT_FALSE(strict.is_accepted);
    // From a file, stored in the component cache; its paths resolve against
    // the file's folder.
    const auto stored = (bundle / "rejectors_map.json").GetComponent<OcrFieldRejectorsMap>();
    OcrField again = Attributed({}, "A", 0.9f);
    stored->Reject("strict", again);
    EXPECT_FALSE(again.is_accepted);
  }
  Bundle bundle(false, false);
  EXPECT_EQ(ErrorOf([&] { Rejectors(R"({"name": "missing.json"})", bundle); }),
            "FieldRejector: \"__default__\" rejector not found.");
  EXPECT_EQ(ErrorOf([&] { Rejectors(R"({"__default__": "integrators/rejectors/half.json", "x": 3})", bundle); }),
            "FieldRejector: config_node[key] isn't string");
  Bundle lazy(false, true);
  const auto later = Rejectors(R"({"__default__": "missing.json"})", lazy);
  OcrField field = Attributed({}, "A");
  const std::string error = ErrorOf([&] { later->Reject("a", field); });
  EXPECT_EQ(error.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << error;
}

TEST(TerminalityIndex, GroupCases) {
  const auto index = [](const std::string& json) {
    const qz::yajl::Document document("{\"i\": " + json + "}", "index");
    return TerminalityIndex(qz::yajl::Node(document).Child("i"));
  };
  const auto fields = [](const std::vector<std::string>& terminal, const std::vector<std::string>& others = {}) {
    OcrFieldCollection collection;
    for (const std::string& name : terminal) collection[name].is_terminal = true;
    for (const std::string& name : others) collection[name];
    return collection;
  };
  const struct {
    const char* json;
    OcrFieldCollection fields;
    bool terminal;
  } cases[] = {
      {R"(["number", "name"])", fields({"number", "name", "x"}), true},
      {R"(["number", "name"])", fields({"number"}, {"name"}), false},
      {R"([["number", "expiry_date"], ["iban"]])", fields({"iban"}), true},
      {R"([["number", "expiry_date"], ["iban"]])", fields({"number", "expiry_date"}), true},
      {R"([["number", "expiry_date"], ["iban"]])", fields({"number"}, {"iban"}), false},
      {"[]", fields({"number"}), false},
      {R"([[], ["number"]])", fields({"number"}), false},
      {R"([["number"], []])", fields({}), true},
      {R"(["number", "number"])", fields({"number"}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(index(c.json).IsTerminal(c.fields), c.terminal) << c.json;
  EXPECT_FALSE(TerminalityIndex().IsTerminal(fields({"number"})));
  const std::string shape =
      "Failed to configure TerminalityIndex. Node should be array of string or array of array of string";
  EXPECT_EQ(ErrorOf([&] { index(R"("number")"); }), shape);
  EXPECT_EQ(ErrorOf([&] { index("[3]"); }), shape);
  EXPECT_EQ(ErrorOf([&] { index("[[3]]"); }), shape);
  EXPECT_EQ(ErrorOf([&] { index(R"([["number"], "name"])"); }), "[index][i][1]: non-array nodes cannot fill vectors");
  EXPECT_EQ(ErrorOf([&] { index(R"(["number", 3])"); }), "[index][i]: trash in array");
  const TerminalityIndex copy = index(R"(["a"])");
  TerminalityIndex assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.IsTerminal(fields({"a"})));
}

TEST(TextFieldsIntegrator, SessionsOfOneIntegratorOnSixteenThreads) {
  Bundle bundle(false, true);
  const TextFieldsIntegrator integrator = TextFields(
      R"({"__default__": "integrators/common.json", "number": "integrators/test.json"})", bundle);
  std::vector<std::thread> threads;
  std::vector<std::string> values(16);
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      const auto session = integrator.CreateSession();
      for (int frame = 0; frame < 20; ++frame) {
        session->AddFields(Frame({{"number", std::to_string(t)}, {"name", "N" + std::to_string(frame)}}));
      }
      Results results;
      session->GetResult(results);
      values[t] = Best(results["number"].field.value) + "/" + Best(results["name"].field.value);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 16; ++t) EXPECT_EQ(values[t], std::to_string(t) + "/N19");
  EXPECT_EQ(bundle.storage->Size(), 3u) << "common.json, test.json and the last-value file, loaded once";
}

}  // namespace
