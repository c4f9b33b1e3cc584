// Multiply per element type and flavour at the shapes of the network layers
// (M = 240 patch rows, N filters, K = kernel volume x channels) and on a
// 1024 cube, beside OpenBLAS cblas_sgemm on the same shapes (one thread, the
// output preloaded with the bias), with the right matrix packed beforehand.
// Cases <kind>/<shape>/qz pair with <kind>/<shape>/openblas; the counter
// GFLOP/s is 2 x M x N x K per call. SetRightMatrix is timed per shape too.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nn/matmul/create_multiplier.h"

#ifdef QZ_HAVE_OPENBLAS
#include <cblas.h>
#endif

namespace {

using namespace nnalgebra;

struct Shape {
  std::int64_t m, n, k;
  std::string Name() const {
    return "M" + std::to_string(m) + "_N" + std::to_string(n) + "_K" + std::to_string(k);
  }
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  for (std::int64_t n : {8, 16, 32, 64, 128})
    for (std::int64_t k : {9, 27, 72, 144, 288, 576, 1152}) shapes.push_back({240, n, k});
  shapes.push_back({1024, 1024, 1024});
  return shapes;
}

void Flops(benchmark::State& state, const Shape& s) {
  state.counters["GFLOP/s"] =
      benchmark::Counter(2e-9 * static_cast<double>(s.m * s.n * s.k), benchmark::Counter::kIsIterationInvariantRate);
}

template <DataType In>
std::vector<typename ElementOf<In>::type> Operand(std::int64_t count, std::uint32_t seed, int half) {
  std::mt19937 g(seed);
  std::vector<typename ElementOf<In>::type> v(static_cast<std::size_t>(count));
  for (auto& x : v) {
    if constexpr (In == Real32) x = std::uniform_real_distribution<float>(-1, 1)(g);
    else if constexpr (In == LinQuantU8) x = static_cast<std::uint8_t>(g());
    else x = static_cast<std::int8_t>(std::uniform_int_distribution<int>(-half, half)(g));
  }
  return v;
}

template <DataType In, DataType Out>
std::unique_ptr<MultiplierInterface<In, Out>> Make(SIMDType simd) {
  if constexpr (In != Real32 && Out == LinQuantU8) return internal::CreateMultiplier<In, Out>(simd, 255, false, -1, 1);
  else if constexpr (In != Real32 && Out == LinQuantS5) return internal::CreateMultiplier<In, Out>(simd, 31, false, -1, 1);
  else return internal::CreateMultiplier<In, Out>(simd, false);
}

template <DataType In, DataType Out>
void Quantize(MultiplierInterface<In, Out>& m) {
  if constexpr (In == LinQuantU8) {
    m.SetLeftQuantization({128, 1.0f / 128, false});
    m.SetRightQuantization({128, 1.0f / 4096, false});
  } else if constexpr (In == LinQuantS5) {
    m.SetLeftQuantization({0, 15, 1.0f / 7});
    m.SetRightQuantization({0, 31, 1.0f / 600});
  }
}

template <DataType In, DataType Out>
void Multiply(benchmark::State& state, Shape s, SIMDType simd) {
  auto m = Make<In, Out>(simd);
  if (!m) {
    state.SkipWithError("no multiplier for this flavour");
    return;
  }
  const auto right = Operand<In>(s.n * s.k, 1, 15);
  const auto left = Operand<In>(s.m * s.k, 2, 7);
  using Acc = typename MultiplierInterface<In, Out>::Accumulator;
  const std::vector<Acc> bias(static_cast<std::size_t>(s.n), Acc(1));
  const MultiplicationParameters p = m->GetDefaultParameters(s.n, s.k);
  m->SetRightMatrix(right.data(), static_cast<std::size_t>(s.k), p);
  Quantize(*m);
  BlockStorage storage;
  storage.Reserve(m->GetScratchSize(p), 1, 64);
  m->SetScratch(*storage.Allocate<std::uint8_t>(m->GetScratchSize(p), 64));
  std::vector<typename ElementOf<Out>::type> out(static_cast<std::size_t>(s.m * s.n));
  for (auto _ : state) {
    if (m->Multiply(s.m, out.data(), static_cast<std::size_t>(s.m), left.data(), static_cast<std::size_t>(s.k),
                    bias.data()) != 0) {
      state.SkipWithError("Multiply failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Flops(state, s);
}

template <DataType In>
void SetRight(benchmark::State& state, Shape s) {
  auto m = Make<In, In == Real32 ? Real32 : LinQuantI32>(ChooseSIMDType());
  const auto right = Operand<In>(s.n * s.k, 1, 15);
  const MultiplicationParameters p = m->GetDefaultParameters(s.n, s.k);
  for (auto _ : state) benchmark::DoNotOptimize(m->SetRightMatrix(right.data(), static_cast<std::size_t>(s.k), p));
}

#ifdef QZ_HAVE_OPENBLAS
void Sgemm(benchmark::State& state, Shape s) {
  const auto right = Operand<Real32>(s.n * s.k, 1, 0);
  const auto left = Operand<Real32>(s.m * s.k, 2, 0);
  std::vector<float> bias_rows(static_cast<std::size_t>(s.m * s.n), 1.0f);
  std::vector<float> out(bias_rows.size());
  const int m = static_cast<int>(s.m), n = static_cast<int>(s.n), k = static_cast<int>(s.k);
  for (auto _ : state) {
    std::memcpy(out.data(), bias_rows.data(), out.size() * sizeof(float));
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, m, k, 1.0f, right.data(), k, left.data(), k, 1.0f,
                out.data(), m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Flops(state, s);
}
#endif

template <DataType In, DataType Out>
void Register(const std::string& kind, SIMDType simd, bool paired) {
  for (const Shape& s : Shapes()) {
    const std::string base = kind + "/" + s.Name();
    benchmark::RegisterBenchmark((base + "/qz").c_str(), Multiply<In, Out>, s, simd)->MinTime(0.05);
#ifdef QZ_HAVE_OPENBLAS
    if (paired) benchmark::RegisterBenchmark((base + "/openblas").c_str(), Sgemm, s)->MinTime(0.05);
#else
    (void)paired;
#endif
  }
}

const bool kRegistered = [] {
#ifdef QZ_HAVE_OPENBLAS
  openblas_set_num_threads(1);
  benchmark::AddCustomContext("openblas_core", openblas_get_corename());
#endif
  Register<Real32, Real32>("f32_s2", SIMD_256, true);
  Register<LinQuantU8, LinQuantI32>("u8i32_s2", SIMD_256, true);
  Register<LinQuantU8, LinQuantU8>("u8u8_s2", SIMD_256, true);
  Register<LinQuantU8, LinQuantS5>("u8s5_s2", SIMD_256, true);
  Register<LinQuantS5, LinQuantI32>("s5i32_s2", SIMD_256, true);
  Register<LinQuantS5, LinQuantS5>("s5s5_s2", SIMD_256, true);
  Register<LinQuantS5, LinQuantU8>("s5u8_s2", SIMD_256, true);
  for (SIMDType simd : {SIMD_GENERIC, SIMD_128}) {
    const std::string f = "_s" + std::to_string(static_cast<int>(simd));
    Register<Real32, Real32>("f32" + f, simd, false);
    Register<LinQuantU8, LinQuantI32>("u8i32" + f, simd, false);
    Register<LinQuantS5, LinQuantI32>("s5i32" + f, simd, false);
  }
  for (const Shape& s : Shapes()) {
    benchmark::RegisterBenchmark(("setright_f32/" + s.Name() + "/qz").c_str(), SetRight<Real32>, s)->MinTime(0.05);
    benchmark::RegisterBenchmark(("setright_u8/" + s.Name() + "/qz").c_str(), SetRight<LinQuantU8>, s)->MinTime(0.05);
    benchmark::RegisterBenchmark(("setright_s5/" + s.Name() + "/qz").c_str(), SetRight<LinQuantS5>, s)->MinTime(0.05);
  }
  return true;
}();

}  // namespace
