// Building a dictionary: the staging trie of the words, written as a text of
// the chosen format, loaded by the text's own parser.

#include <string>
#include <vector>

#include "nn/trie/internal/staging_trie.h"
#include "nn/trie/trie_dictionary.h"

namespace dedirevev {
namespace {

constexpr int kBadArgs = -1;
constexpr int kBadState = -7;

}  // namespace

int TrieDictionary::LoadFromWordList(const std::vector<std::string>& words, const std::string& special_chars) {
  std::vector<DictionaryEntry> entries;
  entries.reserve(words.size());
  for (const std::string& word : words) entries.push_back(DictionaryEntry{word, 0});
  return BuildFromEntries(entries, kFormatG, special_chars);
}

int TrieDictionary::BuildFromEntries(const std::vector<DictionaryEntry>& entries, std::int32_t format,
                                     const std::string& special_chars) {
  if (is_loaded_) return kBadState;
  if (format < kFormatG || format > kFormatF) return kBadArgs;
  format_ = format;
  const std::size_t marker_count = format == kFormatL ? 2 : 3;
  if (special_chars.size() != marker_count) return kBadArgs;
  for (const DictionaryEntry& entry : entries) {
    if (entry.number < 0) return kBadArgs;
  }
  for (std::size_t i = 0; i < marker_count; ++i) {
    for (std::size_t j = i + 1; j < marker_count; ++j) {
      if (special_chars[i] == special_chars[j]) return kBadArgs;
    }
  }
  for (std::size_t i = 0; i < marker_count; ++i) special_chars_[i] = special_chars[i];
  SetReservedBytes();

  // A word that holds a reserved byte would be written as a different word
  // set (or a text the parser refuses): the list is refused as a whole.
  for (const DictionaryEntry& entry : entries) {
    if (HoldsReservedByte(entry.word)) return kBadArgs;
  }
  const internal::StagingTrie trie = internal::BuildStagingTrie(entries, format);
  if (!internal::HasOrderedSiblings(trie)) return kBadArgs;
  text_ = internal::WriteText(trie, format, special_chars_);
  const int result = ParseText();
  if (result != 0) {
    text_.clear();
    nodes_.clear();
  }
  return result;
}

}  // namespace dedirevev
