// The dictionary of Debian's wamerican list (about 100,000 words) against
// answers computed without it (tests/data/make_trie_oracles.py): Python's
// set of the list for the lookups, python3-levenshtein's distance over the
// whole list for the searches.

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "nn/trie/tests/trie_test_support.h"
#include "nn/trie/trie_dictionary.h"

namespace {

using dedirevev::MaxPenalty;
using dedirevev::MaxStatesCount;
using dedirevev::MinChangeDictWeight;
using dedirevev::TrieDictionary;

const char kListPath[] = "/usr/share/dict/american-english";

std::string DataPath(const std::string& name) { return std::string(QZ_MODULE_DIR) + "/tests/data/" + name; }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// UTF-8 to codepoints (the list is valid UTF-8 within the BMP).
std::u32string Codepoints(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

class Wamerican : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    words_ = new std::vector<std::string>(ReadLines(kListPath));
    dictionary_ = new TrieDictionary;
    if (!words_->empty()) built_ = dictionary_->LoadFromWordList(*words_, "~#^");
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    delete words_;
  }
  void SetUp() override {
    ASSERT_FALSE(words_->empty()) << kListPath << " is missing: scripts/setup installs wamerican";
    ASSERT_EQ(built_, 0);
  }
  // The oracle's header names the list it was made from.
  static void CheckHeader(const std::string& header) {
    std::istringstream in(header);
    std::size_t count = 0;
    in >> count;
    ASSERT_EQ(count, words_->size()) << "the oracle was made from another version of " << kListPath;
  }

  static std::vector<std::string>* words_;
  static TrieDictionary* dictionary_;
  static int built_;
};

std::vector<std::string>* Wamerican::words_ = nullptr;
TrieDictionary* Wamerican::dictionary_ = nullptr;
int Wamerican::built_ = -1;

TEST_F(Wamerican, EveryWordIsContainedWithWeightZero) {
  for (const std::string& word : *words_) {
    ASSERT_TRUE(dictionary_->Contains(word)) << word;
    ASSERT_EQ(dictionary_->GetWordWeight(word), 0) << word;
  }
}

TEST_F(Wamerican, LookupsAgreeWithTheSetOfTheList) {
  const std::vector<std::string> lines = ReadLines(DataPath("wamerican_lookups.txt"));
  ASSERT_GT(lines.size(), 1000u);
  CheckHeader(lines[0]);
  TrieDictionary reloaded;
  ASSERT_EQ(reloaded.LoadFromString(dictionary_->GetText()), 0);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool in_set = line[0] == '1';
    const bool is_prefix = line[2] == '1';
    const std::string probe = line.substr(4);
    ASSERT_EQ(dictionary_->Contains(probe), in_set) << probe;
    ASSERT_EQ(dictionary_->GetWordWeight(probe), in_set ? 0 : -1) << probe;
    ASSERT_EQ(dictionary_->ContainsPrefix(probe), is_prefix) << probe;
    ASSERT_EQ(reloaded.Contains(probe), in_set) << probe;
    ASSERT_EQ(reloaded.ContainsPrefix(probe), is_prefix) << probe;
  }
}

// One query of the search oracle with its whole-word and per-prefix answers.
struct SearchCase {
  int distance = 0;
  std::string query;
  std::vector<std::string> words;
  std::vector<float> penalties;
  std::vector<std::vector<std::string>> prefix_words;
  std::vector<std::vector<float>> prefix_penalties;
};

std::vector<SearchCase> ReadSearchCases(const std::vector<std::string>& lines) {
  std::vector<SearchCase> cases;
  bool in_prefix = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line[0] == 'Q') {
      cases.emplace_back();
      cases.back().distance = line[2] - '0';
      cases.back().query = line.substr(4);
      in_prefix = false;
    } else if (line[0] == 'P') {
      cases.back().prefix_words.emplace_back();
      cases.back().prefix_penalties.emplace_back();
      in_prefix = true;
    } else {
      const float penalty = static_cast<float>(line[2] - '0');
      const std::string word = line.substr(4);
      if (in_prefix) {
        cases.back().prefix_words.back().push_back(word);
        cases.back().prefix_penalties.back().push_back(penalty);
      } else {
        cases.back().words.push_back(word);
        cases.back().penalties.push_back(penalty);
      }
    }
  }
  return cases;
}

TEST_F(Wamerican, UnitCostSearchFindsExactlyTheLevenshteinNeighbours) {
  const std::vector<std::string> lines = ReadLines(DataPath("wamerican_search.txt"));
  ASSERT_GT(lines.size(), 1u);
  CheckHeader(lines[0]);
  const std::vector<SearchCase> cases = ReadSearchCases(lines);
  ASSERT_EQ(cases.size(), 83u);
  const std::size_t all = std::numeric_limits<std::size_t>::max();
  for (const SearchCase& c : cases) {
    const trie_testing::Cells cells = trie_testing::Cells::Exact(Codepoints(c.query));
    std::vector<std::string> words;
    std::vector<float> penalties;
    ASSERT_EQ(dictionary_->FindLevenshteinCandidates(words, penalties, cells.get(), all,
                                                     MaxPenalty(static_cast<float>(c.distance)),
                                                     MinChangeDictWeight(0), MaxStatesCount(INT_MAX), 1.0f, 1.0f,
                                                     1.0f, 1.0f),
              0);
    EXPECT_EQ(words, c.words) << c.query;
    EXPECT_EQ(penalties, c.penalties) << c.query;
    if (c.prefix_words.empty()) continue;
    std::vector<std::vector<std::string>> prefix_words;
    std::vector<std::vector<float>> prefix_penalties;
    ASSERT_EQ(dictionary_->FindLevenshteinCandidatesForPrefixes(prefix_words, prefix_penalties, cells.get(), all,
                                                                MaxPenalty(static_cast<float>(c.distance)),
                                                                MinChangeDictWeight(0), MaxStatesCount(INT_MAX),
                                                                1.0f, 1.0f, 1.0f, 1.0f),
              0);
    EXPECT_EQ(prefix_words, c.prefix_words) << c.query;
    EXPECT_EQ(prefix_penalties, c.prefix_penalties) << c.query;
  }
}

}  // namespace
