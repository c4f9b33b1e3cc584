// The forensic check switch and its wildcard patterns, against glibc's
// fnmatch(3) for the patterns and against the switch's rule run plainly
// (ocr/testing/forensic_switch_reference.h) for random options.

#include "ocr/forensic_check.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ocr/testing/forensic_switch_reference.h"

namespace {

using tolvex_internal::IsForensicCheckEnabled;
using tolvex_internal::MatchesWildcard;
using Options = std::map<std::string, std::string>;

constexpr char kHologram[] = "check_1000000006001";
constexpr char kMrzDigits[] = "check_0000000001001";

struct SwitchCase {
  const char* what;
  Options options;
  const char* document_type;
  const char* check;
  bool enabled;
};

TEST(ForensicCheckSwitch, AnswersByTheOptions) {
  const SwitchCase cases[] = {
      {"no enableForensics", {{"enableCheck*", "true"}}, "rus.passport", kHologram, false},
      {"enableForensics in capitals", {{"enableForensics", "TRUE"}, {"enableCheck*", "true"}}, "d", kHologram, false},
      {"enableForensics as a digit", {{"enableForensics", "1"}, {"enableCheck*", "true"}}, "d", kHologram, false},
      {"no switch at all", {{"enableForensics", "true"}}, "d", kHologram, false},
      {"a prefixed catch-all", {{"enableForensics", "true"}, {"common.enableCheck*", "true"}}, "d", kHologram, true},
      {"the catch-all set false", {{"enableForensics", "true"}, {"enableCheck*", "false"}}, "d", kHologram, false},
      {"a code decides over the catch-all",
       {{"enableForensics", "true"}, {"enableCheck*", "true"}, {"enableCheck1000000006001", "false"}},
       "d",
       kHologram,
       false},
      {"the catch-all still holds for other codes",
       {{"enableForensics", "true"}, {"enableCheck*", "true"}, {"enableCheck1000000006001", "false"}},
       "d",
       kMrzDigits,
       true},
      {"a code for every document type",
       {{"enableForensics", "true"}, {"enableCheck1000000006001@*", "true"}},
       "rus.passport",
       kHologram,
       true},
      {"a code with \"@\" alone and a document type",
       {{"enableForensics", "true"}, {"enableCheck1000000006001@", "true"}},
       "rus.passport",
       kHologram,
       false},
      {"a code with \"@\" alone and no document type",
       {{"enableForensics", "true"}, {"enableCheck1000000006001@", "true"}},
       "",
       kHologram,
       true},
      {"a document-type pattern that matches",
       {{"enableForensics", "true"}, {"enableCheck*@rus.*", "true"}},
       "rus.passport",
       kHologram,
       true},
      {"a document-type pattern that does not",
       {{"enableForensics", "true"}, {"enableCheck*@rus.*", "true"}},
       "ukr.passport",
       kHologram,
       false},
      {"a \"?\" for the last digit",
       {{"enableForensics", "true"}, {"enableCheck100000000600?", "true"}},
       "d",
       kHologram,
       true},
      {"a switch for another code", {{"enableForensics", "true"}, {"enableCheck0000000001001", "true"}}, "d", kHologram,
       false},
      {"the later key of one pattern decides",
       {{"enableForensics", "true"}, {"a.enableCheck*", "false"}, {"b.enableCheck*", "true"}},
       "d",
       kHologram,
       true},
      {"the pattern follows the first \"enableCheck\"",
       {{"enableForensics", "true"}, {"enableCheckenableCheck*", "true"}},
       "d",
       kHologram,
       false},
      {"the prefix of the check name is not compared",
       {{"enableForensics", "true"}, {"enableCheck1000000006001", "true"}},
       "d",
       "xxxxxx1000000006001",
       true},
  };
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(IsForensicCheckEnabled(c.options, c.document_type, c.check), c.enabled) << c.what;
  }
}

TEST(ForensicCheckSwitch, AShortCheckNameIsOutOfRangeOnlyWhenForensicsAreOn) {
  const Options on = {{"enableForensics", "true"}};
  EXPECT_THROW(IsForensicCheckEnabled(on, "d", "check"), std::out_of_range);
  EXPECT_FALSE(IsForensicCheckEnabled(on, "d", "check_"));
  EXPECT_FALSE(IsForensicCheckEnabled({{"enableCheck*", "true"}}, "d", "check"));
}

TEST(Wildcard, MatchesTheWholeText) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"", "", true},     {"abc", "", false},  {"", "*", true},    {"", "?", false},   {"abc", "a?c", true},
      {"abc", "a*", true}, {"abc", "*c", true}, {"abc", "a*b", false}, {"ac", "a?c", false}, {"a", "a**", true},
      {"ABC", "abc", false}, {"abc", "abc", true}, {"abc", "ab", false}, {"aXbXc", "a*b*c", true},
      {"aaab", "*a?b", true}, {"ab", "*?*?*", true}, {"a", "*?*?*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.text, c.pattern), c.matches) << '"' << c.text << "\" against \"" << c.pattern << '"';
  }
}

std::string RandomText(std::mt19937& random, const char* alphabet, std::size_t max_length) {
  const std::size_t size = std::char_traits<char>::length(alphabet);
  std::string text(std::uniform_int_distribution<std::size_t>(0, max_length)(random), ' ');
  for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, size - 1)(random)];
  return text;
}

TEST(Wildcard, AgreesWithFnmatch) {
  std::mt19937 random(41);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = RandomText(random, "ab.@1", 12);
    const std::string pattern = RandomText(random, "ab.@1**?", 8);
    const bool expected = fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE) == 0;
    ASSERT_EQ(MatchesWildcard(text, pattern), expected) << '"' << text << "\" against \"" << pattern << '"';
  }
}

TEST(ForensicCheckSwitch, AgreesWithTheRuleOnRandomOptions) {
  std::mt19937 random(7);
  const std::vector<std::string> codes = {"1000000006001", "1000000006002", "0000000001001", "1000000010001"};
  const std::vector<std::string> documents = {"", "rus.passport", "ukr.id", "rus.drvlic"};
  const std::vector<std::string> prefixes = {"", "common.", "x.", "common.x."};
  const std::vector<std::string> patterns = {"*",           "1000000006001", "100000000600?", "1*",  "0*1",
                                             "*@rus.*",     "1000000006001@*", "*@",          "?*@ukr.id", "*@*"};
  const std::vector<std::string> values = {"true", "false", "TRUE", ""};
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  for (int i = 0; i < 20000; ++i) {
    Options options;
    if (random() % 8 != 0) options["enableForensics"] = random() % 8 != 0 ? "true" : "false";
    const int switches = static_cast<int>(random() % 6);
    for (int s = 0; s < switches; ++s) options[pick(prefixes) + "enableCheck" + pick(patterns)] = pick(values);
    options["other.option"] = "true";
    const std::string document = pick(documents);
    const std::string check = "check_" + pick(codes);
    ASSERT_EQ(IsForensicCheckEnabled(options, document, check), qz::ocr::testing::ForensicSwitchByTheRule(options, document, check))
        << "case " << i;
  }
}

TEST(ForensicCheckSwitch, LongDocumentTypesAreMatchedWhole) {
  const std::string document(300, 'd');
  const Options options = {{"enableForensics", "true"}, {"enableCheck1000000006001@" + document, "true"}};
  EXPECT_TRUE(IsForensicCheckEnabled(options, document, kHologram));
  EXPECT_FALSE(IsForensicCheckEnabled(options, document + "x", kHologram));
}

}  // namespace
