// One-character match tables: what they read and the two texts with which
// they refuse.

#include "ocr/alphabet_matches.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "common/testing/thrown.h"

namespace {

using qz::common::testing::ThrownText;
using qz::ocr::AlphabetMatches;
using qz::ocr::ReadAlphabetMatches;

// The table read from the member "matchs" of the settings text.
AlphabetMatches Read(const std::string& settings) {
  const qz::yajl::Document document(settings, "cfg");
  return ReadAlphabetMatches(qz::yajl::Node(document).MaybeChild("matchs"));
}

std::string ErrorOf(const std::string& settings) {
  return ThrownText<std::exception>([&] { Read(settings); });
}

constexpr char kKeys[] = "Failed to configure AlphabetPostprocessor: all matches keys must be single characters";
constexpr char kValues[] = "Failed to configure AlphabetPostprocessor: all matches values must be single characters";

TEST(AlphabetMatches, ReadsOneCodeUnitForAnother) {
  EXPECT_EQ(Read(R"({"matchs": {"0": "O", "1": "I", "З": "3"}})"),
            (AlphabetMatches{{u'0', u'O'}, {u'1', u'I'}, {u'З', u'3'}}));
  EXPECT_TRUE(Read(R"({"matchs": {}})").empty());
}

TEST(AlphabetMatches, RefusesWithTheirTexts) {
  struct Case {
    const char* settings;
    std::string error;
  };
  const Case cases[] = {
      {R"({})", "[cfg][matchs]: non-object nodes has no key-childs"},
      {R"({"matchs": null})", "[cfg][matchs]: non-object nodes has no key-childs"},
      {R"({"matchs": ["a"]})", "[cfg][matchs]: non-object nodes has no key-childs"},
      {R"({"matchs": "a"})", "[cfg][matchs]: non-object nodes has no key-childs"},
      {R"({"matchs": {"ab": "c"}})", kKeys},
      {R"({"matchs": {"": "c"}})", kKeys},
      {R"({"matchs": {"😀": "a"}})", kKeys},
      {R"({"matchs": {"a": "😀"}})", kValues},
      {R"({"matchs": {"a": ""}})", kValues},
      {R"({"matchs": {"a": "bc"}})", kValues},
      {R"({"matchs": {"a": 5}})", "[cfg][matchs][a]: node not a string"},
      {R"({"matchs": {"a": null}})", "[cfg][matchs][a]: node not a string"},
      // A member's name is judged before its value.
      {R"({"matchs": {"ab": 5}})", kKeys},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.settings), c.error) << c.settings;
}

TEST(AlphabetMatches, ALoneSurrogateEscapeIsTheReplacementCharacter) {
  // The parser reads an escaped lone trail surrogate as U+FFFD: one code unit.
  EXPECT_EQ(Read(R"({"matchs": {"\udc00": "a", "b": "\udfff"}})"), (AlphabetMatches{{u'b', 0xFFFD}, {0xFFFD, u'a'}}));
}

}  // namespace
