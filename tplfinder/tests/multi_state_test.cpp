#include <gtest/gtest.h>

#include <string>

#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

// An inline scripted child named name answering answers on every call.
std::string Child(const std::string& name, const std::string& answers = "[]", const std::string& extra = "") {
  return FinderConfig("test_scripted", R"({"name": ")" + name + R"(", "answers": [)" + answers + "]" + extra + "}");
}

// The worked example's machine: detect, then passport or fallback.
std::string WorkedExample(const std::string& detect_answer) {
  return R"({"entry": "detect", "states": {
    "detect": {"config": )" +
         Child("detect", detect_answer) + R"(, "dispatch": "*", "input": "input",
      "transitions": [
        {"condition": "contains", "templates": ["passport"], "confidence": 0.5, "destination": "passport"},
        {"condition": "non-empty", "confidence": 0.2, "destination": "output"},
        {"condition": "empty", "destination": "fallback"}]},
    "passport": {"config": )" +
         Child("passport", R"([[{"type": "passport_refined"}]])", R"(, "replace": true)") +
         R"(, "dispatch": ["passport"], "input": "detect",
      "transitions": [{"condition": "non-empty", "confidence": 0, "destination": "output"},
                      {"condition": "empty", "destination": "output"}]},
    "fallback": {"config": )" +
         Child("fallback", R"([[{"type": "fallback"}]])") + R"(, "dispatch": "*",
      "input": "empty",
      "transitions": [{"condition": "non-empty", "destination": "output"},
                      {"condition": "empty", "destination": "output"}]}}})";
}

TEST(MultiState, WorkedExample) {
  const std::vector<std::string> templates = {"passport", "id_card"};
  struct Case {
    const char* detect_answer;
    const char* result;
    const char* ran;
  } cases[] = {
      {R"([[{"type": "passport", "quad_score": 0.7}]])", "passport_refined", "detect:frame:0 passport:frame:1"},
      {R"([[{"type": "id_card", "quad_score": 0.4}]])", "id_card", "detect:frame:0"},
      {R"([[{"type": "id_card", "quad_score": 0.1}]])", "fallback", "detect:frame:0 fallback:frame:0"},
      {"[]", "fallback", "detect:frame:0 fallback:frame:0"},
      // The threshold itself lets a transition fire.
      {R"([[{"type": "passport", "quad_score": 0.5}]])", "passport_refined", "detect:frame:0 passport:frame:1"},
      // The top template only: a passport behind an identity card is not seen.
      {R"([[{"type": "id_card", "quad_score": 0.3}, {"type": "passport", "quad_score": 0.9}]])", "id_card,passport",
       "detect:frame:0"},
      // A first variant without templates is the empty case.
      {R"([[], [{"type": "passport"}]])", "fallback", "detect:frame:0 fallback:frame:0"},
  };
  for (const Case& c : cases) {
    const auto finder = MakeFinder("multi_state", WorkedExample(c.detect_answer));
    Log().clear();
    auto session = Spawn(*finder, {}, templates);
    // Indexes and sessions in state-name order, each child given its
    // selection of the templates.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  "detect:index:passport,id_card", "fallback:index:passport,id_card", "passport:index:passport",
                  "detect:spawn:passport,id_card/index:passport,id_card",
                  "fallback:spawn:passport,id_card/index:passport,id_card", "passport:spawn:passport/index:passport"}));
    Log().clear();
    Frame frame;
    TplFinderResult result;
    session->ProcessStreamFrame(frame, result);
    std::string ran;
    for (const std::string& entry : Log()) ran += (ran.empty() ? "" : " ") + entry;
    EXPECT_EQ(Names(result), c.result) << c.detect_answer;
    EXPECT_EQ(ran, c.ran) << c.detect_answer;
  }
}

TEST(MultiState, LoadErrorsInKeyOrder) {
  const std::string ok = R"({"config": )" + Child("c") + R"(, "dispatch": "*", "input": "input", "transitions": []})";
  struct Case {
    std::string settings;
    std::string error;
  } cases[] = {
      {R"({"entry": "a"})", "Node must contain a tplfinders dictionary"},
      {R"({"states": [], "entry": "a"})", "Node must contain a tplfinders dictionary"},
      {R"({"states": {}, "entry": "a"})", "Node must contain at least one tplfinder state"},
      {R"({"states": {"a": )" + ok + R"(, "input": )" + ok + R"(}, "entry": "a"})",
       "\"input\" cannot be the \"state\" key."},
      {R"({"states": {"empty": )" + ok + R"(}, "entry": "empty"})", "\"empty\" cannot be the \"state\" key."},
      {R"({"states": {"a": )" + ok + R"(}, "entry": "b"})",
       "There is no such entry key: \"b\". Select it from the \"states\" keys."},
      {R"({"states": {"a": {"config": )" + Child("c") +
           R"(, "dispatch": "*", "input": "nowhere", "transitions": []}}, "entry": "a"})",
       "There is no such input key: \"a::nowhere\". Select a value from the \"input\",\"empty\" or from the "
       "\"states\" keys."},
      {R"({"states": {"a": {"config": 5, "dispatch": "*", "input": "input", "transitions": []}}, "entry": "a"})",
       "Unexpected element type in 'states::a::config' node"},
      {R"({"states": {"a": {"config": )" + Child("c") + R"(, "input": "input", "transitions": []}}, "entry": "a"})",
       "Unexpected element type in 'states::a::dispatch'"},
      {R"({"states": {"a": {"config": )" + Child("c") + R"(, "dispatch": "*", "input": "input"}}, "entry": "a"})",
       "Unexpected element type in 'states::a::transitions' node"},
      // States are read in the order the file lists them.
      {R"({"states": {"zz": {"config": []}, "a": {"config": 1}}, "entry": "a"})",
       "Unexpected element type in 'states::zz::config' node"},
      {R"({"states": {"a": {"config": )" + FinderConfig("Dummy", "{}") +
           R"(, "dispatch": "*", "input": "input", "transitions": []}}, "entry": "a"})",
       "Failed to create tplfinder: \n\tTplFinderEngineInteface Dummy is not registered"},
      {R"({"states": {"a": {"config": )" + Child("c") +
           R"(, "dispatch": "*", "exclude": "x", "input": "input", "transitions": []}}, "entry": "a"})",
       "[config][settings][states][a][exclude]: Node::Length(): scalar nodes have no length"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { MakeFinder("multi_state", c.settings); }), c.error) << c.settings;
}

// A machine of states given as JSON members, entry a, with the scripted
// children named after their states.
struct Machine {
  Machine(const std::string& states, const std::vector<std::string>& templates = {"t"})
      : finder(MakeFinder("multi_state", R"({"entry": "a", "states": {)" + states + "}}")),
        session(Spawn(*finder, {}, templates)) {}
  std::string Run(TplFinderResult& result) {
    Log().clear();
    Frame frame;
    session->ProcessStreamFrame(frame, result);
    return Names(result);
  }
  std::unique_ptr<TplFinderEngineInteface> finder;
  std::unique_ptr<TplFinderSession> session;
};

std::string State(const std::string& name, const std::string& answers, const std::string& input,
                  const std::string& transitions, const std::string& dispatch = R"("*")") {
  return "\"" + name + R"(": {"config": )" + Child(name, answers) + R"(, "dispatch": )" + dispatch + R"(, "input": ")" +
         input + R"(", "transitions": [)" + transitions + "]}";
}

constexpr char kToOutput[] = R"({"condition": "non-empty", "destination": "output"},
                                {"condition": "empty", "destination": "output"})";

TEST(MultiState, MisspeltDestinationFailsOnlyWhenTaken) {
  Machine machine(
      State("a", R"([[{"type": "t", "quad_score": 0.1}]], [[{"type": "t", "quad_score": 0.9}]])", "input",
            R"({"condition": "contains", "templates": ["t", "kept"], "confidence": 0.5, "destination": "bb"},
                           {"condition": "non-empty", "destination": "output"})"));
  TplFinderResult result;
  EXPECT_EQ(machine.Run(result), "t");
  TplFinderResult kept;
  kept.variants.push_back({MakeTemplate("kept")});
  EXPECT_EQ(ErrorOf([&] { machine.Run(kept); }), "map::at");
  EXPECT_EQ(Names(kept), "kept");
  // A state without an "empty" transition that reaches the empty case.
  Machine no_empty(State("a", "[]", "empty", R"({"condition": "non-empty", "destination": "output"})"));
  TplFinderResult empty;
  EXPECT_EQ(ErrorOf([&] { no_empty.Run(empty); }), "map::at");
}

TEST(MultiState, CyclingTransitionsStopAtTheBound) {
  Machine machine(
      State("a", R"([[{"type": "t"}]])", "input",
            R"({"condition": "non-empty", "destination": "b"}, {"condition": "empty", "destination": "b"})") +
      "," +
      State("b", "[]", "a",
            R"({"condition": "non-empty", "destination": "a"}, {"condition": "empty", "destination": "a"})"));
  TplFinderResult result;
  result.variants.push_back({MakeTemplate("kept")});
  EXPECT_EQ(ErrorOf([&] { machine.Run(result); }),
            "multi_state: more than 32 state runs in one frame, the transitions form a cycle (last state \"a\")");
  EXPECT_EQ(Names(result), "kept");
  EXPECT_EQ(Log().size(), 32u);
}

TEST(MultiState, StoredResultsAndSelection) {
  // b revisits: a -> b (input a) -> output; c never runs unless asked.
  const std::string states =
      State("a", R"([[{"type": "from_a"}]])", "input", R"({"condition": "non-empty", "destination": "b"})") + "," +
      State("b", R"([[{"type": "from_b"}]])", "b", R"({"condition": "non-empty", "destination": "c"})") + "," +
      // c's dispatch selects no enabled template: it does not run and keeps
      // a copy of its input.
      State("c", R"([[{"type": "from_c"}]])", "a", R"({"condition": "non-empty", "destination": "output",
          "output": "b"})",
            R"(["other", "*"])");
  Machine machine(states);
  TplFinderResult first;
  // b starts from its own earlier result: empty the first time.
  EXPECT_EQ(machine.Run(first), "from_b");
  EXPECT_EQ(Log(), (std::vector<std::string>{"a:frame:0", "b:frame:0"}));
  TplFinderResult second;
  EXPECT_EQ(machine.Run(second), "from_b|from_b");

  struct Case {
    const char* output;
    const char* names;
  } cases[] = {
      {"input", "given"}, {"empty", ""}, {"z", ""},  // a name that no state stored: an empty result
  };
  for (const Case& c : cases) {
    Machine outputs(
        State("a", R"([[{"type": "a"}]])", "input",
              std::string(R"({"condition": "non-empty", "destination": "output", "output": ")") + c.output + "\"}"));
    TplFinderResult given;
    given.variants.push_back({MakeTemplate("given")});
    EXPECT_EQ(outputs.Run(given), c.names) << c.output;
  }
}

TEST(MultiState, ResetResetsChildrenAndKeepsStoredResults) {
  Machine machine(State("b", R"([[{"type": "b"}]])", "input", kToOutput) + "," +
                  State("a", "[]", "input",
                        R"({"condition": "empty", "destination": "output", "output": "b"},
                           {"condition": "non-empty", "destination": "b"})"));
  TplFinderResult given;
  given.variants.push_back({MakeTemplate("x")});
  EXPECT_EQ(machine.Run(given), "x|b");
  Log().clear();
  machine.session->Reset();
  EXPECT_EQ(Log(), (std::vector<std::string>{"a:reset", "b:reset"}));
  // a sees an empty input and hands back what b stored before the reset.
  TplFinderResult empty;
  EXPECT_EQ(machine.Run(empty), "x|b");
}

}  // namespace
}  // namespace qz::tplfinder
