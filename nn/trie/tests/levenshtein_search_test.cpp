// The weighted Levenshtein search over OCR cells on the car/cart/cat/dog
// dictionary: costs, limits, orders and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "nn/trie/tests/trie_test_support.h"
#include "nn/trie/trie_dictionary.h"

namespace {

using dedirevev::MaxPenalty;
using dedirevev::MaxStatesCount;
using dedirevev::MinChangeDictWeight;
using dedirevev::TrieDictionary;
using trie_testing::Cells;

using Words = std::vector<std::string>;
using Penalties = std::vector<float>;

// The search's callers have been seen to pass (count, weight, penalty, the
// four costs, states); with the owner's order every scalar has a type, so
// such a call must not compile.
template <typename... Args>
concept Searchable = requires(const TrieDictionary& d, Words& w, Penalties& p, const std::vector<MinOcrCell>& c,
                              Args... args) { d.FindLevenshteinCandidates(w, p, c, args...); };
static_assert(Searchable<std::size_t, MaxPenalty, MinChangeDictWeight, MaxStatesCount, float, float, float, float>);
static_assert(!Searchable<std::size_t, int, float, float, float, float, float, int>);
static_assert(!Searchable<std::size_t, MinChangeDictWeight, MaxPenalty, float, float, float, float, MaxStatesCount>);
static_assert(!Searchable<std::size_t, float, int, int, float, float, float, float>);

class LevenshteinSearch : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(dictionary_.LoadFromString("G~#^6^ca~r^t##t##dog##"), 0); }

  int Find(const Cells& cells, std::size_t count, float max_penalty, std::int32_t states, std::int32_t weight = 0,
           float cost = 1.0f) {
    return dictionary_.FindLevenshteinCandidates(words_, penalties_, cells.get(), count, MaxPenalty(max_penalty),
                                                 MinChangeDictWeight(weight), MaxStatesCount(states), cost, cost,
                                                 cost, cost);
  }

  TrieDictionary dictionary_;
  Words words_;
  Penalties penalties_;
};

const Cells kCar = Cells::Exact(U"car");

TEST_F(LevenshteinSearch, FindsTheWordsWithinThePenaltyByPenaltyThenNode) {
  ASSERT_EQ(Find(kCar, 3, 1.0f, 10), 0);
  EXPECT_EQ(words_, (Words{"car", "cart", "cat"}));
  EXPECT_EQ(penalties_, (Penalties{0.0f, 1.0f, 1.0f}));
}

TEST_F(LevenshteinSearch, KeepsAtMostTheCandidateCount) {
  ASSERT_EQ(Find(kCar, 1, 1.0f, 10), 0);
  EXPECT_EQ(words_, (Words{"car"}));
  EXPECT_EQ(penalties_, (Penalties{0.0f}));
}

TEST_F(LevenshteinSearch, TakesAtMostTheStateLimitPlusOne) {
  // Root, ca, car: car is the third state taken.
  ASSERT_EQ(Find(kCar, 3, 1.0f, 2), 0);
  EXPECT_EQ(words_, (Words{"car"}));
  ASSERT_EQ(Find(kCar, 3, 1.0f, 1), 0);
  EXPECT_TRUE(words_.empty());
  ASSERT_EQ(Find(kCar, 3, 1.0f, -1), 0);
  EXPECT_TRUE(words_.empty());
}

TEST_F(LevenshteinSearch, PrefixSearchListsEveryPrefixLength) {
  std::vector<Words> words;
  std::vector<Penalties> penalties;
  ASSERT_EQ(dictionary_.FindLevenshteinCandidatesForPrefixes(words, penalties, kCar.get(), 3, MaxPenalty(1.0f),
                                                             MinChangeDictWeight(0), MaxStatesCount(10), 1.0f, 1.0f,
                                                             1.0f, 1.0f),
            0);
  EXPECT_EQ(words, (std::vector<Words>{{}, {"car", "cat"}, {"car", "cart", "cat"}}));
  EXPECT_EQ(penalties, (std::vector<Penalties>{{}, {1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}}));
}

TEST_F(LevenshteinSearch, LesserAlternativesCostTheirConfidenceDrop) {
  const Cells cells({{{'c', 1.0f}}, {{'a', 1.0f}}, {{'r', 0.9f}, {'t', 0.6f}}});
  ASSERT_EQ(Find(cells, 3, 1.0f, 100), 0);
  EXPECT_EQ(words_, (Words{"car", "cat", "cart"}));
  EXPECT_EQ(penalties_, (Penalties{0.0f, 0.9f - 0.6f, 1.0f}));

  // A character the cell does not offer costs 1 however unsure the cell is.
  const Cells unsure({{{'c', 1.0f}}, {{'a', 1.0f}}, {{'r', 0.1f}, {'x', 0.05f}}});
  ASSERT_EQ(Find(unsure, 3, 1.0f, 100), 0);
  EXPECT_EQ(words_, (Words{"car", "cart", "cat"}));
  EXPECT_EQ(penalties_, (Penalties{0.0f, 1.0f, 1.0f}));

  // Alternatives out of code order: the first one is still the reference.
  const Cells reordered({{{'c', 1.0f}}, {{'a', 1.0f}}, {{'t', 0.8f}, {'r', 0.5f}}});
  ASSERT_EQ(Find(reordered, 2, 1.0f, 100), 0);
  EXPECT_EQ(words_, (Words{"cat", "car"}));
  EXPECT_EQ(penalties_, (Penalties{0.0f, 0.8f - 0.5f}));
}

TEST_F(LevenshteinSearch, StreakPenaltiesPriceRunsOfInsertionsAndDeletions) {
  // "dog" from "d": two insertions, base then streak.
  ASSERT_EQ(dictionary_.FindLevenshteinCandidates(words_, penalties_, Cells::Exact(U"d").get(), 3, MaxPenalty(5.0f),
                                                  MinChangeDictWeight(0), MaxStatesCount(100), 1.0f, 0.25f, 1.0f,
                                                  1.0f),
            0);
  ASSERT_EQ(words_.size(), 3u);
  EXPECT_EQ(words_[0], "dog");
  EXPECT_EQ(penalties_[0], 1.25f);
  // "car" from "carxyz": three deletions, base then streak twice.
  ASSERT_EQ(dictionary_.FindLevenshteinCandidates(words_, penalties_, Cells::Exact(U"carxyz").get(), 1,
                                                  MaxPenalty(5.0f), MinChangeDictWeight(0), MaxStatesCount(100), 1.0f,
                                                  1.0f, 2.0f, 0.5f),
            0);
  EXPECT_EQ(words_, (Words{"car"}));
  EXPECT_EQ(penalties_, (Penalties{3.0f}));
}

TEST_F(LevenshteinSearch, ANegativeWeightMinimumAlsoOffersInnerNodes) {
  ASSERT_EQ(Find(Cells::Exact(U"ca"), 3, 1.0f, 100, -1), 0);
  EXPECT_EQ(words_, (Words{"ca", "car", "cat"}));
  EXPECT_EQ(penalties_, (Penalties{0.0f, 1.0f, 1.0f}));
}

TEST_F(LevenshteinSearch, EqualPenaltiesNeverDisplaceAKeptCandidate) {
  // car, cart and cat all cost 1 from "caX"; with room for one, the first
  // offered (car, node 2) stays.
  ASSERT_EQ(Find(Cells::Exact(U"caX"), 1, 1.0f, 100), 0);
  EXPECT_EQ(words_, (Words{"car"}));
}

TEST_F(LevenshteinSearch, NothingToSearchGivesEmptyOutputs) {
  words_ = {"stale"};
  penalties_ = {7.0f};
  ASSERT_EQ(Find(Cells({}), 3, 1.0f, 10), 0);
  EXPECT_TRUE(words_.empty());
  EXPECT_TRUE(penalties_.empty());
  words_ = {"stale"};
  ASSERT_EQ(Find(kCar, 0, 1.0f, 10), 0);
  EXPECT_TRUE(words_.empty());
  ASSERT_EQ(Find(Cells::Exact(U"zzzzz"), 3, 1.0f, 10), 0);
  EXPECT_TRUE(words_.empty());
}

TEST_F(LevenshteinSearch, ABadPenaltyLimitIsRefusedWithTheOutputsEmptied) {
  for (const float bad : {-1.0f, -0.0001f, std::numeric_limits<float>::quiet_NaN()}) {
    words_ = {"stale"};
    penalties_ = {7.0f};
    EXPECT_EQ(Find(kCar, 3, bad, 10), -1) << bad;
    EXPECT_TRUE(words_.empty());
    EXPECT_TRUE(penalties_.empty());
  }
}

TEST_F(LevenshteinSearch, BadCellsAreRefused) {
  MinOcrAlternative alternative{'c', 1.0f};
  const std::vector<std::vector<MinOcrCell>> bad = {
      {MinOcrCell{&alternative, 1}, MinOcrCell{&alternative, -1}},
      {MinOcrCell{nullptr, 2}},
  };
  for (const std::vector<MinOcrCell>& cells : bad) {
    words_ = {"stale"};
    EXPECT_EQ(dictionary_.FindLevenshteinCandidates(words_, penalties_, cells, 3, MaxPenalty(1.0f),
                                                    MinChangeDictWeight(0), MaxStatesCount(10), 1.0f, 1.0f, 1.0f, 1.0f),
              -1);
    EXPECT_TRUE(words_.empty());
  }
  // A cell without alternatives (and no pointer) costs 1 for any character.
  const std::vector<MinOcrCell> blank = {MinOcrCell{&alternative, 1}, MinOcrCell{nullptr, 0}, MinOcrCell{nullptr, 0}};
  ASSERT_EQ(dictionary_.FindLevenshteinCandidates(words_, penalties_, blank, 1, MaxPenalty(2.0f),
                                                  MinChangeDictWeight(0), MaxStatesCount(10), 1.0f, 1.0f, 1.0f, 1.0f),
            0);
  EXPECT_EQ(words_, (Words{"car"}));
  EXPECT_EQ(penalties_, (Penalties{2.0f}));
}

TEST_F(LevenshteinSearch, NaNPenaltiesAreNeverCandidates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN deletion costs make every entry past the first NaN: nothing may be
  // returned, the root included.
  ASSERT_EQ(dictionary_.FindLevenshteinCandidates(words_, penalties_, kCar.get(), 3, MaxPenalty(3.0f),
                                                  MinChangeDictWeight(-1), MaxStatesCount(100), 1.0f, 1.0f, nan, nan),
            0);
  EXPECT_TRUE(words_.empty());
  std::vector<Words> prefix_words;
  std::vector<Penalties> prefix_penalties;
  ASSERT_EQ(dictionary_.FindLevenshteinCandidatesForPrefixes(prefix_words, prefix_penalties, kCar.get(), 3,
                                                             MaxPenalty(3.0f), MinChangeDictWeight(-1),
                                                             MaxStatesCount(100), 1.0f, 1.0f, nan, nan),
            0);
  EXPECT_EQ(prefix_words, (std::vector<Words>(3)));

  // A NaN confidence never wins a substitution: c is inserted instead.
  const Cells cells({{{'c', nan}}, {{'a', 1.0f}}, {{'r', 1.0f}}});
  ASSERT_EQ(Find(cells, 1, 3.0f, 100), 0);
  EXPECT_EQ(words_, (Words{"car"}));
  EXPECT_EQ(penalties_, (Penalties{2.0f}));
}

TEST(LevenshteinSearchState, AnUnloadedDictionaryLeavesTheOutputsAlone) {
  const TrieDictionary dictionary;
  Words words = {"kept"};
  Penalties penalties = {0.5f};
  EXPECT_EQ(dictionary.FindLevenshteinCandidates(words, penalties, kCar.get(), 3, MaxPenalty(1.0f),
                                                 MinChangeDictWeight(0), MaxStatesCount(10), 1.0f, 1.0f, 1.0f, 1.0f),
            -7);
  EXPECT_EQ(words, (Words{"kept"}));
  EXPECT_EQ(penalties, (Penalties{0.5f}));
  std::vector<Words> prefix_words = {{"kept"}};
  std::vector<Penalties> prefix_penalties = {{0.5f}};
  EXPECT_EQ(dictionary.FindLevenshteinCandidatesForPrefixes(prefix_words, prefix_penalties, kCar.get(), 3,
                                                            MaxPenalty(1.0f), MinChangeDictWeight(0),
                                                            MaxStatesCount(10), 1.0f, 1.0f, 1.0f, 1.0f),
            -7);
  EXPECT_EQ(prefix_words.size(), 1u);
}

TEST(LevenshteinSearchState, AnInvalidLeadByteInALabelThrows) {
  TrieDictionary dictionary;
  // The hand-written text holds a label starting with a continuation byte.
  ASSERT_EQ(dictionary.LoadFromString("G~#^3^a~\x80x###"), 0);
  Words words;
  Penalties penalties;
  EXPECT_THROW(dictionary.FindLevenshteinCandidates(words, penalties, Cells::Exact(U"ab").get(), 3,
                                                    MaxPenalty(2.0f), MinChangeDictWeight(0), MaxStatesCount(10),
                                                    1.0f, 1.0f, 1.0f, 1.0f),
               std::invalid_argument);
  EXPECT_TRUE(words.empty());
}

}  // namespace
