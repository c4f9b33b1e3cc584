// Loading a dictionary text: the header, then one pass over the edges with a
// stack of open nodes, numbering nodes in the order their edges appear.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "nn/trie/internal/base32.h"
#include "nn/trie/trie_dictionary.h"

namespace dedirevev {
namespace {

constexpr int kBadArgs = -1;
constexpr int kBadState = -7;

// Reads the base-32 digits from pos on into *value. False as soon as the
// number exceeds limit: the digits are never accumulated beyond it, however
// many there are.
bool ReadNumber(const std::string& text, std::size_t& pos, std::uint64_t limit, std::uint64_t* value) {
  std::uint64_t number = 0;
  while (pos < text.size()) {
    const int digit = internal::Base32DigitValue(static_cast<unsigned char>(text[pos]));
    if (digit < 0) break;
    number = number * 32 + static_cast<std::uint64_t>(digit);
    if (number > limit) return false;
    ++pos;
  }
  *value = number;
  return true;
}

}  // namespace

namespace internal {

std::string ToBase32(std::int32_t value) {
  std::string digits;
  std::uint32_t rest = static_cast<std::uint32_t>(value);
  do {
    const std::uint32_t digit = rest % 32;
    digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10)));
    rest /= 32;
  } while (rest != 0);
  return digits;
}

}  // namespace internal

TrieDictionary::TrieDictionary() = default;

int TrieDictionary::LoadFromString(const std::string& text) {
  if (is_loaded_) return kBadState;
  text_ = text;
  const int result = ParseText();
  if (result != 0) {
    text_.clear();
    nodes_.clear();
  }
  return result;
}

int TrieDictionary::ParseText() {
  if (is_loaded_) return kBadState;
  nodes_.clear();
  const std::string& text = text_;
  if (text.size() <= 4) return kBadArgs;
  // Label positions are 32-bit.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return kBadArgs;

  std::size_t pos = 0;
  switch (text[0]) {
    case 'G':
      format_ = kFormatG;
      break;
    case 'L':
      format_ = kFormatL;
      break;
    case 'F':
      format_ = kFormatF;
      break;
    default:
      return kBadState;
  }
  special_chars_[0] = text[1];
  special_chars_[1] = text[2];
  if (format_ != kFormatL) special_chars_[2] = text[3];
  SetReservedBytes();
  pos = format_ == kFormatL ? 3 : 4;

  // Every node but the root takes at least two bytes of the text (a label
  // byte and its close marker), so a count beyond the text's length cannot be
  // right: refusing it bounds the node table by the text.
  std::uint64_t count = 0;
  if (!ReadNumber(text, pos, text.size(), &count)) return kBadArgs;
  if (count == 0) return kBadArgs;
  nodes_.assign(static_cast<std::size_t>(count), TrieNode{});
  if (format_ != kFormatL) ++pos;

  const char open = special_chars_[0];
  const char close = special_chars_[1];
  const char word = special_chars_[2];
  nodes_[0].value = -2;
  // The open nodes, each with its last child so far (children are appended
  // in constant time, however many a node has).
  struct OpenNode {
    std::int32_t node;
    std::int32_t last_child;
  };
  std::vector<OpenNode> stack{{0, -1}};
  std::size_t next = 1;
  while (true) {
    if (stack.empty()) {
      if (format_ == kFormatG) {
        for (TrieNode& node : nodes_) {
          if (node.value == -2) node.value = -1;
        }
      }
      IndexWideNodes();
      is_loaded_ = true;
      return 0;
    }
    if (pos >= text.size()) return kBadArgs;
    const char c = text[pos];
    OpenNode& open_node = stack.back();
    TrieNode& top = nodes_[static_cast<std::size_t>(open_node.node)];
    if (c == close) {
      if (format_ == kFormatG && top.value != -2) top.value = 0;
      stack.pop_back();
      ++pos;
      continue;
    }
    if (c == open) {
      if (format_ == kFormatG) top.value = -2;
      ++pos;
      continue;
    }
    if (format_ == kFormatG && c == word) {
      top.value = 0;
      ++pos;
      continue;
    }
    if (format_ == kFormatF && c == word) return kBadArgs;
    if (format_ == kFormatL && internal::IsBase32Digit(static_cast<unsigned char>(c))) return kBadArgs;

    // An edge to a new node begins here; the table holds only the declared
    // nodes.
    if (next >= nodes_.size()) return kBadArgs;
    const auto child = static_cast<std::int32_t>(next);
    const auto label = static_cast<std::int32_t>(pos);
    if (open_node.last_child < 0) {
      top.first_child = child;
      top.first_child_label = label;
    } else {
      nodes_[static_cast<std::size_t>(open_node.last_child)].next_sibling = child;
      nodes_[static_cast<std::size_t>(open_node.last_child)].next_sibling_label = label;
    }
    open_node.last_child = child;
    while (pos < text.size() && IsLabelChar(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) return kBadArgs;
    if (format_ == kFormatF && text[pos] == word) ++pos;
    if (pos >= text.size()) return kBadArgs;
    if (format_ != kFormatG && internal::IsBase32Digit(static_cast<unsigned char>(text[pos]))) {
      std::uint64_t value = 0;
      if (!ReadNumber(text, pos, std::numeric_limits<std::int32_t>::max(), &value)) return kBadArgs;
      nodes_[next].value = static_cast<std::int32_t>(value);
    }
    stack.push_back({child, -1});
    ++next;
  }
}

}  // namespace dedirevev
