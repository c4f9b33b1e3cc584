#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tplfinder/tests/test_support.h"

namespace qz::tplfinder {
namespace {

using namespace testing;

// An inline scripted child named name answering answers on its calls.
std::string Child(const std::string& name, const std::string& answers = "[]", const std::string& extra = "") {
  return FinderConfig("test_scripted", R"({"name": ")" + name + R"(", "answers": [)" + answers + "]" + extra + "}");
}

std::string Entry(const std::string& child, const std::string& dispatch = R"("*")", const std::string& extra = "") {
  return R"({"config": )" + child + R"(, "dispatch": )" + dispatch + extra + "}";
}

// A composite over entries, one session of it over the templates, and its
// frames.
struct Composite {
  Composite(const std::string& type, const std::string& settings, const Options& options = {},
            const std::vector<std::string>& templates = {"t"})
      : finder(MakeFinder(type, settings)) {
    Log().clear();
    session = Spawn(*finder, options, templates);
  }
  std::string Run(TplFinderResult& result) {
    Log().clear();
    Frame frame;
    session->ProcessStreamFrame(frame, result);
    return Names(result);
  }
  std::string Run() {
    TplFinderResult result;
    return Run(result);
  }
  std::unique_ptr<TplFinderEngineInteface> finder;
  std::unique_ptr<TplFinderSession> session;
};

std::string Finders(const std::vector<std::string>& entries, const std::string& extra = "") {
  std::string joined;
  for (const std::string& entry : entries) joined += (joined.empty() ? "" : ", ") + entry;
  return R"({"finders": [)" + joined + "]" + extra + "}";
}

std::string Scored(const std::string& name, double score) {
  return R"({"type": ")" + name + R"(", "quad_score": )" + std::to_string(score) + "}";
}

TEST(Composites, ListErrors) {
  const std::string child = Entry(Child("c"));
  struct Case {
    const char* type;
    std::string settings;
    std::string error;
  } cases[] = {
      {"multi_choice", R"({"finders": {}})", "Node must contain an array of tplfinders"},
      {"multi_sequence", "{}", "Node must contain an array of tplfinders"},
      {"multi_combination", R"({"finders": []})", "Node must contain at least one tplfinder"},
      {"multi_sequence", Finders({child}), "Unsupported count of tplfinders"},
      {"multi_choice", Finders({R"({"config": 5, "dispatch": "*"})"}), "Unexpected element type in 'finders' node"},
      {"multi_combination", Finders({R"({"dispatch": "*"})"}), "Unexpected element type in 'finders' node"},
      {"multi_choice", Finders({R"({"config": )" + Child("c") + "}"}),
       "[config][settings][finders][0]: no such child: dispatch"},
      {"multi_sequence", Finders({child, Entry(Child("c"), R"("*")", R"(, "exclude": "a")")}),
       "[config][settings][finders][1][exclude]: non-array nodes cannot fill vectors"},
      {"multi_combination", Finders({child}, R"(, "isolate_calls": "yes")"),
       "[config][settings][isolate_calls]: node not a boolean"},
      {"dispatcher", R"({"option_name": "o", "default_key": "a", "finders": []})",
       "Node 'finders' must contain an map of option_value -> tplfinders"},
      {"dispatcher", R"({"option_name": "o", "default_key": "a", "finders": {}})",
       "Node 'finders' must contain at least one tplfinder"},
      {"dispatcher", R"({"option_name": "o", "default_key": "a", "finders": {"a": {"config": true}}})",
       "Unexpected element type in 'finders' node"},
      {"dispatcher", R"({"default_key": "a", "finders": {"a": )" + child + "}}",
       "[config][settings]: no such child: option_name"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { MakeFinder(c.type, c.settings); }), c.error) << c.settings;
}

TEST(Composites, SessionsRefuseAnIndexOfAnotherEngine) {
  const std::string child = Entry(Child("c"));
  const std::string two = Finders({child, child});
  struct Case {
    const char* type;
    std::string settings;
    const char* session;
  } cases[] = {
      {"multi_choice", two, "MultiChoiceEngineSession"},
      {"multi_sequence", two, "MultiSequenceEngineSession"},
      {"multi_combination", two, "MultiCombinationEngineSession"},
      {"dispatcher", R"({"option_name": "o", "default_key": "a", "finders": {"a": )" + child + "}}",
       "DispatcherSession"},
      {"multi_state",
       R"({"entry": "a", "states": {"a": {"config": )" + Child("c") +
           R"(, "dispatch": "*", "input": "input", "transitions": []}}})",
       "MultiStateEngineSession"},
  };
  const auto other = MakeFinder("multi_choice", Finders({child}));
  const auto foreign = BuildTemplateIndex(*other, Descriptions({"t"}));
  for (const Case& c : cases) {
    const auto finder = MakeFinder(c.type, c.settings);
    const std::string error = std::string(c.session) + ": template index is missing or of another engine";
    EXPECT_EQ(ErrorOf([&] { finder->SpawnSession({}, nullptr); }), error) << c.type;
    if (std::string(c.type) != "multi_choice") {
      EXPECT_EQ(ErrorOf([&] { finder->SpawnSession({}, foreign); }), error) << c.type;
    }
  }
}

TEST(MultiChoice, StrictlyBestFirstVariantAboveZero) {
  struct Case {
    std::vector<std::string> answers;  // one per child
    const char* result;
  } cases[] = {
      {{"[[" + Scored("a", 0.6) + "]]"}, "a"},
      {{"[[" + Scored("a", 0.7) + "]]", "[[" + Scored("b", 0.9) + "]]"}, "b"},
      {{"[[" + Scored("a", 0.9) + "]]", "[[" + Scored("b", 0.9) + "]]"}, "a"},
      {{"[[" + Scored("a", 0.0) + "]]"}, ""},
      {{"[[]]", "[[" + Scored("b", -0.5) + "]]"}, ""},
      // Only the first variant counts, and only it is returned.
      {{"[[" + Scored("a", 0.4) + "], [" + Scored("a2", 0.95) + "]]", "[[" + Scored("b", 0.5) + "]]"}, "b"},
      {{"[[" + Scored("a", 0.6) + "], [" + Scored("a2", 0.95) + "]]"}, "a"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      entries.push_back(Entry(Child("c" + std::to_string(i), c.answers[i], R"(, "replace": true)")));
    }
    Composite choice("multi_choice", Finders(entries));
    EXPECT_EQ(choice.Run(), c.result) << c.answers[0];
  }
}

TEST(MultiChoice, ChildrenShareOneScratchResultAndTheirDispatch) {
  Composite choice("multi_choice",
                   Finders({Entry(Child("c0", "[[" + Scored("a", 0.5) + "]]"), R"(["t", "*"])"),
                            Entry(Child("c1", "[[" + Scored("b", 0.4) + "]]"), R"(["u"])")}),
                   {}, {"u", "t", "*"});
  EXPECT_EQ(Log(), (std::vector<std::string>{"c0:index:t,*", "c1:index:u", "c0:spawn:u,t,*/index:t,*",
                                             "c1:spawn:u,t,*/index:u"}));
  EXPECT_EQ(choice.Run(), "a");
  // The second child found the first child's variant in the scratch result.
  EXPECT_EQ(Log(), (std::vector<std::string>{"c0:frame:0", "c1:frame:1"}));

  TplFinderResult busy;
  busy.variants.emplace_back();
  EXPECT_EQ(ErrorOf([&] { choice.Run(busy); }), "Result vector is not empty");
  EXPECT_TRUE(Log().empty()) << "refused before any child runs";

  Composite failing("multi_choice", Finders({Entry(Child("ok", "[[" + Scored("a", 0.5) + "]]")),
                                             Entry(Child("bad", "[]", R"(, "fail_on_call": 1)"))}));
  TplFinderResult result;
  EXPECT_EQ(ErrorOf([&] { failing.Run(result); }), "scripted failure");
  EXPECT_TRUE(result.variants.empty());
}

TEST(MultiSequence, DispatchExcludeAndForensicsOnlyChildren) {
  const std::string settings = Finders({
      Entry(Child("all_but_a"), R"("*")", R"(, "exclude": ["a"])"),
      Entry(Child("literal"), R"(["*", "b"])"),
      Entry(Child("forensic"), R"("*")", R"(, "forensics_only": true)"),
      Entry(Child("not_flag"), R"(["c", "a"])", R"(, "forensics_only": "true")"),
  });
  const std::vector<std::string> templates = {"c", "b", "a", "*"};
  struct Case {
    const char* option;
    std::vector<std::string> ran;
  } cases[] = {
      {"true", {"all_but_a:frame:0", "literal:frame:0", "forensic:frame:0", "not_flag:frame:0"}},
      {"TRUE", {"all_but_a:frame:0", "literal:frame:0", "not_flag:frame:0"}},
      {"1", {"all_but_a:frame:0", "literal:frame:0", "not_flag:frame:0"}},
      {nullptr, {"all_but_a:frame:0", "literal:frame:0", "not_flag:frame:0"}},
  };
  for (const Case& c : cases) {
    Options options;
    if (c.option) options["enableForensics"] = c.option;
    Composite sequence("multi_sequence", settings, options, templates);
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 4),
              (std::vector<std::string>{"all_but_a:index:c,b,*", "literal:index:b,*", "forensic:index:c,b,a,*",
                                        "not_flag:index:c,a"}));
    sequence.Run();
    EXPECT_EQ(Log(), c.ran) << (c.option ? c.option : "no option");
  }

  Composite none("multi_sequence",
                 Finders({Entry(Child("f1", "[[" + Scored("x", 1) + "]]"), R"("*")", R"(, "forensics_only": true)"),
                          Entry(Child("f2", "[[" + Scored("y", 1) + "]]"), R"("*")", R"(, "forensics_only": true)")}));
  EXPECT_EQ(none.Run(), "");
  EXPECT_TRUE(Log().empty());
}

TEST(MultiSequence, ChildrenShareOneResultThenVariantsAreOrdered) {
  Composite sequence("multi_sequence",
                     Finders({Entry(Child("first", "[[" + Scored("p", 0.5) + "], [], [" + Scored("q", 0.9) + "]]",
                                          R"(, "mark_features": true)")),
                              Entry(Child("second", "[[" + Scored("r", 0.5) + "]]", R"(, "mark_features": true)"))}));
  TplFinderResult result;
  const FrameFeatures* features = result.frame_features.get();
  EXPECT_EQ(sequence.Run(result), "q|p|r|");
  EXPECT_EQ(Log(), (std::vector<std::string>{"first:frame:0", "second:frame:3"}));
  EXPECT_EQ(result.frame_features.get(), features);
  EXPECT_EQ(features->keypoints.size(), 2u);

  TplFinderResult busy;
  busy.variants.emplace_back();
  EXPECT_EQ(ErrorOf([&] { sequence.Run(busy); }), "Result vector is not empty");
  EXPECT_TRUE(Log().empty());

  Composite failing("multi_sequence", Finders({Entry(Child("ok", "[[" + Scored("a", 0.5) + "]]")),
                                               Entry(Child("bad", "[]", R"(, "fail_on_call": 1)"))}));
  TplFinderResult untouched;
  EXPECT_EQ(ErrorOf([&] { failing.Run(untouched); }), "scripted failure");
  EXPECT_TRUE(untouched.variants.empty());
}

TEST(MultiCombination, ChainedAndIsolatedChildren) {
  struct Case {
    const char* settings;
    std::vector<std::string> given;  // the caller's variants, one template each
    const char* result;
    std::vector<std::string> seen;
  } cases[] = {
      // Chained: c1 starts from a copy of c0's result, whose first variant
      // ([a]) comes back again with c1's; only first variants are merged.
      {"", {}, "a,a", {"c0:frame:0", "c1:frame:2"}},
      {R"(, "isolate_calls": true)", {}, "a,b", {"c0:frame:0", "c1:frame:0"}},
      // The caller's first variant keeps its templates and receives the
      // children's after them; its other variants stay and are ordered
      // with it.
      {R"(, "isolate_calls": true, "replace": true)", {"x", "y"}, "x,a,b|y", {"c0:frame:2", "c1:frame:2"}},
  };
  for (const Case& c : cases) {
    const std::string replace =
        std::string(c.settings).find("replace") != std::string::npos ? R"(, "replace": true)" : "";
    const std::string entries =
        R"("finders": [)" + Entry(Child("c0", "[[" + Scored("a", 0.5) + "], [" + Scored("z", 0.99) + "]]", replace)) +
        ", " + Entry(Child("c1", "[[" + Scored("b", 0.7) + "]]", replace)) + "]";
    const std::string isolate =
        std::string(c.settings).find("isolate") != std::string::npos ? R"(, "isolate_calls": true)" : "";
    Composite combination("multi_combination", "{" + entries + isolate + "}");
    TplFinderResult result;
    for (std::size_t i = 0; i < c.given.size(); ++i)
      result.variants.push_back({MakeTemplate(c.given[i], 0.1 * (i + 1))});
    EXPECT_EQ(combination.Run(result), c.result) << c.settings;
    EXPECT_EQ(Log(), c.seen) << c.settings;
  }
}

TEST(MultiCombination, EmptyAnswersAndFailures) {
  // Children that leave their working results without variants.
  Composite silent("multi_combination", Finders({Entry(Child("c0", "[]", R"(, "replace": true)")),
                                                 Entry(Child("c1", "[]", R"(, "replace": true)"))}));
  TplFinderResult given;
  given.variants = {{MakeTemplate("low", 0.2)}, {MakeTemplate("high", 0.8)}};
  EXPECT_EQ(silent.Run(given), "high|low") << "only reordered";

  Composite blank("multi_combination", Finders({Entry(Child("c0", "[[]]"))}));
  EXPECT_EQ(blank.Run(), "");
  TplFinderResult one;
  blank.Run(one);
  EXPECT_EQ(one.variants.size(), 1u);

  Composite failing("multi_combination",
                    Finders({Entry(Child("ok", "[[" + Scored("a", 0.5) + "]]", R"(, "mark_features": true)")),
                             Entry(Child("bad", "[]", R"(, "fail_on_call": 1)"))}));
  TplFinderResult kept;
  kept.variants.push_back({MakeTemplate("kept")});
  EXPECT_EQ(ErrorOf([&] { failing.Run(kept); }), "scripted failure");
  EXPECT_EQ(Names(kept), "kept");
  EXPECT_EQ(kept.frame_features->keypoints.size(), 1u) << "children share the caller's frame features";

  // "*" alone, as a string or in a list, hands over every template.
  Composite star(
      "multi_combination",
      Finders({Entry(Child("s"), R"("*")"), Entry(Child("l"), R"(["*"])"), Entry(Child("p"), R"(["*", "passport"])")}),
      {}, {"visa", "passport"});
  EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 3),
            (std::vector<std::string>{"s:index:visa,passport", "l:index:visa,passport", "p:index:passport"}));
}

TEST(Dispatcher, ChildChosenOncePerSessionByOption) {
  const std::string settings = R"({"option_name": "docType", "default_key": "rus", "finders": {
      "rus": )" + Entry(Child("rus", "[[" + Scored("r", 1) + "]]")) +
                               R"(,
      "kaz": )" + Entry(Child("kaz", "[[" + Scored("k", 1) + "]]"), R"(["nomatch"])") +
                               "}}";
  const auto finder = MakeFinder("dispatcher", settings);
  Log().clear();
  const auto index = BuildTemplateIndex(*finder, Descriptions({"t"}));
  EXPECT_EQ(Log(), (std::vector<std::string>{"kaz:index:", "rus:index:t"}));

  struct Case {
    Options options;
    std::string result;
  } cases[] = {
      {{}, "r"},
      {{{"docType", "kaz"}}, "k"},
      {{{"docType", "KAZ"}}, "No tplfinder in resources by key: KAZ"},
      {{{"docType", "ger"}}, "No tplfinder in resources by key: ger"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TplFinderSession> session;
    const std::string error = ErrorOf([&] { session = finder->SpawnSession({{"t"}, c.options}, index); });
    if (!session) {
      EXPECT_EQ(error, c.result);
      continue;
    }
    Frame frame;
    TplFinderResult result;
    session->ProcessStreamFrame(frame, result);
    session->Reset();
    session->ProcessStreamFrame(frame, result);
    EXPECT_EQ(Names(result), c.result + "|" + c.result) << "the same child after Reset";
  }

  const auto no_default = MakeFinder(
      "dispatcher", R"({"option_name": "o", "default_key": "none", "finders": {"a": )" + Entry(Child("a")) + "}}");
  EXPECT_EQ(ErrorOf([&] { Spawn(*no_default); }), "No tplfinder in resources by key: none");
}

TEST(FirstResponse, RepeatsTheFirstAnswerUntilReset) {
  Composite first("first_response",
                  R"({"finder": )" +
                      Child("child", "[], [], [[" + Scored("found", 0.5) + "]], [[" + Scored("later", 1) + "]]",
                            R"(, "mark_features": true)") +
                      "}");
  std::vector<std::string> calls;
  std::vector<std::string> results;
  const FrameFeatures* cached = nullptr;
  for (int frame = 0; frame < 5; ++frame) {
    TplFinderResult result;
    result.variants.push_back({MakeTemplate("callers")});
    results.push_back(first.Run(result));
    calls.insert(calls.end(), Log().begin(), Log().end());
    if (frame == 2) cached = result.frame_features.get();
    if (frame > 2) {
      EXPECT_EQ(result.frame_features.get(), cached) << "the cached record is shared";
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"child:frame:0", "child:frame:0", "child:frame:0"}));
  EXPECT_EQ(results, (std::vector<std::string>{"", "", "found", "found", "found"}));
  EXPECT_EQ(cached->keypoints.size(), 3u);

  first.session->Reset();
  TplFinderResult after;
  EXPECT_EQ(first.Run(after), "later");
  EXPECT_EQ(Log(), (std::vector<std::string>{"child:frame:0"}));
  EXPECT_EQ(after.frame_features->keypoints.size(), 1u) << "a new record after Reset";

  Composite blank("first_response", R"({"finder": )" + Child("child", "[[]], [[" + Scored("x", 1) + "]]") + "}");
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(blank.Run(), "");
  EXPECT_TRUE(Log().empty()) << "an empty variant is an answer";

  Composite failing("first_response", R"({"finder": )" + Child("bad", "[]", R"(, "fail_on_call": 1)") + "}");
  TplFinderResult kept;
  kept.variants.push_back({MakeTemplate("kept")});
  EXPECT_EQ(ErrorOf([&] { failing.Run(kept); }), "scripted failure");
  EXPECT_EQ(Names(kept), "kept");

  EXPECT_EQ(ErrorOf([] { MakeFinder("first_response", R"({"finder": 5})"); }),
            "[config][settings][finder][type]: node not a string");
}

}  // namespace
}  // namespace qz::tplfinder
