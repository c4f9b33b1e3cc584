// The trie dictionary over Debian's wamerican list (about 100,000 words),
// single-threaded: exact lookups and building beside libmarisa, and the
// Levenshtein search beside a brute-force edit-distance pass over the same
// list.

#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "nn/trie/trie_dictionary.h"

namespace {

using dedirevev::MaxPenalty;
using dedirevev::MaxStatesCount;
using dedirevev::MinChangeDictWeight;
using dedirevev::TrieDictionary;

const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> lines;
    std::ifstream in("/usr/share/dict/american-english", std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }();
  return words;
}

// The words in a fixed random order, so that lookups do not walk the trie in
// its own order.
const std::vector<std::string>& Probes() {
  static const std::vector<std::string> probes = [] {
    std::vector<std::string> shuffled = Words();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(46));
    return shuffled;
  }();
  return probes;
}

const TrieDictionary& Dictionary() {
  static const TrieDictionary* dictionary = [] {
    auto* built = new TrieDictionary;
    built->LoadFromWordList(Words(), "~#^");
    return built;
  }();
  return *dictionary;
}

const marisa::Trie& Marisa() {
  static const marisa::Trie* trie = [] {
    marisa::Keyset keys;
    for (const std::string& word : Words()) keys.push_back(word.data(), word.size());
    auto* built = new marisa::Trie;
    built->build(keys);
    return built;
  }();
  return *trie;
}

void BM_Contains_qz(benchmark::State& state) {
  const TrieDictionary& dictionary = Dictionary();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& word : Probes()) found += dictionary.Contains(word);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Probes().size()));
}
BENCHMARK(BM_Contains_qz)->Name("Lookup/qz")->Unit(benchmark::kMillisecond);

void BM_Weight_qz(benchmark::State& state) {
  const TrieDictionary& dictionary = Dictionary();
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (const std::string& word : Probes()) sum += dictionary.GetWordWeight(word);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Probes().size()));
}
BENCHMARK(BM_Weight_qz)->Name("Weight/qz")->Unit(benchmark::kMillisecond);

// marisa's exact lookup answers both questions at once (found, and the key's
// id, which a weight table would be indexed by).
void BM_Lookup_marisa(benchmark::State& state) {
  const marisa::Trie& trie = Marisa();
  marisa::Agent agent;
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& word : Probes()) {
      agent.set_query(word.data(), word.size());
      found += trie.lookup(agent);
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Probes().size()));
}
BENCHMARK(BM_Lookup_marisa)->Name("Lookup/marisa")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_marisa)->Name("Weight/marisa")->Unit(benchmark::kMillisecond);

void BM_Build_qz(benchmark::State& state) {
  for (auto _ : state) {
    TrieDictionary dictionary;
    benchmark::DoNotOptimize(dictionary.LoadFromWordList(Words(), "~#^"));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words().size()));
}
BENCHMARK(BM_Build_qz)->Name("Build/qz")->Unit(benchmark::kMillisecond);

void BM_Build_marisa(benchmark::State& state) {
  for (auto _ : state) {
    marisa::Keyset keys;
    for (const std::string& word : Words()) keys.push_back(word.data(), word.size());
    marisa::Trie trie;
    trie.build(keys);
    benchmark::DoNotOptimize(trie.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Words().size()));
}
BENCHMARK(BM_Build_marisa)->Name("Build/marisa")->Unit(benchmark::kMillisecond);

// Recognised words with one error each: list words with one letter changed.
std::vector<std::vector<MinOcrAlternative>> Queries() {
  std::vector<std::vector<MinOcrAlternative>> queries;
  std::mt19937 random(7);
  const std::vector<std::string>& words = Words();
  while (queries.size() < 32) {
    std::string word = words[random() % words.size()];
    if (word.size() < 5 || word.size() > 10) continue;
    bool ascii = true;
    for (const char c : word) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) continue;
    word[random() % word.size()] = static_cast<char>('a' + random() % 26);
    std::vector<MinOcrAlternative> cells;
    for (const char c : word) cells.push_back(MinOcrAlternative{c, 1.0f});
    queries.push_back(cells);
  }
  return queries;
}

std::vector<MinOcrCell> CellsOf(std::vector<MinOcrAlternative>& query) {
  std::vector<MinOcrCell> cells;
  for (MinOcrAlternative& alternative : query) cells.push_back(MinOcrCell{&alternative, 1});
  return cells;
}

void BM_Levenshtein_qz(benchmark::State& state, int penalty, int states) {
  const TrieDictionary& dictionary = Dictionary();
  std::vector<std::vector<MinOcrAlternative>> queries = Queries();
  std::vector<std::vector<MinOcrCell>> cells;
  for (auto& query : queries) cells.push_back(CellsOf(query));
  const auto max_penalty = static_cast<float>(penalty);
  const std::int32_t max_states = states;
  std::vector<std::string> words;
  std::vector<float> penalties;
  for (auto _ : state) {
    for (const auto& query : cells) {
      dictionary.FindLevenshteinCandidates(words, penalties, query, 3, MaxPenalty(max_penalty),
                                           MinChangeDictWeight(0), MaxStatesCount(max_states), 1.0f, 1.0f, 1.0f,
                                           1.0f);
      benchmark::DoNotOptimize(words.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells.size()));
}

// Every word's edit distance to the query (one row of the DP table at a time),
// keeping the three best within the limit: what the search avoids.
void BM_Levenshtein_bruteforce(benchmark::State& state, int penalty) {
  const std::vector<std::string>& words = Words();
  const std::vector<std::vector<MinOcrAlternative>> queries = Queries();
  const int max_penalty = penalty;
  std::vector<int> previous;
  std::vector<int> current;
  for (auto _ : state) {
    for (const auto& query : queries) {
      const std::size_t n = query.size();
      std::vector<std::pair<int, std::size_t>> best;
      for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        previous.resize(n + 1);
        current.resize(n + 1);
        for (std::size_t i = 0; i <= n; ++i) previous[i] = static_cast<int>(i);
        for (std::size_t j = 0; j < word.size(); ++j) {
          current[0] = static_cast<int>(j + 1);
          for (std::size_t i = 0; i < n; ++i) {
            const int substitution = previous[i] + (query[i].code == static_cast<unsigned char>(word[j]) ? 0 : 1);
            current[i + 1] = std::min({previous[i + 1] + 1, current[i] + 1, substitution});
          }
          std::swap(previous, current);
        }
        if (previous[n] <= max_penalty) best.emplace_back(previous[n], w);
      }
      std::partial_sort(best.begin(), best.begin() + std::min<std::size_t>(3, best.size()), best.end());
      benchmark::DoNotOptimize(best.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * queries.size()));
}

// Cases named <penalty, states>/qz and .../bruteforce, so that the ratio
// script pairs them.
const bool kSearchCases = [] {
  for (const int penalty : {1, 2}) {
    for (const int states : {10000, 1000000}) {
      const std::string name = "Levenshtein_p" + std::to_string(penalty) + "_s" + std::to_string(states);
      benchmark::RegisterBenchmark((name + "/qz").c_str(), BM_Levenshtein_qz, penalty, states)
          ->Unit(benchmark::kMillisecond);
      // The brute force does not depend on the state limit; it is timed again
      // beside each case.
      benchmark::RegisterBenchmark((name + "/bruteforce").c_str(), BM_Levenshtein_bruteforce, penalty)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
