// Exact lookups: walking a query down the trie, one child search per label.

#include <bit>
#include <cstdint>
#include <string>

#include "nn/trie/internal/base32.h"
#include "nn/trie/trie_dictionary.h"
#include "nn/trie/utf8_decode.h"

namespace dedirevev {

void TrieDictionary::SetReservedBytes() {
  for (int byte = 0; byte < 256; ++byte) {
    const auto marker = [&](int i) { return byte == static_cast<unsigned char>(special_chars_[i]); };
    bool label = !marker(0) && !marker(1);
    if (format_ == kFormatL) {
      label = label && !internal::IsBase32Digit(static_cast<unsigned char>(byte));
    } else {
      label = label && !marker(2);
    }
    label_char_[byte] = label;
  }
}

void TrieDictionary::IndexWideNodes() {
  const std::size_t count = nodes_.size();
  wide_bits_.assign((count + 63) / 64, 0);
  wide_rank_.assign(wide_bits_.size(), 0);
  wide_offsets_.clear();
  wide_children_.clear();
  std::vector<ChildEntry> children;
  for (std::size_t n = 0; n < count; ++n) {
    if ((n & 63) == 0) wide_rank_[n / 64] = static_cast<std::uint32_t>(wide_offsets_.size());
    children.clear();
    bool decodable = true;
    std::int32_t label = nodes_[n].first_child_label;
    for (std::int32_t child = nodes_[n].first_child; child >= 0;) {
      int length = 0;
      const std::int32_t first = TryDecodeUtf8(text_, static_cast<std::size_t>(label), &length);
      // A label that cannot be decoded throws when a search probes it; such
      // a node keeps to its list, where the probes are the same.
      decodable = decodable && length > 0;
      children.push_back(ChildEntry{first, child, label});
      label = nodes_[static_cast<std::size_t>(child)].next_sibling_label;
      child = nodes_[static_cast<std::size_t>(child)].next_sibling;
    }
    if (!decodable || children.size() < static_cast<std::size_t>(kWideNode)) continue;
    wide_bits_[n / 64] |= std::uint64_t{1} << (n & 63);
    wide_offsets_.push_back(static_cast<std::uint32_t>(wide_children_.size()));
    wide_children_.insert(wide_children_.end(), children.begin(), children.end());
  }
  wide_offsets_.push_back(static_cast<std::uint32_t>(wide_children_.size()));
}

bool TrieDictionary::HoldsReservedByte(const std::string& word) const {
  for (const char c : word) {
    if (!IsLabelChar(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

unsigned char TrieDictionary::TextByte(std::size_t pos) const {
  return pos < text_.size() ? static_cast<unsigned char>(text_[pos]) : 0;
}

std::size_t TrieDictionary::LabelLength(std::int32_t label) const {
  std::size_t end = static_cast<std::size_t>(label);
  while (end < text_.size() && IsLabelChar(static_cast<unsigned char>(text_[end]))) ++end;
  return end - static_cast<std::size_t>(label);
}

std::int32_t TrieDictionary::FindChild(std::int32_t node, std::int32_t c, std::int32_t* label) const {
  const auto n = static_cast<std::size_t>(node);
  const std::uint64_t bits = wide_bits_[n / 64];
  const std::uint64_t bit = std::uint64_t{1} << (n & 63);
  if ((bits & bit) != 0) {
    const std::uint32_t rank = wide_rank_[n / 64] + static_cast<std::uint32_t>(std::popcount(bits & (bit - 1)));
    const ChildEntry* children = wide_children_.data() + wide_offsets_[rank];
    const auto k = static_cast<std::int32_t>(wide_offsets_[rank + 1] - wide_offsets_[rank]);
    std::int32_t lo = -1;
    std::int32_t hi = k;
    while (hi - lo > 1) {
      const std::int32_t mid = (lo + hi) / 2;
      if (children[mid].first < c) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (hi >= k || children[hi].first != c) return -1;
    *label = children[hi].label;
    return children[hi].child;
  }

  const TrieNode& parent = nodes_[n];
  std::int32_t k = 0;
  for (std::int32_t child = parent.first_child; child >= 0; child = nodes_[static_cast<std::size_t>(child)].next_sibling) {
    ++k;
  }
  // The same lower-bound steps over the sibling list. The probes only move
  // forward from the last child known to lie below c, so the links walked
  // add up to at most the number of children.
  std::int32_t lo = -1;
  std::int32_t hi = k;
  std::int32_t lo_node = -1;  // child lo (-1: before the first child)
  std::int32_t hi_node = -1;
  std::int32_t hi_label = -1;
  while (hi - lo > 1) {
    const std::int32_t mid = (lo + hi) / 2;
    std::int32_t at = lo;
    std::int32_t at_node = lo_node;
    std::int32_t at_label = -1;
    if (at < 0) {
      at = 0;
      at_node = parent.first_child;
      at_label = parent.first_child_label;
    } else {
      at_label = nodes_[static_cast<std::size_t>(at_node)].next_sibling_label;
      at_node = nodes_[static_cast<std::size_t>(at_node)].next_sibling;
      ++at;
    }
    while (at < mid) {
      at_label = nodes_[static_cast<std::size_t>(at_node)].next_sibling_label;
      at_node = nodes_[static_cast<std::size_t>(at_node)].next_sibling;
      ++at;
    }
    if (DecodeUtf8At(text_, static_cast<std::size_t>(at_label)) < c) {
      lo = mid;
      lo_node = at_node;
    } else {
      hi = mid;
      hi_node = at_node;
      hi_label = at_label;
    }
  }
  // Child hi, when it exists, was the last probe that moved hi.
  if (hi >= k) return -1;
  if (DecodeUtf8At(text_, static_cast<std::size_t>(hi_label)) != c) return -1;
  *label = hi_label;
  return hi_node;
}

TrieDictionary::WalkEnd TrieDictionary::WalkQuery(const std::string& query, std::size_t start,
                                                 std::int32_t node) const {
  if (start >= query.size()) return WalkEnd{-1, -1};
  std::size_t a = start;
  while (true) {
    std::int32_t label = -1;
    const std::int32_t child = FindChild(node, DecodeUtf8At(query, a), &label);
    if (child < 0) return WalkEnd{-1, -1};
    std::size_t pos = static_cast<std::size_t>(label);
    std::size_t i = a;
    while (true) {
      if (i >= query.size()) return WalkEnd{child, static_cast<std::int32_t>(pos)};
      const unsigned char byte = TextByte(pos);
      if (byte != static_cast<unsigned char>(query[i])) {
        if (!IsTerminator(byte)) return WalkEnd{-1, -1};
        break;
      }
      ++pos;
      ++i;
    }
    // The label is used up: the query goes on below its child.
    node = child;
    a = i;
  }
}

std::int32_t TrieDictionary::FindPrefixEnd(const std::string& query, std::size_t start, std::int32_t node) const {
  return WalkQuery(query, start, node).position;
}

std::int32_t TrieDictionary::FindWordNode(const std::string& query, std::size_t start, std::int32_t node) const {
  const WalkEnd end = WalkQuery(query, start, node);
  if (end.node < 0 || !IsTerminator(TextByte(static_cast<std::size_t>(end.position)))) return -1;
  return end.node;
}

bool TrieDictionary::Contains(const std::string& word) const {
  if (!is_loaded_ || HoldsReservedByte(word)) return false;
  const std::int32_t p = FindPrefixEnd(word, 0, 0);
  if (p < 0) return false;
  const unsigned char byte = TextByte(static_cast<std::size_t>(p));
  switch (format_) {
    case kFormatG:
      return byte == static_cast<unsigned char>(special_chars_[2]) ||
             byte == static_cast<unsigned char>(special_chars_[1]);
    case kFormatL:
      return internal::IsBase32Digit(byte);
    default:
      return byte == static_cast<unsigned char>(special_chars_[2]);
  }
}

bool TrieDictionary::ContainsPrefix(const std::string& prefix) const {
  if (!is_loaded_ || HoldsReservedByte(prefix)) return false;
  if (prefix.empty()) return true;
  return FindPrefixEnd(prefix, 0, 0) >= 0;
}

std::int32_t TrieDictionary::GetWordWeight(const std::string& word) const {
  if (!is_loaded_ || HoldsReservedByte(word)) return -1;
  const std::int32_t node = FindWordNode(word, 0, 0);
  return node < 0 ? -1 : nodes_[static_cast<std::size_t>(node)].value;
}

}  // namespace dedirevev
