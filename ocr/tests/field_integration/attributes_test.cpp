// The "dummy" field integrator and the attribute integrators: their tie,
// fallback, count and Reset rules, the average's number texts against a NumPy
// float32 reference, and the multi-attribute integrator's assembly and
// loading.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/string_utils.h"
#include "fi_test_util.h"

namespace {

using namespace qz::ocr;
using namespace qz::ocr::testing;

FieldSession SessionOf(const std::string& type, const std::string& settings = "{}",
                       const std::map<std::string, std::string>& options = {}) {
  return Kept(Integrator(type, settings)).CreateSession(options, {});
}

std::string Value(const OcrFieldIntegratorSession& session, const std::string& name) {
  const Attributes attributes = session.GetResult().field.attributes;
  const auto found = attributes.find(name);
  return found == attributes.end() ? "<none>" : found->second;
}

TEST(DummyFieldIntegrator, KeepsTheLatestFieldUntilAnOkOne) {
  const FieldSession session = SessionOf("dummy");
  OcrFieldIntegrationResult result = session->GetResult();
  EXPECT_TRUE(result.field.value.cells.empty());
  EXPECT_TRUE(result.field.is_accepted);
  EXPECT_FALSE(result.is_terminal);
  EXPECT_EQ(result.weight, 0.0f);
  EXPECT_EQ(result.has_value, 0);
  Add(*session, Attributed({{"status", "ok"}}, "A"));
  Add(*session, Attributed({{"status", "Ok"}}, "B"));
  Add(*session, Attributed({{"status", "Bad"}}, "C"));
  EXPECT_EQ(Best(session->GetResult().field.value), "B");
  EXPECT_EQ(session->GetCount(), 0u);
  session->Reset();
  Add(*session, Attributed({}, "D"));
  EXPECT_EQ(Best(session->GetResult().field.value), "D");
  session->SetTerminal(true);
  EXPECT_TRUE(session->GetResult().is_terminal);

  const FieldSession sequence = SessionOf("dummy", "{}", {{"barcodeFeedMode", "sequence"}});
  sequence->SetTerminal(true);
  EXPECT_TRUE(sequence->GetResult().field.is_terminal);
  EXPECT_FALSE(sequence->GetResult().is_terminal);
}

TEST(LastValueAttributes, TheResultIsTheLastFieldWhole) {
  const FieldSession session = SessionOf("last_value_attributes");
  OcrFieldIntegrationResult result = session->GetResult();
  EXPECT_EQ(result.terminal_confidence, 1.0f);
  EXPECT_EQ(result.weight, 1.0f);
  EXPECT_EQ(result.has_value, 1);
  Add(*session, Attributed({{"a", "1"}, {"b", "2"}}, "X"));
  OcrField second = Attributed({{"a", "3"}}, "Y", 0.25f);
  second.is_accepted = false;
  Add(*session, second);
  result = session->GetResult();
  EXPECT_EQ(Best(result.field.value), "Y");
  EXPECT_FALSE(result.field.is_accepted);
  EXPECT_EQ(result.field.attributes, (Attributes{{"a", "3"}}));
  EXPECT_EQ(result.terminal_confidence, 0.25f);
  session->SetTerminal(true);
  EXPECT_TRUE(session->GetResult().is_terminal);
  Add(*session, second);
  EXPECT_FALSE(session->GetResult().is_terminal);
  EXPECT_EQ(session->GetCount(), 0u);
  session->Reset();
  EXPECT_TRUE(session->GetResult().field.attributes.empty());
  // An empty trail reads as no confidence.
  OcrField bare;
  bare.confidence.entries.clear();
  Add(*session, bare);
  EXPECT_EQ(session->GetResult().terminal_confidence, 0.0f);
}

TEST(FrequencyAttributes, TheMostFrequentValueWithItsTieRules) {
  const struct {
    std::vector<std::string> values;
    std::string expected;
  } cases[] = {
      {{"A", "B"}, "B"},                      // a tie that includes the current value keeps it
      {{"A", "A", "B"}, "A"},                 // 2 against 1
      {{"A", "B", "B", "A", "C"}, "A"},       // the current C loses; A before B
      {{"A", "B", ""}, ""},                   // "" is a value like any other, current among the tied
      {{"a", "A"}, "A"},                      // values are compared exactly
      {{"1", "1 ", "1"}, "1"},
  };
  for (const auto& c : cases) {
    const FieldSession session = SessionOf("frequency_attributes");
    for (const std::string& v : c.values) Add(*session, Attributed({{"k", v}}));
    EXPECT_EQ(Value(*session, "k"), c.expected);
  }
  const FieldSession session = SessionOf("frequency_attributes");
  Add(*session, Attributed({{"k", "A"}, {"first", "x"}}));
  Add(*session, Attributed({{"k", "B"}}));
  Add(*session, Attributed({}, "", 0.5f));
  EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"first", "x"}, {"k", "B"}}));
  EXPECT_EQ(session->GetResult().terminal_confidence, 0.5f);
  EXPECT_TRUE(session->GetResult().field.value.cells.empty());
  EXPECT_EQ(session->GetCount(), 3u);
  session->SetTerminal(true);
  Add(*session, Attributed({}));
  EXPECT_FALSE(session->GetResult().is_terminal);
  session->Reset();
  EXPECT_EQ(session->GetCount(), 0u);
  Add(*session, Attributed({{"k", "C"}}));
  EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"k", "C"}}));
}

TEST(AverageAttributes, MeansMatchAFloat32Reference) {
  std::ifstream in(kFiData + "average.tsv");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.rfind('\t');
    std::vector<std::string> values;
    qz::utils::SplitString(values, line.substr(0, tab), '|');
    const FieldSession session = SessionOf("average_attributes");
    for (const std::string& v : values) Add(*session, Attributed({{"h", v}}));
    EXPECT_EQ(Value(*session, "h"), line.substr(tab + 1)) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 51);
}

TEST(AverageAttributes, ValuesReadTheCLocaleWayAndUnsupportedOnesFail) {
  const struct {
    std::vector<std::string> values;
    std::string expected;
  } cases[] = {
      {{"1", "2"}, "1.5"}, {{"2", "4"}, "3.0"},    {{"100"}, "100.0"},     {{"12px", "3"}, "7.5"},
      {{" 5", "5 "}, "5.0"}, {{"1,5"}, "1.0"},     {{"0.1"}, "0.10000000149011611938"},
      {{"1e-50"}, "0.0"},
  };
  for (const auto& c : cases) {
    const FieldSession session = SessionOf("average_attributes");
    for (const std::string& v : c.values) Add(*session, Attributed({{"h", v}}));
    EXPECT_EQ(Value(*session, "h"), c.expected) << c.values.front();
  }
  for (const std::string bad : {"abc", "", "1e", "1e50", "inf", "nan", " "}) {
    const FieldSession session = SessionOf("average_attributes");
    Add(*session, Attributed({{"a", "4"}}));
    const std::string error = ErrorOf([&] { Add(*session, Attributed({{"a", "8"}, {"height", bad}}, "", 0.5f)); });
    EXPECT_EQ(error, "OcrFieldAveAttributesIntegratorSession found unsupported value \"" + bad +
                         "\" for attribute \"height\"");
    EXPECT_EQ(session->GetCount(), 1u);
    EXPECT_EQ(Value(*session, "a"), "4.0") << "the attributes of the failed call are not written";
    EXPECT_EQ(session->GetResult().terminal_confidence, 0.5f) << "the trail was taken before the failure";
    Add(*session, Attributed({}));
    EXPECT_EQ(Value(*session, "a"), "6.0") << "the sample of \"a\" before the failure stays";
  }
  // Listed fields only; a listed name a field lacks keeps its mean.
  const FieldSession listed = SessionOf("average_attributes", R"({"fields": ["height", "height"]})");
  Add(*listed, Attributed({{"height", "2"}, {"label", "abc"}}));
  Add(*listed, Attributed({{"label", "x"}}));
  EXPECT_EQ(listed->GetResult().field.attributes, (Attributes{{"height", "2.0"}}));
  EXPECT_EQ(listed->GetCount(), 2u);
  listed->Reset();
  EXPECT_EQ(listed->GetCount(), 2u);
  Add(*listed, Attributed({{"height", "8"}}));
  EXPECT_EQ(Value(*listed, "height"), "8.0");
  const std::string error = ErrorOf([] { Integrator("average_attributes", R"({"fields": "height"})"); });
  EXPECT_NE(error.find("non-array nodes cannot fill vectors"), std::string::npos) << error;
}

TEST(PriorityAttributes, TheHighestQualifyingEntry) {
  const struct {
    const char* settings;
    std::vector<std::string> kinds;  // "-" for a field without the attribute
    std::vector<std::string> expected;
  } cases[] = {
      {"", {"B"}, {"B"}},
      {"", {"X", "X"}, {"<none>", "C"}},
      {"", {"B", "C"}, {"B", "B"}},
      {"", {"C", "C", "A"}, {"C", "C", "A"}},
      {R"(, "min_percents": 50)", {"C", "C", "A", "A"}, {"C", "C", "C", "A"}},
      {R"(, "min_samples": 2)", {"B", "C"}, {"B", "C"}},
      {R"(, "min_percents": 101)", {"B", "A", "A"}, {"B", "C", "C"}},
      {R"(, "min_samples": 0, "min_percents": -5)", {"B", "C"}, {"B", "B"}},
      {"", {"-", "B"}, {"<none>", "B"}},
  };
  for (const auto& c : cases) {
    const FieldSession session =
        SessionOf("priority_attributes", std::string(R"({"priority": ["A", "B", "C"], "attribute": "kind")") +
                                             c.settings + "}");
    std::vector<std::string> got;
    for (const std::string& kind : c.kinds) {
      Add(*session, kind == "-" ? Attributed({{"other", "1"}}) : Attributed({{"kind", kind}}));
      got.push_back(Value(*session, "kind"));
    }
    EXPECT_EQ(got, c.expected) << c.settings << " " << c.kinds.size();
  }
  const FieldSession session =
      SessionOf("priority_attributes", R"({"priority": ["A", "B", "C"], "attribute": "kind"})");
  Add(*session, Attributed({{"other", "1"}}, "", 0.5f));
  EXPECT_EQ(session->GetCount(), 0u);
  EXPECT_TRUE(session->GetResult().field.attributes.empty()) << "a field without kind is not taken";
  EXPECT_EQ(session->GetResult().terminal_confidence, 0.5f);
  Add(*session, Attributed({{"kind", "C"}, {"x", "1"}}));
  Add(*session, Attributed({{"kind", "C"}, {"y", "2"}}));
  session->Reset();
  Add(*session, Attributed({{"kind", "A"}, {"z", "3"}}));
  EXPECT_EQ(session->GetCount(), 3u);
  EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"kind", "A"}, {"z", "3"}}));
  // No entries: the attribute is never written, the others pass.
  const FieldSession empty = SessionOf("priority_attributes", R"({"attribute": "kind"})");
  for (int i = 0; i < 3; ++i) Add(*empty, Attributed({{"kind", "A"}, {"n", std::to_string(i)}}));
  EXPECT_EQ(empty->GetResult().field.attributes, (Attributes{{"n", "2"}}));
  EXPECT_EQ(empty->GetCount(), 3u);
}

TEST(MergeAttributes, AccumulateAndUnique) {
  const struct {
    const char* settings;
    std::vector<std::string> values;
    std::vector<std::string> expected;
  } cases[] = {
      {R"("separator": ";")", {"A", "B", "A"}, {"A", "A;B", "A;B;A"}},
      {"", {"A", "B"}, {"A", "AB"}},
      {R"("separator": ",", "mode": "unique")", {"b,a", "c", "a"}, {"b,a", "a,b,c", "a,b,c"}},
      {R"("separator": ";", "mode": "unique")", {"x;y", "z", "x"}, {"x;y", "x,y,z", "x,x,y,z"}},
      {R"("separator": ";", "mode": "unique")", {"b", ""}, {"b", ",b"}},
      {R"("separator": ";")", {"", "", "A", "B"}, {"", "", "A", "A;B"}},
      {R"("mode": "other")", {"A", "B"}, {"A", "A"}},
      // An empty separator cannot split: each value is one item.
      {R"("mode": "unique")", {"b,a", "c", "b,a"}, {"b,a", "b,a,c", "b,a,b,a,c"}},
  };
  for (const auto& c : cases) {
    const std::string settings = std::string(R"({"attribute": "m")") + (*c.settings ? ", " : "") + c.settings + "}";
    const FieldSession session = SessionOf("merge_attributes", settings);
    std::vector<std::string> got;
    for (const std::string& v : c.values) {
      Add(*session, Attributed({{"m", v}}));
      got.push_back(Value(*session, "m"));
    }
    EXPECT_EQ(got, c.expected) << settings;
  }
  const FieldSession session = SessionOf("merge_attributes", R"({"attribute": "m", "separator": "+"})");
  Add(*session, Attributed({{"x", "1"}}, "", 0.5f));
  EXPECT_EQ(session->GetCount(), 0u);
  EXPECT_TRUE(session->GetResult().field.attributes.empty());
  EXPECT_EQ(session->GetResult().terminal_confidence, 0.5f);
  Add(*session, Attributed({{"m", "A"}, {"x", "2"}}));
  session->Reset();
  Add(*session, Attributed({{"m", "B"}}));
  EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"m", "A+B"}}));
  EXPECT_EQ(session->GetCount(), 2u);
}

TEST(MultiAttributes, OneSessionPerAttributeAndTheAssemblyRule) {
  for (const bool lazy : {false, true}) {
    Bundle bundle(false, lazy);
    const auto multi = Integrator(
        "multi_attributes",
        R"({"attributes_list": {"kind": "integrators/attributes/frequency.json", "__default__": ":/shared/last.json"}})",
        bundle.root);
    EXPECT_EQ(bundle.storage->Size(), lazy ? 0u : 2u);
    const FieldSession session = multi->CreateSession({}, {});
    Add(*session, Attributed({{"kind", "A"}, {"note", "n1"}}));
    Add(*session, Attributed({{"kind", "B"}, {"note", "n2"}}));
    Add(*session, Attributed({{"kind", "A"}}));
    // kind: the frequency session's own; note: its last-value session; the
    // frequency session's result also carries "note" but never overwrites.
    EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"kind", "A"}, {"note", "n2"}}));
    EXPECT_EQ(bundle.storage->Size(), 2u);
    EXPECT_EQ(session->GetCount(), 3u);
    EXPECT_EQ(session->GetResult().terminal_confidence, 1.0f);
    OcrField terminal = Attributed({});
    terminal.is_terminal = true;
    Add(*session, terminal);
    EXPECT_FALSE(session->GetResult().is_terminal);
    EXPECT_EQ(session->GetCount(), 4u);
    session->Reset();
    EXPECT_EQ(session->GetCount(), 0u);
    EXPECT_TRUE(session->GetResult().field.attributes.empty());
    Add(*session, Attributed({}));
    EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"kind", "A"}, {"note", "n2"}}))
        << "the kept sessions report again";
  }
  // Without "__default__" an attribute without an entry is never integrated.
  Bundle bundle(true, false);
  const auto only = Integrator("multi_attributes", R"({"attributes_list": {"a": "shared/last.json"}})", bundle.root);
  const FieldSession session = only->CreateSession({}, {});
  Add(*session, Attributed({{"b", "1"}}));
  EXPECT_TRUE(session->GetResult().field.attributes.empty());
  Add(*session, Attributed({{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"a", "1"}, {"b", "2"}}));
  const FieldSession empty = Kept(Integrator("multi_attributes", R"({"attributes_list": {}})")).CreateSession({}, {});
  Add(*empty, Attributed({{"a", "1"}}));
  EXPECT_TRUE(empty->GetResult().field.attributes.empty());
  EXPECT_EQ(empty->GetCount(), 1u);
}

TEST(MultiAttributes, ConfigurationErrorsAndFailedLoads) {
  EXPECT_EQ(ErrorOf([] { Integrator("multi_attributes", R"({"attributes_list": {"x": 5}})"); }),
            "Node 'attributes_list' must contain path to attribute integrator");
  EXPECT_NE(ErrorOf([] { Integrator("multi_attributes", "{}"); }).find("no such child: attributes_list"),
            std::string::npos);
  Bundle eager(false, false);
  const std::string error =
      ErrorOf([&] { Integrator("multi_attributes", R"({"attributes_list": {"a": "missing.json"}})", eager.root); });
  EXPECT_EQ(error.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << error;
  Bundle lazy(false, true);
  const auto multi = Integrator(
      "multi_attributes", R"({"attributes_list": {"a": "missing.json", "b": "shared/last.json"}})", lazy.root);
  const FieldSession session = multi->CreateSession({}, {});
  for (int i = 0; i < 2; ++i) {
    const std::string again = ErrorOf([&] { Add(*session, Attributed({{"a", "1"}, {"b", "2"}})); });
    EXPECT_EQ(again.rfind("Failed to load component from path \"missing.json\" : ", 0), 0u) << again;
    EXPECT_EQ(session->GetCount(), 0u);
  }
  Add(*session, Attributed({{"b", "2"}}));
  EXPECT_EQ(session->GetResult().field.attributes, (Attributes{{"b", "2"}}));
}

}  // namespace
