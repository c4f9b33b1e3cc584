#pragma once
// A set of UTF-8 words, each with an optional non-negative number (its
// weight), held as a radix trie in serialized form: one dictionary text holds
// every edge label in place, and a flat table of five-integer nodes points
// into it. Labels are never copied out of the text.
//
// The dictionary text, in three formats named by their first byte:
//   "G"  plain words:    G <open> <close> <word> <count> <sep> <root edges> <close>
//   "L"  weighted words: L <open> <close> <count> <root edges> <close>
//   "F"  weighted words: F <open> <close> <word> <count> <sep> <root edges> <close>
// <count> is the number of nodes (root included) in base 32 (digits 0-9 and
// a-v, most significant first). An edge is its label, then the child's
// number where a word ends at the child ("L": the digits right after the
// label; "F": the word marker, then the digits; "G": nothing), then the
// child: a leaf is the close marker alone, an inner node an opening byte, its
// edges and the close marker. The opening byte is the open marker, except in
// "G" at a node where a word ends, which opens with the word marker (every
// "G" leaf is a word end). Nodes are numbered in preorder of the text.
// The words car, cart, cat and dog with the markers ~ # ^ are the text
// G~#^6^ca~r^t##t##dog## (root 0, ca 1, car 2, cart 3, cat 4, dog 5).
//
// The markers, and in "L" the base-32 digits too, are the format's reserved
// bytes: no word holds one, and a lookup of a word holding one fails.
//
// Results are int codes: 0 success, -1 (BAD_ARGS) a bad argument or text,
// -7 (BAD_STATE) a dictionary in the wrong state (or an unknown format
// letter). A dictionary is loaded once, by LoadFromString or a build, and is
// read-only afterwards: any number of threads may then look up and search it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nn/perceptron/recognizer_records.h"

namespace dedirevev {

// One node of the trie. Label positions are byte offsets into the text and
// sit on the link that leads to the child: the parent holds its first
// child's label, each child its next sibling's.
struct TrieNode {
  // -1: no word ends here; "G": 0 where a word ends; "L" and "F": the word's
  // number (0 or more). The root holds -1 after a "G" load, -2 otherwise.
  std::int32_t value = -1;
  std::int32_t first_child = -1;
  std::int32_t first_child_label = -1;
  std::int32_t next_sibling = -1;
  std::int32_t next_sibling_label = -1;
};

// A word (UTF-8) and its number, the input of a build.
struct DictionaryEntry {
  std::string word;
  std::int32_t number = 0;
};

// The scalars of the Levenshtein searches whose callers have been seen to
// pass them in another order; each has a type of its own, so that a call
// written in another order does not compile.
struct MaxPenalty {
  explicit MaxPenalty(float penalty) : value(penalty) {}
  float value;
};
struct MinChangeDictWeight {
  explicit MinChangeDictWeight(std::int32_t weight) : value(weight) {}
  std::int32_t value;
};
struct MaxStatesCount {
  explicit MaxStatesCount(std::int32_t count) : value(count) {}
  std::int32_t value;
};

class TrieDictionary {
 public:
  enum Format : std::int32_t { kFormatG = 0, kFormatL = 1, kFormatF = 2 };

  // Unloaded and empty, with the markers ~ # ^.
  TrieDictionary();

  // ---- loading ------------------------------------------------------------
  // Parses a dictionary text. -7 when already loaded (nothing changes); -1
  // for a text of 4 bytes or fewer, a node count of 0 or beyond what the text
  // can hold, a count or number that does not fit 32 bits, a text that ends
  // before the root closes or inside a label, more nodes than declared, a
  // word marker ("F") or a digit ("L") where an edge should begin; -7 for a
  // first byte other than G, L and F. After a failure the dictionary is
  // unloaded and empty, and a later load may succeed. Bytes after the root's
  // close marker are ignored.
  int LoadFromString(const std::string& text);

  // Builds the trie of the words (number 0 each) and loads it in format "G";
  // the same as BuildFromEntries with format 0.
  int LoadFromWordList(const std::vector<std::string>& words, const std::string& special_chars);
  // Builds the trie of the entries, writes it as a dictionary text of the
  // format (0 "G", 1 "L", 2 "F") with the markers (open, close and, except
  // in "L", word marker) and loads that text. A repeated word keeps the number
  // of its last occurrence; empty words are passed over (no text can hold
  // one). -7 when already loaded; -1 for an unknown format, markers of the
  // wrong length or with a repeated byte, a negative number, or a word that
  // holds a reserved byte of the format or whose encoding the lookups could
  // not tell from another word's (malformed UTF-8); nothing is loaded then.
  // An invalid UTF-8 lead byte met while words are merged throws
  // std::invalid_argument "Invalid UTF-8 encoding".
  int BuildFromEntries(const std::vector<DictionaryEntry>& entries, std::int32_t format,
                       const std::string& special_chars);

  // ---- exact lookups (not found while unloaded) -----------------------------
  // A query that starts a codepoint with a byte that cannot lead one
  // (10xxxxxx, 11111xxx) throws std::invalid_argument "Invalid UTF-8
  // encoding". The empty word is never contained.
  bool Contains(const std::string& word) const;
  // True for the empty string once loaded, and when some stored path begins
  // with the bytes.
  bool ContainsPrefix(const std::string& prefix) const;
  // The word's number (0 for every word of a "G" dictionary), -1 when it is
  // not a word.
  std::int32_t GetWordWeight(const std::string& word) const;

  // ---- Levenshtein searches over OCR cells ---------------------------------
  // The words closest to a recognised word given as cells of alternatives
  // (the first alternative of a cell is the recogniser's best). A dictionary
  // character costs 0 as a cell's first alternative, (first confidence - its
  // confidence) as a lesser one and 1.0 when the cell does not offer it; a
  // dictionary character without a cell costs insertion_base_penalty, or
  // insertion_streak_penalty right after another insertion; a cell without a
  // dictionary character costs deletion_base_penalty, or
  // deletion_streak_penalty after another deletion. Words are candidates
  // when their node's value is at least min_change_dict_weight and their
  // penalty at most max_penalty; at most max_candidates_count are returned,
  // by ascending penalty (equal penalties by node index, which for built
  // dictionaries is the words' byte order). The search takes at most
  // max_states_count + 1 states, best first.
  //
  // Returns -7 while unloaded (outputs untouched); otherwise the outputs are
  // emptied first, then 0 with no candidates when max_candidates_count is 0
  // or there are no cells; -1 for a negative or NaN max_penalty, or a cell
  // with a negative count or with a positive count and no alternatives. A
  // candidate whose penalty is NaN is never returned. An invalid UTF-8 lead
  // byte in a label throws std::invalid_argument "Invalid UTF-8 encoding".
  int FindLevenshteinCandidates(std::vector<std::string>& found_candidates, std::vector<float>& found_penalties,
                                const std::vector<MinOcrCell>& min_ocr_cells, std::size_t max_candidates_count,
                                MaxPenalty max_penalty, MinChangeDictWeight min_change_dict_weight,
                                MaxStatesCount max_states_count, float insertion_base_penalty,
                                float insertion_streak_penalty, float deletion_base_penalty,
                                float deletion_streak_penalty) const;
  // The same search, collecting for every k = 1 .. cells the candidates for
  // the first k cells: list k - 1 of each output.
  int FindLevenshteinCandidatesForPrefixes(std::vector<std::vector<std::string>>& found_candidates,
                                           std::vector<std::vector<float>>& found_penalties,
                                           const std::vector<MinOcrCell>& min_ocr_cells,
                                           std::size_t max_candidates_count, MaxPenalty max_penalty,
                                           MinChangeDictWeight min_change_dict_weight,
                                           MaxStatesCount max_states_count, float insertion_base_penalty,
                                           float insertion_streak_penalty, float deletion_base_penalty,
                                           float deletion_streak_penalty) const;

  // ---- what was loaded -------------------------------------------------------
  bool IsLoaded() const { return is_loaded_; }
  std::int32_t GetFormat() const { return format_; }
  // The dictionary text (empty while unloaded).
  const std::string& GetText() const { return text_; }
  const std::vector<TrieNode>& GetNodes() const { return nodes_; }

 private:
  struct SearchOutputs;

  // A label's first codepoint, its child and its position.
  struct ChildEntry {
    std::int32_t first;
    std::int32_t child;
    std::int32_t label;
  };

  int ParseText();
  // Fills the label-byte table from the format and the markers.
  void SetReservedBytes();
  // Indexes the children of the nodes that have many (see below).
  void IndexWideNodes();
  // Whether the byte may stand in a label of the current format.
  bool IsLabelChar(unsigned char byte) const { return label_char_[byte]; }
  // Whether the byte ends a label in the current format.
  bool IsTerminator(unsigned char byte) const { return !IsLabelChar(byte); }
  bool HoldsReservedByte(const std::string& word) const;
  // The text's byte at pos, 0 past the end.
  unsigned char TextByte(std::size_t pos) const;
  // The child of node whose label begins with codepoint c, by a lower-bound
  // search over the sibling list; *label receives the label's position. -1
  // when there is none.
  std::int32_t FindChild(std::int32_t node, std::int32_t c, std::int32_t* label) const;
  // Where a query ends: the child whose label holds its last byte and the
  // text position just after that byte; both -1 when the query leaves the
  // trie.
  struct WalkEnd {
    std::int32_t node;
    std::int32_t position;
  };
  WalkEnd WalkQuery(const std::string& query, std::size_t start, std::int32_t node) const;
  // The text position just after the match of the query's last byte, or -1.
  std::int32_t FindPrefixEnd(const std::string& query, std::size_t start, std::int32_t node) const;
  // The node at which the query ends exactly at the end of a label, or -1.
  std::int32_t FindWordNode(const std::string& query, std::size_t start, std::int32_t node) const;
  // The label's bytes up to its terminator.
  std::size_t LabelLength(std::int32_t label) const;
  int Search(SearchOutputs& outputs, const std::vector<MinOcrCell>& cells, std::size_t max_candidates_count,
             float max_penalty, std::int32_t min_change_dict_weight, std::int32_t max_states_count,
             float insertion_base_penalty, float insertion_streak_penalty, float deletion_base_penalty,
             float deletion_streak_penalty) const;

  bool is_loaded_ = false;
  std::int32_t format_ = kFormatG;
  std::vector<TrieNode> nodes_;
  std::string text_;
  // Open, close and word marker.
  char special_chars_[3] = {'~', '#', '^'};
  bool label_char_[256] = {};

  // Sibling lists are linked through node records that lie far apart in the
  // table, so a node with many children is costly to search. Nodes with at
  // least kWideNode children (a few per cent of a word list's nodes) also
  // keep their children in one array, searched by the same lower-bound steps
  // as the list: a bit per node marks them, a rank per 64 nodes numbers them.
  static constexpr std::int32_t kWideNode = 8;
  std::vector<std::uint64_t> wide_bits_;
  std::vector<std::uint32_t> wide_rank_;
  std::vector<std::uint32_t> wide_offsets_;  // per wide node, and one past the last
  std::vector<ChildEntry> wide_children_;
};

}  // namespace dedirevev
