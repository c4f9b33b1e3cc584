#pragma once
// The radix trie a build assembles before it writes the dictionary text: one
// node per word end or branching point, edges labelled with byte strings
// that split only on codepoint boundaries.

#include <cstdint>
#include <string>
#include <vector>

#include "nn/trie/trie_dictionary.h"

namespace dedirevev::internal {

struct StagingTrieEdge {
  std::string label;  // not empty
  std::int32_t child = 0;
};

struct StagingTrieNode {
  std::vector<StagingTrieEdge> edges;
  std::int32_t value = -1;  // -1: no word ends here
};

// Node 0 is the root.
using StagingTrie = std::vector<StagingTrieNode>;

// Inserts one word with its value (a repeated word takes the new value).
// Words are merged codepoint by codepoint, a codepoint being the lead byte
// and the continuation bytes it announces; an invalid lead byte throws
// std::invalid_argument "Invalid UTF-8 encoding".
void InsertStagingWord(StagingTrie& trie, const std::string& word, std::int32_t value);

// The trie of the entries (values: the numbers in formats "L" and "F", 0 in
// "G"), every node's edges sorted by label bytes (unsigned).
StagingTrie BuildStagingTrie(const std::vector<DictionaryEntry>& entries, std::int32_t format);

// Whether every node's labels begin with codepoints in strictly ascending
// order, which the lookups' child search needs. Well-formed UTF-8 always
// passes; labels whose different bytes decode to one codepoint do not. A
// label that begins with a byte that cannot lead a codepoint (which no
// lookup could reach) throws std::invalid_argument "Invalid UTF-8 encoding".
bool HasOrderedSiblings(const StagingTrie& trie);

// The dictionary text of the trie. markers: open, close and word marker (the
// last unused in "L").
std::string WriteText(const StagingTrie& trie, std::int32_t format, const char markers[3]);

}  // namespace dedirevev::internal
