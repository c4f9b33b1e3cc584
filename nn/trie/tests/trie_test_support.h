#pragma once
// Helpers of the trie tests: OCR cells whose records point into storage the
// helper owns, and test-case names from descriptions.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nn/perceptron/recognizer_records.h"

namespace trie_testing {

class Cells {
 public:
  // One cell per alternatives list.
  explicit Cells(std::vector<std::vector<MinOcrAlternative>> alternatives) : storage_(std::move(alternatives)) {
    for (auto& list : storage_) cells_.push_back(MinOcrCell{list.data(), static_cast<std::int32_t>(list.size())});
  }
  // One cell per codepoint of an ASCII or UTF-32 text, its single
  // alternative of confidence 1.
  static Cells Exact(const std::u32string& text) {
    std::vector<std::vector<MinOcrAlternative>> lists;
    for (const char32_t c : text) lists.push_back({MinOcrAlternative{static_cast<std::int32_t>(c), 1.0f}});
    return Cells(std::move(lists));
  }
  Cells(const Cells& other) : Cells(other.storage_) {}

  const std::vector<MinOcrCell>& get() const { return cells_; }

 private:
  std::vector<std::vector<MinOcrAlternative>> storage_;
  std::vector<MinOcrCell> cells_;
};

// A description as a test name: letters and digits kept, runs of anything
// else one underscore.
inline std::string TestName(const std::string& what) {
  std::string name;
  for (const char c : what) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace trie_testing
