// Two per-run costs of the document postprocessors, in calls per second.
//
// "LazyGet1" and "LazyGet16": a lazily held postprocessor's Get once it
// exists, on 1 and 16 threads at once, beside std::call_once guarding a
// stored shared pointer that is handed out the same way (by value).
//
// "Replacements": the Egyptian checker's replacement table (10 entries of one
// and two characters, each replaced by a text of its length) applied to 1024
// numbers of 14 characters, beside PCRE2's global pcre2_substitute of each
// key in turn on the 16-bit library, patterns compiled and buffers taken
// beforehand.

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/lazy_object.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/utf_conversions.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "testing/temp_dir.h"

namespace {

using qz::ocr::Postprocessor;

// A bundle with one postprocessor file and a holder that has built it.
struct HeldPostprocessor {
  HeldPostprocessor() {
    qz::id::RegisterEngineComponents();
    dir.Write("normalizer.json", R"({"mclass": "Postprocessor", "type": "normalizer", "settings": {}})");
    const qz::arch::FilePath root(std::make_shared<qz::arch::RootedFileLoader>(dir.path().string()), "", storage,
                                  false, true);
    holder.SetPath(root / "normalizer.json");
  }
  qz_testing::TempDir dir;
  std::shared_ptr<qz::arch::ComponentStorage> storage = std::make_shared<qz::arch::ComponentStorage>();
  qz::arch::LazyComponent<Postprocessor> holder;
};

HeldPostprocessor& Held() {
  static HeldPostprocessor held;
  return held;
}

struct OnceHeld {
  std::shared_ptr<Postprocessor> Get() {
    std::call_once(once, [this] { value = Held().holder.Get(); });
    return value;
  }
  std::once_flag once;
  std::shared_ptr<Postprocessor> value;
};

OnceHeld& Once() {
  static OnceHeld once;
  return once;
}

void LazyGet_qz(benchmark::State& state) {
  qz::arch::LazyComponent<Postprocessor>& holder = Held().holder;
  for (auto _ : state) benchmark::DoNotOptimize(holder.Get());
  state.SetItemsProcessed(state.iterations());
}

void LazyGet_call_once(benchmark::State& state) {
  OnceHeld& once = Once();
  for (auto _ : state) benchmark::DoNotOptimize(once.Get());
  state.SetItemsProcessed(state.iterations());
}

using Text = tolvex_internal::Utf16Text;

const std::vector<std::pair<std::string, std::string>> kTable = {
    {"O", "0"}, {"I", "1"}, {"l", "1"}, {"S", "5"}, {"B", "8"},
    {"Z", "2"}, {"0O", "00"}, {"1l", "11"}, {"-", "/"}, {"..", ":."},
};

std::vector<Text> Numbers() {
  std::mt19937 random(9);
  const std::string letters = "0123456789012345678901234567890123456789OISBlZ-.";
  std::vector<Text> numbers(1024);
  for (Text& number : numbers) {
    std::string text;
    for (int i = 0; i < 14; ++i) text += letters[random() % letters.size()];
    number = qz::common::Utf8ToUtf16(text);
  }
  return numbers;
}

std::unique_ptr<tolvex_internal::EgyIdNumberCheckerPostprocessor> Checker() {
  std::string replace;
  for (const auto& [key, value] : kTable) replace += (replace.empty() ? "\"" : ", \"") + key + "\": \"" + value + "\"";
  const qz::yajl::Document document(
      R"({"number_field_name": "n", "check_name": "c", "replace": {)" + replace + "}}", "bench");
  return std::make_unique<tolvex_internal::EgyIdNumberCheckerPostprocessor>(qz::yajl::Node(document),
                                                                            qz::arch::FilePath());
}

void Replacements_qz(benchmark::State& state) {
  const auto checker = Checker();
  const std::vector<Text> numbers = Numbers();
  for (auto _ : state) {
    for (const Text& number : numbers) benchmark::DoNotOptimize(checker->ApplyReplacements(number));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

void Replacements_pcre2(benchmark::State& state) {
  // Longest keys first, as the checker takes them.
  std::vector<std::pair<std::string, std::string>> table = kTable;
  std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::vector<pcre2_code*> patterns;
  std::vector<Text> values;
  for (const auto& [key, value] : table) {
    const Text pattern = qz::common::Utf8ToUtf16(key);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_LITERAL,
                                     &error, &offset, nullptr);
    if (code == nullptr) throw std::runtime_error("pcre2_compile failed");
    patterns.push_back(code);
    values.push_back(qz::common::Utf8ToUtf16(value));
  }
  pcre2_match_data* match = pcre2_match_data_create(4, nullptr);
  const std::vector<Text> numbers = Numbers();
  std::vector<PCRE2_UCHAR> buffers[2] = {std::vector<PCRE2_UCHAR>(256), std::vector<PCRE2_UCHAR>(256)};
  for (auto _ : state) {
    for (const Text& number : numbers) {
      std::copy(number.begin(), number.end(), buffers[0].begin());
      PCRE2_SIZE length = number.size();
      int current = 0;
      for (std::size_t k = 0; k < patterns.size(); ++k) {
        PCRE2_SIZE out_length = buffers[1 - current].size();
        const int done = pcre2_substitute(patterns[k], buffers[current].data(), length, 0,
                                          PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL, match, nullptr,
                                          reinterpret_cast<PCRE2_SPTR>(values[k].data()), values[k].size(),
                                          buffers[1 - current].data(), &out_length);
        if (done < 0) throw std::runtime_error("pcre2_substitute failed");
        length = out_length;
        current = 1 - current;
      }
      benchmark::DoNotOptimize(buffers[current].data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
  pcre2_match_data_free(match);
  for (pcre2_code* code : patterns) pcre2_code_free(code);
}

}  // namespace

BENCHMARK(LazyGet_qz)->Name("LazyGet1/qz");
BENCHMARK(LazyGet_call_once)->Name("LazyGet1/call_once");
BENCHMARK(LazyGet_qz)->Name("LazyGet16/qz")->Threads(16)->UseRealTime();
BENCHMARK(LazyGet_call_once)->Name("LazyGet16/call_once")->Threads(16)->UseRealTime();
BENCHMARK(Replacements_qz)->Name("Replacements/qz");
BENCHMARK(Replacements_pcre2)->Name("Replacements/pcre2");
