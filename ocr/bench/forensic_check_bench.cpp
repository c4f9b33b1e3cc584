// The forensic check switch, in calls per second. "Wildcard" matches 1024
// random patterns (5 to 30 characters with 1 to 3 wildcards) against texts of
// 14 to 40 characters, beside glibc's fnmatch(3) with FNM_NOESCAPE, which
// reads the same patterns alike. "ForensicSwitch" asks for 30 check names
// under 60 options of which 40 are switches (catch-alls, codes, "?" and
// "@document" patterns), beside the switch's rule run plainly: gather the
// switches by pattern into a map, then match each with fnmatch
// (ocr/testing/forensic_switch_reference.h).

#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "ocr/forensic_check.h"
#include "ocr/testing/forensic_switch_reference.h"

namespace {

using Options = std::map<std::string, std::string>;

struct Pair {
  std::string text;
  std::string pattern;
};

std::vector<Pair> MakePairs() {
  std::mt19937 random(3);
  const std::string letters = "0123456789abcdef.@";
  const auto letter = [&] { return letters[random() % letters.size()]; };
  std::vector<Pair> pairs(1024);
  for (Pair& pair : pairs) {
    const std::size_t text_length = 14 + random() % 27;
    for (std::size_t i = 0; i < text_length; ++i) pair.text += letter();
    // Patterns cut from the text with wildcards put in, so that about half
    // of them match and the matcher has to work for its answer.
    const std::size_t pattern_length = 5 + random() % 26;
    pair.pattern = pair.text.substr(0, std::min(pattern_length, text_length));
    const int wildcards = 1 + static_cast<int>(random() % 3);
    for (int w = 0; w < wildcards; ++w) {
      const std::size_t at = random() % pair.pattern.size();
      pair.pattern[at] = random() % 2 ? '*' : '?';
    }
    if (random() % 2) pair.pattern.back() = '*';
  }
  return pairs;
}

void Wildcard_qz(benchmark::State& state) {
  const std::vector<Pair> pairs = MakePairs();
  for (auto _ : state) {
    for (const Pair& pair : pairs) benchmark::DoNotOptimize(tolvex_internal::MatchesWildcard(pair.text, pair.pattern));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

void Wildcard_fnmatch(benchmark::State& state) {
  const std::vector<Pair> pairs = MakePairs();
  for (auto _ : state) {
    for (const Pair& pair : pairs) {
      benchmark::DoNotOptimize(fnmatch(pair.pattern.c_str(), pair.text.c_str(), FNM_NOESCAPE) == 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

Options MakeOptions() {
  Options options = {{"enableForensics", "true"}, {"common.enableCheck*", "true"}};
  std::mt19937 random(5);
  for (int i = 0; options.size() < 41; ++i) {
    const std::string code = "10000000" + std::to_string(10000 + random() % 40);
    switch (i % 4) {
      case 0: options["common.enableCheck" + code] = random() % 2 ? "true" : "false"; break;
      case 1: options["enableCheck" + code + "@rus.passport*"] = "true"; break;
      case 2: options["enableCheck" + code.substr(0, 12) + "?@*.id"] = "false"; break;
      default: options["x.enableCheck*@ukr.*"] = "false"; break;
    }
  }
  for (int i = 0; options.size() < 60; ++i) options["common.option" + std::to_string(i)] = "1";
  return options;
}

std::vector<std::string> MakeChecks() {
  std::vector<std::string> checks;
  for (int i = 0; i < 30; ++i) checks.push_back("check_10000000" + std::to_string(10000 + i * 7 % 45));
  return checks;
}

void ForensicSwitch_qz(benchmark::State& state) {
  const Options options = MakeOptions();
  const std::vector<std::string> checks = MakeChecks();
  const std::string document = "rus.passport.internal";
  for (auto _ : state) {
    for (const std::string& check : checks) {
      benchmark::DoNotOptimize(tolvex_internal::IsForensicCheckEnabled(options, document, check));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(checks.size()));
}

void ForensicSwitch_fnmatch(benchmark::State& state) {
  const Options options = MakeOptions();
  const std::vector<std::string> checks = MakeChecks();
  const std::string document = "rus.passport.internal";
  for (auto _ : state) {
    for (const std::string& check : checks) benchmark::DoNotOptimize(qz::ocr::testing::ForensicSwitchByTheRule(options, document, check));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(checks.size()));
}

}  // namespace

BENCHMARK(Wildcard_qz)->Name("Wildcard/qz");
BENCHMARK(Wildcard_fnmatch)->Name("Wildcard/fnmatch");
BENCHMARK(ForensicSwitch_qz)->Name("ForensicSwitch/qz");
BENCHMARK(ForensicSwitch_fnmatch)->Name("ForensicSwitch/fnmatch");
