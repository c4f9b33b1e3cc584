#pragma once
// What the OCR benchmarks share: random capital-letter texts, noisy copies of
// them, and edlib's global edit distance with path on such a pair, the timing
// reference of the weighted edit distances.

#include <benchmark/benchmark.h>
#include <edlib.h>

#include <random>
#include <string>

namespace qz::ocr::bench {

inline std::string RandomText(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::string text(length, 'A');
  for (char& c : text) c = static_cast<char>('A' + letter(random));
  return text;
}

// The text with a few substitutions, one insertion and one deletion.
inline std::string NoisyCopy(const std::string& text, std::mt19937& random) {
  std::string copy = text;
  std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
  copy[at(random)] = 'Z';
  copy.insert(at(random), 1, 'Q');
  copy.erase(at(random), 1);
  return copy;
}

struct TextPair {
  std::string a;
  std::string b;
};

// The same pair for every benchmark of one length.
inline TextPair MakeTextPair(std::size_t length) {
  std::mt19937 random(3);
  const std::string a = RandomText(random, length);
  return {a, NoisyCopy(a, random)};
}

inline void EdlibGlobalDistance(benchmark::State& state, int length) {
  const TextPair pair = MakeTextPair(static_cast<std::size_t>(length));
  const EdlibAlignConfig config = edlibNewAlignConfig(-1, EDLIB_MODE_NW, EDLIB_TASK_PATH, nullptr, 0);
  for (auto _ : state) {
    EdlibAlignResult result = edlibAlign(pair.a.data(), static_cast<int>(pair.a.size()), pair.b.data(),
                                         static_cast<int>(pair.b.size()), config);
    benchmark::DoNotOptimize(result.editDistance);
    edlibFreeAlignResult(result);
  }
}

}  // namespace qz::ocr::bench
