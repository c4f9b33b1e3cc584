// Any bytes as a dictionary text: loading never crashes, overreads or
// allocates beyond what the bytes can describe, and a dictionary that loads
// answers lookups and searches (or refuses undecodable bytes with
// std::invalid_argument) on queries cut from the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/trie/trie_dictionary.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void Probe(const dedirevev::TrieDictionary& dictionary, const std::string& query) {
  try {
    const bool contained = dictionary.Contains(query);
    const std::int32_t weight = dictionary.GetWordWeight(query);
    Require(!contained || dictionary.ContainsPrefix(query));
    Require(weight >= -2);
  } catch (const std::invalid_argument&) {
  }
  std::vector<MinOcrAlternative> alternatives;
  for (const char c : query) alternatives.push_back(MinOcrAlternative{static_cast<unsigned char>(c), 1.0f});
  std::vector<MinOcrCell> cells;
  for (MinOcrAlternative& alternative : alternatives) cells.push_back(MinOcrCell{&alternative, 1});
  std::vector<std::string> words;
  std::vector<float> penalties;
  std::vector<std::vector<std::string>> prefix_words;
  std::vector<std::vector<float>> prefix_penalties;
  try {
    Require(dictionary.FindLevenshteinCandidates(words, penalties, cells, 3, dedirevev::MaxPenalty(2.0f),
                                                 dedirevev::MinChangeDictWeight(-1),
                                                 dedirevev::MaxStatesCount(2000), 1.0f, 1.0f, 1.0f, 1.0f) == 0);
    Require(words.size() == penalties.size() && words.size() <= 3);
    Require(dictionary.FindLevenshteinCandidatesForPrefixes(prefix_words, prefix_penalties, cells, 2,
                                                            dedirevev::MaxPenalty(1.0f),
                                                            dedirevev::MinChangeDictWeight(0),
                                                            dedirevev::MaxStatesCount(500), 1.0f, 0.5f, 1.0f,
                                                            0.5f) == 0);
  } catch (const std::invalid_argument&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  dedirevev::TrieDictionary dictionary;
  const int result = dictionary.LoadFromString(text);
  if (result != 0) {
    Require(!dictionary.IsLoaded() && dictionary.GetText().empty());
    return 0;
  }
  Require(dictionary.GetNodes().size() <= text.size());
  // Queries: a few slices of the text itself, which hold its labels.
  for (std::size_t start = 0; start < size; start += 1 + size / 8) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
      if (start + length <= size) Probe(dictionary, text.substr(start, length));
    }
  }
  return 0;
}
