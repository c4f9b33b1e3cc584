// Tensor conversions, element-wise operations and reductions beside OpenCV
// doing the same work, and the float matrix product beside a plain triple
// loop and PyTorch's torch.matmul (timed by torch_matmul.py), all on one
// thread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace {

using namespace nnalgebra;

constexpr std::uint64_t kElements = 4 << 20;

std::vector<float> Floats(std::size_t n, float lo, float hi) {
  std::vector<float> v(n);
  std::uint32_t s = 12345;
  for (float& x : v) {
    s = s * 1664525u + 1013904223u;
    x = lo + (hi - lo) * static_cast<float>(s >> 8) * 0x1p-24f;
  }
  return v;
}

std::unique_ptr<CPUMatrixFloat> FloatTensor(const TensorShape& s, float lo, float hi) {
  auto t = std::make_unique<CPUMatrixFloat>(s);
  const auto v = Floats(t->size(), lo, hi);
  std::memcpy(t->floats(), v.data(), v.size() * 4);
  return t;
}

std::unique_ptr<IMatrix2> Quantised(DataType type, const TensorShape& s) {
  std::unique_ptr<IMatrix2> t(IMatrix::create(false, type));
  t->resize(s);
  return t;
}

void Once() { cv::setNumThreads(1); }

// ---- conversions -------------------------------------------------------------------

void R32ToU8Qz(benchmark::State& state) {
  const TensorShape s(kElements, 1, 1, 1);
  auto src = FloatTensor(s, -3.0f, 3.0f);
  auto dst = Quantised(DataType::LinQuantU8, s);
  const float none[2] = {0, 0};
  dst->calculateQuantParams<DataType::Real32, DataType::LinQuantU8>(*src, true, none, 0);
  for (auto _ : state) dst->convertMatrix<DataType::Real32, DataType::LinQuantU8>(*src, true);
  state.SetItemsProcessed(state.iterations() * kElements);
}

void R32ToU8OpenCV(benchmark::State& state) {
  Once();
  const auto v = Floats(kElements, -3.0f, 3.0f);
  cv::Mat src(1, static_cast<int>(kElements), CV_32F, const_cast<float*>(v.data())), dst;
  for (auto _ : state) src.convertTo(dst, CV_8U, 255.0 / 6.0, 127.5);
  state.SetItemsProcessed(state.iterations() * kElements);
}

void U8ToR32Qz(benchmark::State& state) {
  const TensorShape s(kElements, 1, 1, 1);
  auto src = Quantised(DataType::LinQuantU8, s);
  std::memset(src->data<std::uint8_t>(), 77, kElements);
  src->linquant8Records()[0] = {128, 0.02f, false};
  CPUMatrixFloat dst(s);
  for (auto _ : state) dst.convertMatrix<DataType::LinQuantU8, DataType::Real32>(*src, true);
  state.SetItemsProcessed(state.iterations() * kElements);
}

void U8ToR32OpenCV(benchmark::State& state) {
  Once();
  cv::Mat src(1, static_cast<int>(kElements), CV_8U, cv::Scalar(77)), dst;
  for (auto _ : state) src.convertTo(dst, CV_32F, 0.02, -2.56);
  state.SetItemsProcessed(state.iterations() * kElements);
}

template <DataType D>
void I32ToQuantQz(benchmark::State& state) {
  const TensorShape s(kElements, 1, 1, 1);
  auto src = Quantised(DataType::LinQuantI32, s);
  const auto v = Floats(kElements, -1e6f, 1e6f);
  for (std::uint64_t i = 0; i < kElements; ++i) src->data<std::int32_t>()[i] = static_cast<std::int32_t>(v[i]);
  src->linquant32Scales()[0].scale = 1e-5f;
  auto dst = Quantised(D, s);
  if constexpr (D == DataType::LinQuantU8) {
    for (auto _ : state) {
      dst->linquant8Records()[0] = {128, 7843.0f, false};
      dst->convertMatrix<DataType::LinQuantI32, D>(*src, true);
    }
  } else {
    dst->linquantS5Records()[0] = {0, 31, 0.66f};
    for (auto _ : state) dst->convertMatrix<DataType::LinQuantI32, D>(*src, true);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

template <int CvType>
void I32ToQuantOpenCV(benchmark::State& state) {
  Once();
  cv::Mat src(1, static_cast<int>(kElements), CV_32S, cv::Scalar(1000)), dst;
  for (auto _ : state) src.convertTo(dst, CvType, 1.0 / 7843.0, 128.0);
  state.SetItemsProcessed(state.iterations() * kElements);
}

// ---- element-wise and reductions on {4096, 1, 1, 1024} --------------------------------

constexpr std::uint64_t kRows = 4096, kCols = 1024;

void BroadcastQz(benchmark::State& state) {
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  auto v = FloatTensor(TensorShape(kRows, 1, 1, 1), -1, 1);
  CPUMatrixFloat out(x->shape());
  for (auto _ : state) out.fromApplyBinaryV_(*x, *v, nullptr, 0.5f);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BroadcastOpenCV(benchmark::State& state) {
  Once();
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  auto v = FloatTensor(TensorShape(kRows, 1, 1, 1), -1, 1);
  cv::Mat in(static_cast<int>(kRows), static_cast<int>(kCols), CV_32F, x->floats());
  cv::Mat out(in.size(), CV_32F);
  for (auto _ : state)
    for (int r = 0; r < in.rows; ++r) cv::add(in.row(r), cv::Scalar(0.5f * v->floats()[r]), out.row(r));
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void RowSumQz(benchmark::State& state) {
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  CPUMatrixFloat out(TensorShape(kRows, 1, 1, 1));
  for (auto _ : state) out.aggregate_(*x, 3, new Agg_Sum, 0.0f, 1.0f);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void RowSumOpenCV(benchmark::State& state) {
  Once();
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  cv::Mat in(static_cast<int>(kRows), static_cast<int>(kCols), CV_32F, x->floats()), out;
  for (auto _ : state) cv::reduce(in, out, 1, cv::REDUCE_SUM, CV_32F);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void ScaleQz(benchmark::State& state) {
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  CPUMatrixFloat out(x->shape());
  for (auto _ : state) out.fromMultByScalar(*x, 0.999f);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void ScaleInPlaceQz(benchmark::State& state) {
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  for (auto _ : state) x->multByScalar(0.999f);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void ScaleOpenCV(benchmark::State& state) {
  Once();
  auto x = FloatTensor(TensorShape(kRows, 1, 1, kCols), -1, 1);
  cv::Mat in(static_cast<int>(kRows), static_cast<int>(kCols), CV_32F, x->floats()), out;
  for (auto _ : state) in.convertTo(out, CV_32F, 0.999, 0.0);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

// ---- matrix product ---------------------------------------------------------------------

template <std::uint64_t n>
void ProductQz(benchmark::State& state) {
  auto a = FloatTensor(TensorShape(n, 1, 1, n), -1, 1);
  auto b = FloatTensor(TensorShape(n, 1, 1, n), -1, 1);
  CPUMatrixFloat c;
  for (auto _ : state) c.addProduct_RC_(*a, *b, 0.0f, 1.0f);
  state.SetItemsProcessed(state.iterations() * 2 * n * n * n);
  state.counters["GFLOP/s"] = benchmark::Counter(2.0 * n * n * n * state.iterations() * 1e-9,
                                                 benchmark::Counter::kIsRate);
}

template <std::uint64_t n>
void ProductNaive(benchmark::State& state) {
  const auto a = Floats(n * n, -1, 1);
  const auto b = Floats(n * n, -1, 1);
  std::vector<float> c(n * n);
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < n; ++i)
      for (std::uint64_t j = 0; j < n; ++j) {
        float s = 0.0f;
        for (std::uint64_t k = 0; k < n; ++k) s += a[i * n + k] * b[k * n + j];
        c[i * n + j] = s;
      }
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * n * n * n);
  state.counters["GFLOP/s"] = benchmark::Counter(2.0 * n * n * n * state.iterations() * 1e-9,
                                                 benchmark::Counter::kIsRate);
}

std::string ScriptDir() { return NN_TENSOR_BENCH_DIR; }

// torch_matmul.py times its own products after Python and PyTorch started.
template <std::int64_t n>
void ProductTorch(benchmark::State& state) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    state.SkipWithError("needs /usr/bin/python3 with python3-torch (scripts/setup installs it)");
    return;
  }
  const std::string command =
      "/usr/bin/python3 " + ScriptDir() + "/torch_matmul.py " + std::to_string(n) + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char line[256] = {};
  double seconds = 0;
  if (!pipe || fgets(line, sizeof line, pipe.get()) == nullptr ||
      std::sscanf(line, "{\"seconds\": %lf}", &seconds) != 1 || seconds <= 0) {
    state.SkipWithError("torch_matmul.py failed");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations() * 2 * n * n * n);
  state.counters["GFLOP/s"] = benchmark::Counter(2.0 * n * n * n * state.iterations() * 1e-9,
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(R32ToU8Qz)->Name("convert_r32_u8_4M/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(R32ToU8OpenCV)->Name("convert_r32_u8_4M/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(U8ToR32Qz)->Name("convert_u8_r32_4M/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(U8ToR32OpenCV)->Name("convert_u8_r32_4M/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(I32ToQuantQz<DataType::LinQuantU8>)->Name("convert_i32_u8_4M/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(I32ToQuantOpenCV<CV_8U>)->Name("convert_i32_u8_4M/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(I32ToQuantQz<DataType::LinQuantS5>)->Name("convert_i32_s5_4M/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(I32ToQuantOpenCV<CV_8S>)->Name("convert_i32_s5_4M/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(BroadcastQz)->Name("broadcast_add_4096x1024/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(BroadcastOpenCV)->Name("broadcast_add_4096x1024/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(RowSumQz)->Name("row_sum_4096x1024/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(RowSumOpenCV)->Name("row_sum_4096x1024/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleQz)->Name("mult_by_scalar_4096x1024/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleOpenCV)->Name("mult_by_scalar_4096x1024/opencv")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleInPlaceQz)->Name("mult_by_scalar_in_place_4096x1024/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(ProductQz<256>)->Name("matmul_256/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(ProductNaive<256>)->Name("matmul_256/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(ProductTorch<256>)->Name("matmul_256/torch")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ProductQz<512>)->Name("matmul_512/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(ProductNaive<512>)->Name("matmul_512/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(ProductTorch<512>)->Name("matmul_512/torch")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
