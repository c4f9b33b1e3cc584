// The word generator over words of 9, 39 and 44 positions (an MRZ number, a
// TD1 name, a TD3 line) of 5 alternatives each, in microseconds per call and
// allocations per call:
//   Wrdgen/<len>/<depth>/first  the best word accepted at once;
//   Wrdgen/<len>/<depth>/never  nothing accepted: `depth` words examined, the
//                               worst case of a call.
// Nothing comparable is packaged; the figures are absolute.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "mrz/wordgen/wrdgen.h"

namespace {

std::atomic<long long> allocations{0};

}  // namespace

// Every allocation of the binary is counted, so that a call's own show. (GCC
// takes the replacement pair for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kAlternatives = 5;

class Word {
 public:
  explicit Word(int len) : cells_(static_cast<std::size_t>(len)) {
    std::mt19937 rng(static_cast<unsigned>(len));
    std::uniform_real_distribution<float> unit(0.05f, 1.0f);
    for (MinOcrCell& cell : cells_) {
      MinOcrCellAllocate(&cell, kAlternatives);
      std::vector<float> confidences(kAlternatives);
      for (float& confidence : confidences) confidence = unit(rng);
      std::sort(confidences.rbegin(), confidences.rend());
      for (int a = 0; a < kAlternatives; ++a) cell.alternatives[a] = {'A' + a, confidences[static_cast<std::size_t>(a)]};
    }
  }
  ~Word() {
    for (MinOcrCell& cell : cells_) MinOcrCellFree(&cell);
  }
  const MinOcrCell* data() const { return cells_.data(); }

 private:
  std::vector<MinOcrCell> cells_;
};

bool AcceptAll(const std::int32_t*, int, void*) { return true; }
bool AcceptNone(const std::int32_t*, int, void*) { return false; }

void Wrdgen(benchmark::State& state, WrdgenIsSuitable test) {
  const int len = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  const Word word(len);
  std::vector<std::int32_t> result(static_cast<std::size_t>(len));
  std::int32_t* results[] = {result.data()};
  const long long before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WrdgenFindSuitable(word.data(), test, results, len, 1, depth, nullptr, nullptr));
  }
  state.counters["allocs/call"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  // The process's peak resident size so far (the cases run in order, the
  // largest last).
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Arguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"len", "depth"})->Unit(benchmark::kMicrosecond);
  for (const int len : {9, 39, 44}) {
    for (const int depth : {10, 100, 1000}) bench->Args({len, depth});
  }
}

BENCHMARK_CAPTURE(Wrdgen, first, &AcceptAll)->Apply(Arguments);
BENCHMARK_CAPTURE(Wrdgen, never, &AcceptNone)->Apply(Arguments);
// The cap of a configured depth, on a TD3 line.
BENCHMARK_CAPTURE(Wrdgen, never, &AcceptNone)->Args({44, kWrdgenMaxDepth})->Unit(benchmark::kMillisecond);

}  // namespace
