// Writing a staging trie as a dictionary text, in preorder. The walk keeps
// its own stack: a list of words that are prefixes of one another nests as
// deep as it is long.

#include <cstddef>
#include <string>
#include <vector>

#include "nn/trie/internal/base32.h"
#include "nn/trie/internal/staging_trie.h"

namespace dedirevev::internal {

std::string WriteText(const StagingTrie& trie, std::int32_t format, const char markers[3]) {
  const char open = markers[0];
  const char close = markers[1];
  const char word = markers[2];
  static constexpr char kLetters[] = {'G', 'L', 'F'};
  std::string text(1, kLetters[format]);
  text += open;
  text += close;
  if (format != TrieDictionary::kFormatL) text += word;
  text += ToBase32(static_cast<std::int32_t>(trie.size()));
  if (format != TrieDictionary::kFormatL) text += word;

  // A node being written and the next of its edges to write.
  struct Frame {
    std::int32_t node;
    std::size_t next_edge;
  };
  std::vector<Frame> stack{{0, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const StagingTrieNode& node = trie[static_cast<std::size_t>(frame.node)];
    if (frame.next_edge == 0 && frame.node != 0 && !node.edges.empty()) {
      text += (format == TrieDictionary::kFormatG && node.value != -1) ? word : open;
    }
    if (frame.next_edge == node.edges.size()) {
      text += close;
      stack.pop_back();
      continue;
    }
    const StagingTrieEdge& edge = node.edges[frame.next_edge++];
    text += edge.label;
    const std::int32_t value = trie[static_cast<std::size_t>(edge.child)].value;
    if (value >= 0) {
      if (format == TrieDictionary::kFormatF) text += word;
      if (format != TrieDictionary::kFormatG) text += ToBase32(value);
    }
    stack.push_back({edge.child, 0});
  }
  return text;
}

}  // namespace dedirevev::internal
