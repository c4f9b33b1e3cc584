#include "nn/trie/internal/staging_trie.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "nn/trie/utf8_decode.h"

namespace dedirevev::internal {
namespace {

// The bytes of the codepoint at pos, 0 when it would run past max_len.
std::size_t CodepointBytes(const std::string& text, std::size_t pos, std::size_t max_len) {
  const int length = Utf8SequenceLength(static_cast<unsigned char>(text[pos]));
  if (length == 0) throw std::invalid_argument("Invalid UTF-8 encoding");
  const std::size_t end = pos + static_cast<std::size_t>(length);
  return end <= max_len ? static_cast<std::size_t>(length) : 0;
}

// The length in bytes of the common prefix of label and rest[from..],
// compared codepoint by codepoint; it always ends on a codepoint boundary.
std::size_t CommonPrefix(const std::string& label, const std::string& word, std::size_t from) {
  const std::size_t shorter = std::min(label.size(), word.size() - from);
  std::size_t off = 0;
  while (off < shorter) {
    const std::size_t a = CodepointBytes(label, off, shorter);
    const std::size_t b = CodepointBytes(word, from + off, from + shorter);
    // Codepoints are compared by their bytes: two different encodings never
    // merge into one edge.
    if (a == 0 || a != b || label.compare(off, a, word, from + off, b) != 0) break;
    off += a;
  }
  return off;
}

std::int32_t AppendNode(StagingTrie& trie, std::int32_t value) {
  trie.push_back(StagingTrieNode{{}, value});
  return static_cast<std::int32_t>(trie.size() - 1);
}

}  // namespace

void InsertStagingWord(StagingTrie& trie, const std::string& word, std::int32_t value) {
  std::int32_t cur = 0;
  std::size_t rest = 0;  // the word from this byte on is still to place
  while (true) {
    std::size_t edge_index = 0;
    std::size_t off = 0;
    std::vector<StagingTrieEdge>& edges = trie[static_cast<std::size_t>(cur)].edges;
    // Only an edge that starts with the word's next byte can share its next
    // codepoint.
    const char next = word[rest];
    for (; edge_index < edges.size(); ++edge_index) {
      if (edges[edge_index].label[0] != next) continue;
      off = CommonPrefix(edges[edge_index].label, word, rest);
      if (off > 0) break;
    }
    if (edge_index == edges.size()) {
      const std::int32_t leaf = AppendNode(trie, value);
      trie[static_cast<std::size_t>(cur)].edges.push_back(StagingTrieEdge{word.substr(rest), leaf});
      return;
    }
    const std::size_t pos = edges[edge_index].label.size();
    const std::size_t size = word.size() - rest;
    if (off == size && off == pos) {
      trie[static_cast<std::size_t>(edges[edge_index].child)].value = value;
      return;
    }
    if (off == size) {
      // The word ends inside the label: a word node takes the label's start.
      const std::int32_t node = AppendNode(trie, value);
      StagingTrieEdge& edge = trie[static_cast<std::size_t>(cur)].edges[edge_index];
      trie[static_cast<std::size_t>(node)].edges.push_back(StagingTrieEdge{edge.label.substr(off), edge.child});
      edge.label.resize(off);
      edge.child = node;
      return;
    }
    if (off == pos) {
      rest += pos;
      cur = edges[edge_index].child;
      continue;
    }
    // Word and label part after a common start: a branching node takes it.
    const std::int32_t node = AppendNode(trie, -1);
    StagingTrieEdge& edge = trie[static_cast<std::size_t>(cur)].edges[edge_index];
    trie[static_cast<std::size_t>(node)].edges.push_back(StagingTrieEdge{edge.label.substr(off), edge.child});
    edge.label.resize(off);
    edge.child = node;
    rest += off;
    cur = node;
  }
}

StagingTrie BuildStagingTrie(const std::vector<DictionaryEntry>& entries, std::int32_t format) {
  StagingTrie trie;
  trie.push_back(StagingTrieNode{});
  for (const DictionaryEntry& entry : entries) {
    if (entry.word.empty()) continue;
    InsertStagingWord(trie, entry.word, format == TrieDictionary::kFormatG ? 0 : entry.number);
  }
  for (StagingTrieNode& node : trie) {
    std::sort(node.edges.begin(), node.edges.end(), [](const StagingTrieEdge& a, const StagingTrieEdge& b) {
      // std::string compares its chars as unsigned bytes.
      const int order = a.label.compare(b.label);
      return order != 0 ? order < 0 : a.child < b.child;
    });
  }
  return trie;
}

bool HasOrderedSiblings(const StagingTrie& trie) {
  for (const StagingTrieNode& node : trie) {
    std::int32_t previous = -1;
    for (const StagingTrieEdge& edge : node.edges) {
      const std::int32_t first = DecodeUtf8At(edge.label, 0);
      if (first <= previous) return false;
      previous = first;
    }
  }
  return true;
}

}  // namespace dedirevev::internal
