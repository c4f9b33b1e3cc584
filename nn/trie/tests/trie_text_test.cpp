// Dictionary texts: the three formats, the lookups, and texts that must be
// refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/trie/tests/trie_test_support.h"
#include "nn/trie/trie_dictionary.h"

namespace {

using dedirevev::TrieDictionary;
using dedirevev::TrieNode;

const std::string kCarText = "G~#^6^ca~r^t##t##dog##";

TEST(TrieText, FormatGAnswersTheLookupsOfItsWords) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString(kCarText), 0);
  for (const char* word : {"car", "cart", "cat", "dog"}) {
    EXPECT_TRUE(dictionary.Contains(word)) << word;
    EXPECT_EQ(dictionary.GetWordWeight(word), 0) << word;
  }
  for (const char* word : {"ca", "c", "cars", "", "do", "dogs", "x"}) EXPECT_FALSE(dictionary.Contains(word)) << word;
  for (const char* prefix : {"", "c", "ca", "car", "cart", "do", "dog"}) {
    EXPECT_TRUE(dictionary.ContainsPrefix(prefix)) << prefix;
  }
  for (const char* prefix : {"cb", "x", "carts", "cat~"}) EXPECT_FALSE(dictionary.ContainsPrefix(prefix)) << prefix;
  EXPECT_EQ(dictionary.GetWordWeight("ca"), -1);
  EXPECT_EQ(dictionary.GetWordWeight("cars"), -1);
}

TEST(TrieText, NodesAreNumberedInPreorderWithLabelsOnTheirLinks) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString(kCarText), 0);
  // root 0, ca 1, car 2, cart 3, cat 4, dog 5; label offsets into the text.
  const std::vector<TrieNode> expected = {
      {-1, 1, 6, -1, -1}, {-1, 2, 9, 5, 17}, {0, 3, 11, 4, 14}, {0, -1, -1, -1, -1}, {0, -1, -1, -1, -1},
      {0, -1, -1, -1, -1},
  };
  const std::vector<TrieNode>& nodes = dictionary.GetNodes();
  ASSERT_EQ(nodes.size(), expected.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].value, expected[i].value) << i;
    EXPECT_EQ(nodes[i].first_child, expected[i].first_child) << i;
    EXPECT_EQ(nodes[i].first_child_label, expected[i].first_child_label) << i;
    EXPECT_EQ(nodes[i].next_sibling, expected[i].next_sibling) << i;
    EXPECT_EQ(nodes[i].next_sibling_label, expected[i].next_sibling_label) << i;
  }
}

TEST(TrieText, FormatLStoresNumbersAndReservesItsDigits) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString("L~#2AB3##"), 0);
  EXPECT_TRUE(dictionary.Contains("AB"));
  EXPECT_EQ(dictionary.GetWordWeight("AB"), 3);
  EXPECT_EQ(dictionary.GetNodes()[0].value, -2);
  // Digits and the letters a-v are reserved in "L": such queries never match.
  for (const char* query : {"AB3", "A3", "Ab", "a"}) {
    EXPECT_FALSE(dictionary.Contains(query)) << query;
    EXPECT_FALSE(dictionary.ContainsPrefix(query)) << query;
    EXPECT_EQ(dictionary.GetWordWeight(query), -1) << query;
  }
  EXPECT_TRUE(dictionary.ContainsPrefix("A"));
}

TEST(TrieText, FormatFMarksWordsBeforeTheirNumbers) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString("F~#^2^ab^3##"), 0);
  EXPECT_TRUE(dictionary.Contains("ab"));
  EXPECT_EQ(dictionary.GetWordWeight("ab"), 3);
  EXPECT_EQ(dictionary.GetNodes()[0].value, -2);

  // A leaf without the word marker and digits holds no word.
  TrieDictionary bare;
  ASSERT_EQ(bare.LoadFromString("F~#^3^ab^v#cd##"), 0);
  EXPECT_EQ(bare.GetWordWeight("ab"), 31);
  EXPECT_FALSE(bare.Contains("cd"));
  EXPECT_EQ(bare.GetWordWeight("cd"), -1);
  EXPECT_TRUE(bare.ContainsPrefix("cd"));
}

TEST(TrieText, UnsortedSiblingsAreSearchedByTheirLowerBound) {
  // Hand-written texts may list children out of order; the child search is a
  // lower-bound search over the list as it stands, so z (listed first) and a
  // are missed while e is found. Nine children take the path of nodes with
  // many children, seven the plain list: both answer alike.
  for (const char* text : {"G~#^a^z#a#b#c#d#e#f#g#h##", "G~#^8^z#a#b#c#d#e#f##"}) {
    TrieDictionary dictionary;
    ASSERT_EQ(dictionary.LoadFromString(text), 0) << text;
    EXPECT_FALSE(dictionary.Contains("z")) << text;
    EXPECT_FALSE(dictionary.Contains("a")) << text;
    EXPECT_TRUE(dictionary.Contains("e")) << text;
    EXPECT_TRUE(dictionary.Contains("f")) << text;
  }
}

TEST(TrieText, WeightsUseAllOf32Bits) {
  TrieDictionary dictionary;
  // 2^31 - 1 = 1vvvvvv in base 32.
  ASSERT_EQ(dictionary.LoadFromString("L~#2x1vvvvvv##"), 0);
  EXPECT_EQ(dictionary.GetWordWeight("x"), 2147483647);
}

TEST(TrieText, BytesAfterTheRootAreIgnored) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString(kCarText + "zz~~##^^garbage"), 0);
  EXPECT_TRUE(dictionary.Contains("cart"));
  EXPECT_FALSE(dictionary.Contains("zz"));
}

TEST(TrieText, UnloadedDictionaryFindsNothing) {
  const TrieDictionary dictionary;
  EXPECT_FALSE(dictionary.IsLoaded());
  EXPECT_FALSE(dictionary.Contains("car"));
  EXPECT_FALSE(dictionary.ContainsPrefix(""));
  EXPECT_EQ(dictionary.GetWordWeight("car"), -1);
}

TEST(TrieText, ASecondLoadIsRefusedAndKeepsTheFirstContent) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString(kCarText), 0);
  EXPECT_EQ(dictionary.LoadFromString("L~#2AB3##"), -7);
  EXPECT_EQ(dictionary.GetText(), kCarText);
  EXPECT_TRUE(dictionary.Contains("dog"));
  EXPECT_FALSE(dictionary.Contains("AB"));
}

struct BadText {
  const char* what;
  std::string text;
  int code;
};

class TrieBadText : public testing::TestWithParam<BadText> {};

TEST_P(TrieBadText, IsRefusedAndLeavesTheDictionaryLoadable) {
  TrieDictionary dictionary;
  EXPECT_EQ(dictionary.LoadFromString(GetParam().text), GetParam().code);
  EXPECT_FALSE(dictionary.IsLoaded());
  EXPECT_TRUE(dictionary.GetText().empty());
  EXPECT_FALSE(dictionary.ContainsPrefix(""));
  ASSERT_EQ(dictionary.LoadFromString(kCarText), 0);
  EXPECT_TRUE(dictionary.Contains("cat"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrieBadText,
    testing::Values(BadText{"empty", "", -1}, BadText{"one byte", "G", -1}, BadText{"four bytes", "G~#^", -1},
                    BadText{"four bytes with a count", "L~#1", -1}, BadText{"unknown format", "X~#^2^a##", -7},
                    BadText{"lower-case format", "g~#^2^a##", -7}, BadText{"node count 0", "G~#^0^a##", -1},
                    BadText{"no count", "G~#^^a##", -1}, BadText{"more nodes than declared", "G~#^2^a#b##", -1},
                    BadText{"count beyond the text", "G~#^vv^a##", -1},
                    BadText{"count of 40 digits", "G~#^" + std::string(40, 'v') + "^a##", -1},
                    BadText{"count overflowing 32 bits", "G~#^4000000^a##", -1},
                    BadText{"weight overflowing 32 bits", "L~#2x2000000##", -1},
                    BadText{"weight of 40 digits", "L~#2x" + std::string(40, 'v') + "##", -1},
                    BadText{"root never closed", "G~#^3^ab#", -1}, BadText{"text ends in a label", "G~#^2^ab", -1},
                    BadText{"text ends after the word marker", "F~#^2^ab^", -1},
                    BadText{"F: word marker where an edge begins", "F~#^2^^3##", -1},
                    BadText{"L: digit where an edge begins", "L~#2~3AB##", -1}),
    [](const testing::TestParamInfo<BadText>& info) { return trie_testing::TestName(info.param.what); });

TEST(TrieText, AQueryStartingWithALoneContinuationByteThrows) {
  TrieDictionary dictionary;
  ASSERT_EQ(dictionary.LoadFromString(kCarText), 0);
  for (const std::string& query : {std::string("\x80"), std::string("\xbf" "ab"), std::string("ca\x80")}) {
    EXPECT_THROW(
        {
          try {
            dictionary.Contains(query);
          } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid UTF-8 encoding");
            throw;
          }
        },
        std::invalid_argument);
    EXPECT_THROW(dictionary.GetWordWeight(query), std::invalid_argument);
  }
}

TEST(TrieText, AQueryEndingInALeadByteIsNotFound) {
  TrieDictionary dictionary;
  // caf\xC3\xA9 (café): the query "caf\xC3" ends inside the codepoint.
  ASSERT_EQ(dictionary.LoadFromWordList({"caf\xC3\xA9", "cafe"}, "~#^"), 0);
  const std::string cut("caf\xC3");
  EXPECT_FALSE(dictionary.Contains(cut));
  EXPECT_EQ(dictionary.GetWordWeight(cut), -1);
  EXPECT_FALSE(dictionary.Contains(std::string("\xF0", 1)));
  EXPECT_TRUE(dictionary.Contains("caf\xC3\xA9"));
}

}  // namespace
