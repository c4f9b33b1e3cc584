// The weighted Levenshtein search over OCR cells: best first over the trie,
// one cost column per label character, shared by every word below it.
//
// Open states wait in a binary min-heap on their column's smallest entry
// (kept with std::push_heap / std::pop_heap, so that states of equal
// priority come out in the order those algorithms give). The heap holds
// small handles; a state's column lives in a pool of column slots that is
// reused once the state has been expanded, and a taken state's path is the
// chain of its ancestors' taken records.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nn/trie/trie_dictionary.h"
#include "nn/trie/utf8_decode.h"

namespace dedirevev {

struct TrieDictionary::SearchOutputs {
  // Whole words: one list; prefixes: one list per prefix length.
  bool prefixes = false;
  std::vector<std::string>* words = nullptr;
  std::vector<float>* penalties = nullptr;
  std::vector<std::vector<std::string>>* prefix_words = nullptr;
  std::vector<std::vector<float>>* prefix_penalties = nullptr;

  void Clear() const {
    if (prefixes) {
      prefix_words->clear();
      prefix_penalties->clear();
    } else {
      words->clear();
      penalties->clear();
    }
  }
};

namespace {

constexpr int kBadArgs = -1;
constexpr int kBadState = -7;

// The operation that produced an entry of a cost column.
enum Operation : std::int8_t { kNone = -1, kSubstitution = 0, kInsertion = 1, kDeletion = 2 };

struct Costs {
  float insertion_base;
  float insertion_streak;
  float deletion_base;
  float deletion_streak;
};

// A cell's alternatives by code (stable), with the confidence of the
// recogniser's first alternative, against which the others are priced.
struct SortedCell {
  std::vector<MinOcrAlternative> alternatives;
  float first_confidence = 0.0f;
};

float SubstitutionCost(const SortedCell& cell, std::int32_t c) {
  const auto found = std::lower_bound(cell.alternatives.begin(), cell.alternatives.end(), c,
                                      [](const MinOcrAlternative& a, std::int32_t code) {
                                        return a.code < code || (a.code == code && a.confidence < 0.0f);
                                      });
  if (found == cell.alternatives.end() || found->code != c) return 1.0f;
  return cell.first_confidence - found->confidence;
}

// The column of depth `depth` for dictionary character c from the parent
// column (p, q) into (r, s); n + 1 entries each.
void NextColumn(const float* p, const std::int8_t* q, float* r, std::int8_t* s, std::size_t n, std::int32_t depth,
                std::int32_t c, const std::vector<SortedCell>& cells, const Costs& costs) {
  r[0] = static_cast<float>(depth) * costs.insertion_streak + (costs.insertion_base - costs.insertion_streak);
  s[0] = kInsertion;
  for (std::size_t i = 0; i < n; ++i) {
    const float deletion = r[i] + (s[i] == kDeletion ? costs.deletion_streak : costs.deletion_base);
    const float insertion = p[i + 1] + (q[i + 1] == kInsertion ? costs.insertion_streak : costs.insertion_base);
    const float substitution = p[i] + SubstitutionCost(cells[i], c);
    if (substitution <= std::min(deletion, insertion)) {
      r[i + 1] = substitution;
      s[i + 1] = kSubstitution;
    } else if (std::min(deletion, substitution) >= insertion) {
      r[i + 1] = insertion;
      s[i + 1] = kInsertion;
    } else {
      r[i + 1] = deletion;
      s[i + 1] = kDeletion;
    }
  }
}

// An open state: the handle in the queue and what it refers to.
struct QueueEntry {
  float priority;
  std::int32_t state;
};

struct OpenState {
  std::int32_t node;
  std::int32_t depth;
  std::int32_t parent_taken;  // the taken record of the state that pushed it (-1: the root)
  std::size_t slot;           // its column in the pool
};

struct TakenRecord {
  std::int32_t node;
  std::int32_t parent;  // taken record, -1 for the root
};

struct Candidate {
  float penalty;
  std::int32_t node;
  std::int32_t taken;
};

bool CandidateLess(const Candidate& a, const Candidate& b) {
  return a.penalty < b.penalty || (a.penalty == b.penalty && a.node < b.node);
}

// Offers a candidate to a result heap of at most `limit` candidates.
void Offer(std::vector<Candidate>& heap, std::size_t limit, const Candidate& candidate, float max_penalty) {
  if (std::isnan(candidate.penalty) || candidate.penalty > max_penalty) return;
  if (heap.size() < limit) {
    heap.push_back(candidate);
    std::push_heap(heap.begin(), heap.end(), CandidateLess);
    return;
  }
  if (heap.front().penalty > candidate.penalty) {
    std::pop_heap(heap.begin(), heap.end(), CandidateLess);
    heap.back() = candidate;
    std::push_heap(heap.begin(), heap.end(), CandidateLess);
  }
}

// Cost columns of n + 1 entries, in slots that expanded states give back.
class ColumnPool {
 public:
  explicit ColumnPool(std::size_t width) : width_(width) {}
  std::size_t Take() {
    if (!free_.empty()) {
      const std::size_t slot = free_.back();
      free_.pop_back();
      return slot;
    }
    costs_.resize(costs_.size() + width_);
    operations_.resize(operations_.size() + width_);
    return slots_++;
  }
  void Give(std::size_t slot) { free_.push_back(slot); }
  float* CostsOf(std::size_t slot) { return costs_.data() + slot * width_; }
  std::int8_t* OperationsOf(std::size_t slot) { return operations_.data() + slot * width_; }

 private:
  std::size_t width_;
  std::size_t slots_ = 0;
  std::vector<float> costs_;
  std::vector<std::int8_t> operations_;
  std::vector<std::size_t> free_;
};

}  // namespace

int TrieDictionary::FindLevenshteinCandidates(std::vector<std::string>& found_candidates,
                                              std::vector<float>& found_penalties,
                                              const std::vector<MinOcrCell>& min_ocr_cells,
                                              std::size_t max_candidates_count, MaxPenalty max_penalty,
                                              MinChangeDictWeight min_change_dict_weight,
                                              MaxStatesCount max_states_count, float insertion_base_penalty,
                                              float insertion_streak_penalty, float deletion_base_penalty,
                                              float deletion_streak_penalty) const {
  SearchOutputs outputs;
  outputs.words = &found_candidates;
  outputs.penalties = &found_penalties;
  return Search(outputs, min_ocr_cells, max_candidates_count, max_penalty.value, min_change_dict_weight.value,
                max_states_count.value, insertion_base_penalty, insertion_streak_penalty, deletion_base_penalty,
                deletion_streak_penalty);
}

int TrieDictionary::FindLevenshteinCandidatesForPrefixes(
    std::vector<std::vector<std::string>>& found_candidates, std::vector<std::vector<float>>& found_penalties,
    const std::vector<MinOcrCell>& min_ocr_cells, std::size_t max_candidates_count, MaxPenalty max_penalty,
    MinChangeDictWeight min_change_dict_weight, MaxStatesCount max_states_count, float insertion_base_penalty,
    float insertion_streak_penalty, float deletion_base_penalty, float deletion_streak_penalty) const {
  SearchOutputs outputs;
  outputs.prefixes = true;
  outputs.prefix_words = &found_candidates;
  outputs.prefix_penalties = &found_penalties;
  return Search(outputs, min_ocr_cells, max_candidates_count, max_penalty.value, min_change_dict_weight.value,
                max_states_count.value, insertion_base_penalty, insertion_streak_penalty, deletion_base_penalty,
                deletion_streak_penalty);
}

int TrieDictionary::Search(SearchOutputs& outputs, const std::vector<MinOcrCell>& min_ocr_cells,
                           std::size_t max_candidates_count, float max_penalty, std::int32_t min_change_dict_weight,
                           std::int32_t max_states_count, float insertion_base_penalty,
                           float insertion_streak_penalty, float deletion_base_penalty,
                           float deletion_streak_penalty) const {
  if (!is_loaded_) return kBadState;
  outputs.Clear();
  if (max_candidates_count == 0 || min_ocr_cells.empty()) return 0;
  // NaN is refused with the negative values: it would pass every later test.
  if (!(max_penalty >= 0.0f)) return kBadArgs;

  const std::size_t n = min_ocr_cells.size();
  std::vector<SortedCell> cells(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MinOcrCell& cell = min_ocr_cells[i];
    if (cell.count < 0 || (cell.count > 0 && cell.alternatives == nullptr)) return kBadArgs;
    if (cell.count == 0) continue;
    cells[i].alternatives.assign(cell.alternatives, cell.alternatives + cell.count);
    cells[i].first_confidence = cell.alternatives[0].confidence;
    std::stable_sort(cells[i].alternatives.begin(), cells[i].alternatives.end(),
                     [](const MinOcrAlternative& a, const MinOcrAlternative& b) { return a.code < b.code; });
  }
  const Costs costs{insertion_base_penalty, insertion_streak_penalty, deletion_base_penalty,
                    deletion_streak_penalty};

  const std::size_t width = n + 1;
  ColumnPool pool(width);
  // Open states; the entries of taken states are reused.
  std::vector<OpenState> states;
  std::vector<std::int32_t> free_states;
  std::vector<QueueEntry> queue;
  std::vector<TakenRecord> taken_records;
  const auto by_priority = [](const QueueEntry& a, const QueueEntry& b) { return a.priority > b.priority; };

  {
    const std::size_t slot = pool.Take();
    float* column = pool.CostsOf(slot);
    std::int8_t* operations = pool.OperationsOf(slot);
    column[0] = 0.0f;
    operations[0] = kNone;
    for (std::size_t i = 1; i <= n; ++i) {
      column[i] = static_cast<float>(i) * deletion_streak_penalty + (deletion_base_penalty - deletion_streak_penalty);
      operations[i] = kDeletion;
    }
    states.push_back(OpenState{0, 0, -1, slot});
    queue.push_back(QueueEntry{0.0f, 0});
    std::push_heap(queue.begin(), queue.end(), by_priority);
  }

  std::vector<std::vector<Candidate>> heaps(outputs.prefixes ? n : 1);
  std::vector<float> scratch_costs(2 * width);
  std::vector<std::int8_t> scratch_operations(2 * width);
  std::vector<float> parent_costs(width);
  std::vector<std::int8_t> parent_operations(width);

  std::int64_t taken = 0;
  while (!queue.empty() && taken <= max_states_count) {
    std::pop_heap(queue.begin(), queue.end(), by_priority);
    const OpenState state = states[static_cast<std::size_t>(queue.back().state)];
    free_states.push_back(queue.back().state);
    queue.pop_back();
    ++taken;
    const auto record = static_cast<std::int32_t>(taken_records.size());
    taken_records.push_back(TakenRecord{state.node, state.parent_taken});

    // The state's column is copied out and its slot given back before the
    // children take slots of their own (which may move the pool).
    std::copy_n(pool.CostsOf(state.slot), width, parent_costs.begin());
    std::copy_n(pool.OperationsOf(state.slot), width, parent_operations.begin());
    pool.Give(state.slot);
    const float* column = parent_costs.data();

    const TrieNode& node = nodes_[static_cast<std::size_t>(state.node)];
    if (node.value >= min_change_dict_weight) {
      if (outputs.prefixes) {
        for (std::size_t k = 1; k <= n; ++k) {
          Offer(heaps[k - 1], max_candidates_count, Candidate{column[k], state.node, record}, max_penalty);
        }
      } else {
        Offer(heaps[0], max_candidates_count, Candidate{column[n], state.node, record}, max_penalty);
      }
    }

    std::int32_t label = node.first_child_label;
    for (std::int32_t child = node.first_child; child >= 0;) {
      const TrieNode& child_node = nodes_[static_cast<std::size_t>(child)];
      const float* p = parent_costs.data();
      const std::int8_t* q = parent_operations.data();
      float* r = scratch_costs.data();
      std::int8_t* s = scratch_operations.data();
      std::int32_t depth = state.depth;
      std::size_t pos = static_cast<std::size_t>(label);
      while (pos < text_.size() && IsLabelChar(static_cast<unsigned char>(text_[pos]))) {
        const std::int32_t c = DecodeUtf8Next(text_, pos);
        ++depth;
        NextColumn(p, q, r, s, n, depth, c, cells, costs);
        p = r;
        q = s;
        // The next character's column goes to the other half of the scratch.
        r = (r == scratch_costs.data()) ? scratch_costs.data() + width : scratch_costs.data();
        s = (s == scratch_operations.data()) ? scratch_operations.data() + width : scratch_operations.data();
      }
      const float smallest = *std::min_element(p, p + width);
      if (max_penalty >= smallest) {
        const std::size_t slot = pool.Take();
        std::copy(p, p + width, pool.CostsOf(slot));
        std::copy(q, q + width, pool.OperationsOf(slot));
        std::int32_t index = 0;
        if (free_states.empty()) {
          states.push_back(OpenState{child, depth, record, slot});
          index = static_cast<std::int32_t>(states.size() - 1);
        } else {
          index = free_states.back();
          free_states.pop_back();
          states[static_cast<std::size_t>(index)] = OpenState{child, depth, record, slot};
        }
        queue.push_back(QueueEntry{smallest, index});
        std::push_heap(queue.begin(), queue.end(), by_priority);
      }
      label = child_node.next_sibling_label;
      child = child_node.next_sibling;
    }
  }

  // The word of a taken record: the labels along its ancestors' chain.
  std::vector<std::int32_t> chain;
  const auto word_of = [&](std::int32_t record) {
    chain.clear();
    for (std::int32_t r = record; r >= 0; r = taken_records[static_cast<std::size_t>(r)].parent) {
      chain.push_back(taken_records[static_cast<std::size_t>(r)].node);
    }
    std::string word;
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
      const TrieNode& parent = nodes_[static_cast<std::size_t>(chain[i])];
      std::int32_t label = parent.first_child_label;
      for (std::int32_t child = parent.first_child; child >= 0;) {
        if (child == chain[i - 1]) {
          word.append(text_, static_cast<std::size_t>(label), LabelLength(label));
          break;
        }
        label = nodes_[static_cast<std::size_t>(child)].next_sibling_label;
        child = nodes_[static_cast<std::size_t>(child)].next_sibling;
      }
    }
    return word;
  };
  const auto drain = [&](std::vector<Candidate>& heap, std::vector<std::string>& words, std::vector<float>& penalties) {
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), CandidateLess);
      words.push_back(word_of(heap.back().taken));
      penalties.push_back(heap.back().penalty);
      heap.pop_back();
    }
    std::reverse(words.begin(), words.end());
    std::reverse(penalties.begin(), penalties.end());
  };
  if (outputs.prefixes) {
    std::vector<std::vector<std::string>> words(n);
    std::vector<std::vector<float>> penalties(n);
    for (std::size_t k = 0; k < n; ++k) drain(heaps[k], words[k], penalties[k]);
    *outputs.prefix_words = std::move(words);
    *outputs.prefix_penalties = std::move(penalties);
  } else {
    std::vector<std::string> words;
    std::vector<float> penalties;
    drain(heaps[0], words, penalties);
    *outputs.words = std::move(words);
    *outputs.penalties = std::move(penalties);
  }
  return 0;
}

}  // namespace dedirevev
