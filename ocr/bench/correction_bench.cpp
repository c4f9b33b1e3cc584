// Text correction, single-threaded:
//   LevDict/wordsK/qz          "levdict" on one uncertain field (8-12 cells,
//                              1-3 variants) against K thousand words of
//                              Debian's wamerican list (trie search, then
//                              alignment)
//   LevDict/wordsK/bruteforce  the same choice by scanning every word with
//                              the same weighted edit distance
//                              (AlignToCandidate's cost model, one row of
//                              floats per word), the way a plain
//                              python3-levenshtein scan would
//   LevDictSubstring/cellsC    "levdict_substring" on one value of C cells
//                              (words of the 10k list with uncertain cells)
//                              against that list; reports work_bytes, the
//                              n x n tables of one value (n = C + 2)
//   Trigram/N/L/qz             "trigram" on one field of L cells over a model
//                              of N characters (30 per cent of trigrams set)
//   Trigram/N/L/eigen          the same forward/backward pass written with
//                              Eigen's Tensor module (same sliding window)
// The trigram cases report work_bytes: the working memory of one field,
// which does not grow with L.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <random>
#include <unsupported/Eigen/CXX11/Tensor>

#include "arch/file_loader.h"
#include "common/json_document.h"
#include "ocr/levenshtein_alignment.h"
#include "ocr/postprocessors/levdict_postprocessor.h"
#include "ocr/postprocessors/levdict_substring_postprocessor.h"
#include "ocr/postprocessors/trigram_postprocessor.h"

namespace {

using namespace qz::ocr;

const std::vector<std::string>& AllWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::ifstream in("/usr/share/dict/american-english");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.find_first_of("~#^") != std::string::npos) continue;
      out.push_back(line);
    }
    return out;
  }();
  return words;
}

std::vector<std::string> Words(std::size_t count) {
  const auto& all = AllWords();
  std::vector<std::string> out;
  const std::size_t step = std::max<std::size_t>(1, all.size() / count);
  for (std::size_t i = 0; i < all.size() && out.size() < count; i += step) out.push_back(all[i]);
  return out;
}

// Uncertain readings of random long words of the list.
std::vector<OcrString> Fields(const std::vector<std::string>& words) {
  std::mt19937 rng(62);
  std::vector<OcrString> fields;
  while (fields.size() < 64) {
    const std::string& word = words[rng() % words.size()];
    if (word.size() < 8 || word.size() > 12) continue;
    OcrString field;
    for (const char ch : word) {
      OcrCell cell;
      const int variants = 1 + static_cast<int>(rng() % 3);
      float confidence = 0.9f;
      cell.variants.push_back({static_cast<std::uint16_t>(rng() % 4 == 0 ? 'a' + rng() % 26 : ch), confidence, 0.0f});
      for (int v = 1; v < variants; ++v) {
        confidence *= 0.5f;
        cell.variants.push_back({static_cast<std::uint16_t>('a' + rng() % 26), confidence, 0.0f});
      }
      field.cells.push_back(cell);
    }
    fields.push_back(field);
  }
  return fields;
}

std::unique_ptr<LevDictPostprocessor> LevDict(const std::vector<std::string>& words) {
  std::string data;
  for (const std::string& word : words) {
    data += (data.empty() ? "\"" : ", \"");
    for (const char ch : word) data += (ch == '"' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
    data += "\"";
  }
  const qz::yajl::Document document(
      "{\"dictionary\": {\"type\": \"inline\", \"data\": [" + data +
          "]}, \"max_input_confidence\": 2, \"max_input_dict_weight\": 0, \"min_change_dict_weight\": 0,"
          " \"max_levenshtein_penalty\": 3, \"insertion_base_penalty\": 0.9, \"insertion_streak_penalty\": 0.9,"
          " \"deletion_base_penalty\": 0.8, \"deletion_streak_penalty\": 0.8, \"substitution_weight\": 1,"
          " \"max_states_count\": 100000}",
      "settings");
  return std::make_unique<LevDictPostprocessor>(qz::yajl::Node(document), qz::arch::FilePath());
}

void LevDictQz(benchmark::State& state, std::size_t count) {
  const auto words = Words(count);
  const auto levdict = LevDict(words);
  const auto fields = Fields(words);
  std::size_t i = 0;
  for (auto _ : state) {
    OcrFieldCollection collection{{"f", OcrField(fields[i++ % fields.size()], ConfidenceInfo())}};
    levdict->Postprocess(collection, {});
    benchmark::DoNotOptimize(collection);
  }
}

// The brute-force scan: the cost model's table for every word, kept to one
// row (base and streak penalties are equal here), the lowest penalty wins.
float WeightedDistance(const OcrString& cells, const std::u32string& word, std::vector<float>& row) {
  const std::size_t m = word.size();
  row.resize(m + 1);
  row[0] = 0.0f;
  for (std::size_t j = 1; j <= m; ++j) row[j] = 0.9f * static_cast<float>(j);
  for (const OcrCell& cell : cells.cells) {
    float diagonal = row[0];
    row[0] += 0.8f;
    for (std::size_t j = 1; j <= m; ++j) {
      float substitution = 1.0f;
      for (const OcrVariant& variant : cell.variants) {
        if (variant.value == word[j - 1]) {
          substitution = cell.variants[0].confidence - variant.confidence;
          break;
        }
      }
      const float s = diagonal + substitution;
      const float insertion = row[j - 1] + 0.9f;
      const float deletion = row[j] + 0.8f;
      diagonal = row[j];
      row[j] = std::min(insertion, deletion) >= s ? s : std::min(insertion, deletion);
    }
  }
  return row[m];
}

void LevDictBruteForce(benchmark::State& state, std::size_t count) {
  const auto words = Words(count);
  std::vector<std::u32string> decoded;
  for (const std::string& word : words) decoded.emplace_back(word.begin(), word.end());
  const auto fields = Fields(words);
  std::vector<float> row;
  std::size_t i = 0;
  for (auto _ : state) {
    const OcrString sorted = OcrString::SortedByConfidence(fields[i++ % fields.size()]);
    float best = 1e30f;
    std::size_t best_index = 0;
    for (std::size_t w = 0; w < decoded.size(); ++w) {
      const float penalty = WeightedDistance(sorted, decoded[w], row);
      if (penalty < best) {
        best = penalty;
        best_index = w;
      }
    }
    benchmark::DoNotOptimize(AlignToCandidate(sorted, decoded[best_index], 1.0f, 0.9f, 0.9f, 0.8f, 0.8f));
  }
}

void LevDictSubstring(benchmark::State& state, std::size_t cells) {
  const auto words = Words(10000);
  std::string data;
  for (const std::string& word : words) {
    if (word.find_first_of("\"\\") != std::string::npos) continue;
    data += (data.empty() ? "\"" : ", \"") + word + "\"";
  }
  const qz::yajl::Document document(
      "{\"dictionary\": {\"type\": \"inline\", \"data\": [" + data +
          "]}, \"levdict_search\": {\"max_relative_levenshtein_penalty\": 0.3, \"min_change_dict_weight\": 0,"
          " \"max_states_count\": 2000, \"insertion_base_penalty\": 0.9, \"insertion_streak_penalty\": 0.9,"
          " \"deletion_base_penalty\": 0.8, \"deletion_streak_penalty\": 0.8, \"substitution_weight\": 1},"
          " \"substring_penalty_threshold\": 0.2, \"substring_confidence_threshold\": 0.5,"
          " \"separators_alphabet\": \" \", \"separator_replacement\": \" \","
          " \"separator_replacement_confidence\": 1, \"max_value_length\": 100000}",
      "settings");
  const LevDictSubStringPostprocessor substring{qz::yajl::Node(document), qz::arch::FilePath()};
  std::mt19937 rng(5);
  OcrString value;
  while (value.cells.size() < cells) {
    const std::string& word = words[rng() % words.size()];
    for (const char ch : word) {
      OcrCell cell;
      cell.variants.push_back({static_cast<std::uint16_t>(ch), 0.6f, 0.0f});
      if (rng() % 3 == 0) cell.variants.push_back({static_cast<std::uint16_t>('a' + rng() % 26), 0.4f, 0.0f});
      value.cells.push_back(cell);
    }
    value.cells.push_back({{{' ', 1.0f, 0.0f}}, {}, {}, 1.0f});
  }
  value.cells.resize(cells);
  const auto custom = std::make_shared<dedirevev::TrieDictionary>();
  for (auto _ : state) benchmark::DoNotOptimize(substring.CorrectSubstrings(value, custom));
  const double n = static_cast<double>(cells + 2);
  state.counters["work_bytes"] = n * n * static_cast<double>(sizeof(float) + sizeof(std::string));
}

// A model file: the message written by hand in its wire form.
void Varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::string ModelFile(std::size_t n) {
  const std::string path = "/tmp/qz_trigram_bench_" + std::to_string(n) + ".pb";
  std::mt19937 rng(static_cast<unsigned>(n));
  std::string keys;
  std::string values;
  for (std::size_t m = 0; m < n * n * n; ++m) {
    if (rng() % 10 >= 3) continue;
    Varint(keys, m);
    const double value = 0.01 + (rng() % 1000) / 500.0;
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    values.append(bytes, 8);
  }
  // '!' upwards, then two-byte characters from U+0100 on: ascending codes.
  std::string utf8;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t code = i < 94 ? '!' + i : 0x100 + i;
    if (code < 0x80) {
      utf8.push_back(static_cast<char>(code));
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  std::string file;
  file.push_back(0x0A);
  Varint(file, keys.size());
  file += keys;
  file.push_back(0x12);
  Varint(file, values.size());
  file += values;
  file.push_back(0x1A);
  Varint(file, utf8.size());
  file += utf8;
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

std::unique_ptr<TrigramPostprocessor> Trigram(std::size_t n) {
  const std::string path = ModelFile(n);
  const qz::yajl::Document document(R"({"dictionary_path": ")" + path + R"(", "postptocessing_weight": 0.5})",
                                    "settings");
  return std::make_unique<TrigramPostprocessor>(qz::yajl::Node(document),
                                                qz::arch::FilePath(new qz::arch::FileLoader(), "", {}, false, false));
}

OcrString TrigramField(const std::vector<std::uint16_t>& alphabet, std::size_t length) {
  std::mt19937 rng(7);
  OcrString field;
  for (std::size_t t = 0; t < length; ++t) {
    OcrCell cell;
    for (int v = 0; v < 3; ++v) {
      cell.variants.push_back({alphabet[rng() % alphabet.size()], 0.2f + 0.2f * static_cast<float>(3 - v), 0.0f});
    }
    field.cells.push_back(cell);
  }
  return field;
}

void TrigramQz(benchmark::State& state, std::size_t n, std::size_t length) {
  const auto trigram = Trigram(n);
  const OcrString field = TrigramField(trigram->GetAlphabet(), length);
  for (auto _ : state) benchmark::DoNotOptimize(trigram->ApplyModel(field));
  state.counters["work_bytes"] = static_cast<double>((2 * n * n * n + 3 * n * n + length * n) * sizeof(float));
  state.counters["fields_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using Tensor3 = Eigen::Tensor<float, 3, Eigen::RowMajor>;
using Tensor2 = Eigen::Tensor<float, 2, Eigen::RowMajor>;
using Tensor1 = Eigen::Tensor<float, 1, Eigen::RowMajor>;

// The same pass as TrigramPostprocessor::ApplyModel's cliques, from the
// aligned distributions p (L x N), returning the per-cell marginals.
std::vector<Tensor1> EigenPass(const std::vector<Tensor1>& p, const Tensor3& table) {
  const Eigen::Index n = table.dimension(0);
  const std::size_t length = p.size();
  const std::size_t cliques = length - 2;
  const auto phi = [&](std::size_t t) -> Tensor3 {
    const Eigen::array<Eigen::Index, 3> a_shape{n, 1, 1}, b_shape{1, n, 1}, c_shape{1, 1, n};
    const Eigen::array<Eigen::Index, 3> a_cast{1, n, n}, b_cast{n, 1, n}, c_cast{n, n, 1};
    return p[t + 1].reshape(b_shape).broadcast(b_cast) * p[t].reshape(a_shape).broadcast(a_cast) *
           p[t + 2].reshape(c_shape).broadcast(c_cast) * table;
  };
  const Eigen::array<Eigen::Index, 1> first{0}, last{2};
  const Eigen::array<Eigen::Index, 2> tail{1, 2};
  std::vector<Tensor1> scores(length);
  Tensor3 current = phi(0);
  Tensor2 forward = current.sum(first);
  for (std::size_t t = 0; t < cliques; ++t) {
    Tensor3 next;
    Tensor2 next_forward;
    if (t + 1 < cliques) {
      next = phi(t + 1);
      next_forward = next.sum(first);
      next = next * forward.reshape(Eigen::array<Eigen::Index, 3>{n, n, 1})
                        .broadcast(Eigen::array<Eigen::Index, 3>{1, 1, n});
      const Tensor2 backward = next.sum(last);
      const Tensor2 guarded = (forward < 1e-30f).select(forward.constant(1.0f), forward);
      current = current / guarded.reshape(Eigen::array<Eigen::Index, 3>{1, n, n})
                              .broadcast(Eigen::array<Eigen::Index, 3>{n, 1, 1}) *
                backward.reshape(Eigen::array<Eigen::Index, 3>{1, n, n})
                    .broadcast(Eigen::array<Eigen::Index, 3>{n, 1, 1});
    }
    scores[t] = current.sum(tail);
    if (t + 1 == cliques) {
      scores[t + 1] = current.sum(Eigen::array<Eigen::Index, 2>{0, 2});
      scores[t + 2] = current.sum(Eigen::array<Eigen::Index, 2>{0, 1});
    }
    current = std::move(next);
    forward = std::move(next_forward);
  }
  return scores;
}

void TrigramEigen(benchmark::State& state, std::size_t n, std::size_t length) {
  std::mt19937 rng(static_cast<unsigned>(n));
  Tensor3 table(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  table.setZero();
  for (Eigen::Index i = 0; i < table.size(); ++i) {
    if (rng() % 10 < 3) table.data()[i] = 0.01f + static_cast<float>(rng() % 1000) / 500.0f;
  }
  std::vector<Tensor1> p(length, Tensor1(static_cast<Eigen::Index>(n)));
  for (Tensor1& cell : p) {
    cell.setZero();
    for (int v = 0; v < 3; ++v) cell(static_cast<Eigen::Index>(rng() % n)) += 0.2f + 0.2f * static_cast<float>(3 - v);
  }
  for (auto _ : state) benchmark::DoNotOptimize(EigenPass(p, table));
}

const int kRegistered = [] {
  for (const std::size_t count : {10000, 100000}) {
    const std::string name = "LevDict/words" + std::to_string(count / 1000) + "k";
    benchmark::RegisterBenchmark((name + "/qz").c_str(), LevDictQz, count)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/bruteforce").c_str(), LevDictBruteForce, count)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const std::size_t cells : {10, 40, 160, 640}) {
    benchmark::RegisterBenchmark(("LevDictSubstring/cells" + std::to_string(cells)).c_str(), LevDictSubstring, cells)
        ->Unit(benchmark::kMillisecond);
  }
  for (const std::size_t n : {40, 80, 120}) {
    for (const std::size_t length : {10, 30, 100, 300}) {
      const std::string name = "Trigram/N" + std::to_string(n) + "/L" + std::to_string(length);
      benchmark::RegisterBenchmark((name + "/qz").c_str(), TrigramQz, n, length)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((name + "/eigen").c_str(), TrigramEigen, n, length)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace
