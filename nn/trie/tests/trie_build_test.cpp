// Building dictionaries from words: the texts written, their reloading, and
// word lists that must be refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/trie/tests/trie_test_support.h"
#include "nn/trie/trie_dictionary.h"

namespace {

using dedirevev::DictionaryEntry;
using dedirevev::TrieDictionary;

TEST(TrieBuild, WordListWritesTheSameTextInAnyOrder) {
  std::vector<std::string> words = {"car", "cart", "cat", "dog"};
  std::sort(words.begin(), words.end());
  do {
    TrieDictionary dictionary;
    ASSERT_EQ(dictionary.LoadFromWordList(words, "~#^"), 0);
    EXPECT_EQ(dictionary.GetText(), "G~#^6^ca~r^t##t##dog##");
  } while (std::next_permutation(words.begin(), words.end()));
}

TEST(TrieBuild, EntriesWriteFormatsLAndF) {
  TrieDictionary l;
  ASSERT_EQ(l.BuildFromEntries({{"AB", 3}}, TrieDictionary::kFormatL, "~#"), 0);
  EXPECT_EQ(l.GetText(), "L~#2AB3##");
  TrieDictionary f;
  ASSERT_EQ(f.BuildFromEntries({{"ab", 3}}, TrieDictionary::kFormatF, "~#^"), 0);
  EXPECT_EQ(f.GetText(), "F~#^2^ab^3##");
  // The number 0 is written as a digit and kept.
  TrieDictionary zero;
  ASSERT_EQ(zero.BuildFromEntries({{"ab", 0}, {"abc", 40}}, TrieDictionary::kFormatF, "~#^"), 0);
  EXPECT_EQ(zero.GetText(), "F~#^3^ab^0~c^18###");
  EXPECT_EQ(zero.GetWordWeight("ab"), 0);
  EXPECT_EQ(zero.GetWordWeight("abc"), 40);
}

TEST(TrieBuild, ARepeatedWordKeepsItsLastNumber) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.BuildFromEntries({{"AB", 3}, {"CD", 1}, {"AB", 7}}, TrieDictionary::kFormatL, "~#"), 0);
  EXPECT_EQ(dictionary.GetWordWeight("AB"), 7);
  EXPECT_EQ(dictionary.GetWordWeight("CD"), 1);
}

TEST(TrieBuild, AWordThatIsAPrefixSplitsTheEdgeAndOpensWithTheWordMarker) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromWordList({"carton", "car"}, "~#^"), 0);
  EXPECT_EQ(dictionary.GetText(), "G~#^3^car^ton###");
  EXPECT_TRUE(dictionary.Contains("car"));
  EXPECT_TRUE(dictionary.Contains("carton"));
  EXPECT_FALSE(dictionary.Contains("cart"));
}

TEST(TrieBuild, WordsSharingAMultiByteCodepointSplitAtItsBoundary) {
  // é is C3 A9 and è C3 A8: they share their first byte only, so the root
  // keeps two edges rather than splitting inside the codepoint; éa and éb
  // share é and split after it.
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromWordList({"\xC3\xA9" "a", "\xC3\xA8", "\xC3\xA9" "b"}, "~#^"), 0);
  EXPECT_EQ(dictionary.GetText(), "G~#^5^\xC3\xA8#\xC3\xA9~a#b###");
  for (const char* word : {"\xC3\xA9" "a", "\xC3\xA8", "\xC3\xA9" "b"}) EXPECT_TRUE(dictionary.Contains(word));
  EXPECT_FALSE(dictionary.Contains("\xC3\xA9"));
  EXPECT_TRUE(dictionary.ContainsPrefix("\xC3\xA9"));
}

TEST(TrieBuild, ABuiltTextReloadsIntoAnEqualDictionary) {
  const std::vector<DictionaryEntry> entries = {{"passport", 4}, {"pass", 2},   {"past", 9},  {"visa", 1},
                                                {"vis", 0},      {"\xD0\xAF", 5}, {"zzz", 31}, {"zz", 32}};
  for (const std::int32_t format : {TrieDictionary::kFormatG, TrieDictionary::kFormatF}) {
    TrieDictionary built;
    ASSERT_EQ(built.BuildFromEntries(entries, format, "~#^"), 0);
    TrieDictionary loaded;
    ASSERT_EQ(loaded.LoadFromString(built.GetText()), 0);
    ASSERT_EQ(loaded.GetNodes().size(), built.GetNodes().size());
    for (const char* probe : {"passport", "pass", "pas", "past", "visa", "vis", "v", "\xD0\xAF", "zzz", "zz", "z",
                              "passports", "q"}) {
      EXPECT_EQ(loaded.Contains(probe), built.Contains(probe)) << probe;
      EXPECT_EQ(loaded.ContainsPrefix(probe), built.ContainsPrefix(probe)) << probe;
      EXPECT_EQ(loaded.GetWordWeight(probe), built.GetWordWeight(probe)) << probe;
    }
    EXPECT_EQ(built.GetWordWeight("zz"), format == TrieDictionary::kFormatG ? 0 : 32);
  }
}

TEST(TrieBuild, AnEmptyListBuildsAnEmptyLoadedDictionary) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromWordList({}, "~#^"), 0);
  EXPECT_EQ(dictionary.GetText(), "G~#^1^#");
  EXPECT_TRUE(dictionary.IsLoaded());
  EXPECT_TRUE(dictionary.ContainsPrefix(""));
  EXPECT_FALSE(dictionary.ContainsPrefix("a"));
  EXPECT_FALSE(dictionary.Contains("a"));
  // Empty words cannot be written: they are passed over.
  TrieDictionary blank;
  ASSERT_EQ(blank.LoadFromWordList({"", "a", ""}, "~#^"), 0);
  EXPECT_EQ(blank.GetText(), "G~#^2^a##");
}

TEST(TrieBuild, LoadedDictionariesRefuseBuilds) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromWordList({"a"}, "~#^"), 0);
  EXPECT_EQ(dictionary.LoadFromWordList({"b"}, "~#^"), -7);
  EXPECT_EQ(dictionary.BuildFromEntries({{"b", 1}}, TrieDictionary::kFormatL, "~#"), -7);
  EXPECT_TRUE(dictionary.Contains("a"));
  EXPECT_FALSE(dictionary.Contains("b"));
}

struct BadBuild {
  const char* what;
  std::vector<DictionaryEntry> entries;
  std::int32_t format;
  std::string markers;
};

class TrieBadBuild : public testing::TestWithParam<BadBuild> {};

TEST_P(TrieBadBuild, IsRefusedWithNothingLoaded) {
  TrieDictionary dictionary;
  EXPECT_EQ(dictionary.BuildFromEntries(GetParam().entries, GetParam().format, GetParam().markers), -1);
  EXPECT_FALSE(dictionary.IsLoaded());
  EXPECT_TRUE(dictionary.GetText().empty());
  EXPECT_FALSE(dictionary.Contains("ab"));
  ASSERT_EQ(dictionary.LoadFromWordList({"ab"}, "~#^"), 0);
  EXPECT_TRUE(dictionary.Contains("ab"));
}

INSTANTIATE_TEST_SUITE_P(
    Builds, TrieBadBuild,
    testing::Values(BadBuild{"two markers for G", {{"ab", 0}}, TrieDictionary::kFormatG, "~#"},
                    BadBuild{"three markers for L", {{"AB", 0}}, TrieDictionary::kFormatL, "~#^"},
                    BadBuild{"four markers for F", {{"ab", 0}}, TrieDictionary::kFormatF, "~#^!"},
                    BadBuild{"repeated marker", {{"ab", 0}}, TrieDictionary::kFormatG, "~#~"},
                    BadBuild{"repeated L marker", {{"AB", 0}}, TrieDictionary::kFormatL, "##"},
                    BadBuild{"unknown format", {{"ab", 0}}, 3, "~#^"},
                    BadBuild{"negative number", {{"ab", 1}, {"cd", -1}}, TrieDictionary::kFormatF, "~#^"},
                    BadBuild{"word with the close marker", {{"ab", 0}, {"a#b", 0}}, TrieDictionary::kFormatG, "~#^"},
                    BadBuild{"word with the word marker", {{"x^", 0}}, TrieDictionary::kFormatG, "~#^"},
                    BadBuild{"word with the open marker", {{"~", 0}}, TrieDictionary::kFormatF, "~#^"},
                    BadBuild{"L word with a digit", {{"A1", 0}}, TrieDictionary::kFormatL, "~#"},
                    BadBuild{"L word with a lower-case letter", {{"Ab", 0}}, TrieDictionary::kFormatL, "~#"},
                    // An overlong A (C1 81) decodes like A: the lookups could
                    // not tell the two first codepoints apart.
                    BadBuild{"two encodings of one codepoint", {{"Ab", 0}, {"\xC1\x81" "c", 0}},
                             TrieDictionary::kFormatG, "~#^"}),
    [](const testing::TestParamInfo<BadBuild>& info) { return trie_testing::TestName(info.param.what); });

TEST(TrieBuild, AnInvalidLeadByteInAWordThrowsAndLoadsNothing) {
  TrieDictionary dictionary;
  EXPECT_THROW(dictionary.LoadFromWordList({"ab", "a\x80"}, "~#^"), std::invalid_argument);
  EXPECT_THROW(dictionary.LoadFromWordList({"\xFF"}, "~#^"), std::invalid_argument);
  EXPECT_FALSE(dictionary.IsLoaded());
  EXPECT_TRUE(dictionary.GetText().empty());
  EXPECT_EQ(dictionary.LoadFromWordList({"ab"}, "~#^"), 0);
}

}  // namespace
