// Clones share the packed right matrix read-only: threads, each with its own
// clone and scratch, multiply at once and give the single-thread result.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "nn/matmul/create_multiplier.h"

namespace {

using namespace nnalgebra;

template <DataType In, DataType Out>
void CheckThreads(std::unique_ptr<MultiplierInterface<In, Out>> prototype) {
  using E = typename ElementOf<In>::type;
  using O = typename ElementOf<Out>::type;
  constexpr std::int64_t kRows = 37, kRight = 13, kDepth = 301;
  std::vector<E> right(kRight * kDepth), left(8 * kRows * kDepth);
  std::uint32_t x = 12345;
  const auto next = [&] { return x = x * 1664525u + 1013904223u; };
  for (auto& v : right) v = In == Real32 ? E(static_cast<float>(next() >> 20) / 4096.0f - 0.5f) : E((next() >> 24) % 15 - 7);
  for (auto& v : left) v = In == Real32 ? E(static_cast<float>(next() >> 20) / 4096.0f - 0.5f) : E((next() >> 24) % 15 - 7);
  const MultiplicationParameters p = prototype->GetDefaultParameters(kRight, kDepth);
  ASSERT_EQ(prototype->SetRightMatrix(right.data(), kDepth, p), 0);
  if constexpr (In == LinQuantS5) {
    ASSERT_EQ(prototype->SetLeftQuantization({1, 15, 0.05f}), 0);
    ASSERT_EQ(prototype->SetRightQuantization({0, 31, 0.05f}), 0);
  }
  const std::size_t scratch = prototype->GetScratchSize(p);
  const auto run = [&](MultiplierInterface<In, Out>& m, int part, std::vector<O>& out) {
    BlockStorage storage;
    ASSERT_EQ(storage.Reserve(scratch, 1, 64), 0);
    ASSERT_EQ(m.SetScratch(*storage.Allocate<std::uint8_t>(scratch, 64)), 0);
    for (int repeat = 0; repeat < 20; ++repeat)
      ASSERT_EQ(m.Multiply(kRows, out.data(), kRows, left.data() + part * kRows * kDepth, kDepth, nullptr), 0);
  };
  std::vector<std::vector<O>> single(8, std::vector<O>(kRows * kRight)), threaded = single;
  for (int t = 0; t < 8; ++t) {
    auto clone = prototype->Clone();
    run(*clone, t, single[t]);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t, clone = std::shared_ptr(prototype->Clone())] { run(*clone, t, threaded[t]); });
  for (auto& th : threads) th.join();
  EXPECT_EQ(single, threaded);
}

TEST(Threads, ClonesMultiplyAtOnce) {
  for (SIMDType s : {SIMD_GENERIC, SIMD_128, SIMD_256}) {
    CheckThreads(internal::CreateMultiplier<Real32, Real32>(s, false));
    CheckThreads(internal::CreateMultiplier<LinQuantS5, LinQuantS5>(s, 31, false, -1, 1));
  }
}

}  // namespace
