// OperateImageUnary beside cv::sqrt and cv::abs on a 2-megapixel real32 map.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/record.h"
#include "piximg/unary_ops.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr int kWidth = 1920, kHeight = 1080;

// Non-negative finite samples, so that the root does real work.
void FillMagnitudes(BenchImage& img) {
  for (int y = 0; y < kHeight; ++y) {
    real32_t* row = piximg::GetLine<real32_t>(img.img(), y);
    for (int x = 0; x < kWidth; ++x)
      row[x] = static_cast<real32_t>((x * 7919 + y * 31) % 100003) * 0.37f;
  }
}

void BM_UnaryQz(benchmark::State& state, int op) {
  BenchImage src(TYP_REAL32, kWidth, kHeight, 1, 1), dst(TYP_REAL32, kWidth, kHeight, 1, 2);
  FillMagnitudes(src);
  for (auto _ : state) {
    if (OperateImageUnary(&dst.img(), &src.img(), op) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void BM_UnaryOpenCv(benchmark::State& state, int op) {
  BenchImage src(TYP_REAL32, kWidth, kHeight, 1, 1), dst(TYP_REAL32, kWidth, kHeight, 1, 2);
  FillMagnitudes(src);
  const cv::Mat s = src.Mat(CV_32F);
  cv::Mat d = dst.Mat(CV_32F);
  for (auto _ : state) {
    if (op == UNOP_SQRT)
      cv::sqrt(s, d);
    else
      cv::absdiff(s, cv::Scalar::all(0), d);  // what cv::abs evaluates to
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

BENCHMARK_CAPTURE(BM_UnaryQz, sqrt, UNOP_SQRT)
    ->Name("OperateImageUnary/sqrt_r32/qz")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnaryOpenCv, sqrt, UNOP_SQRT)
    ->Name("OperateImageUnary/sqrt_r32/opencv")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnaryQz, abs, UNOP_ABS)
    ->Name("OperateImageUnary/abs_r32/qz")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnaryOpenCv, abs, UNOP_ABS)
    ->Name("OperateImageUnary/abs_r32/opencv")
    ->Unit(benchmark::kMillisecond);

}  // namespace
