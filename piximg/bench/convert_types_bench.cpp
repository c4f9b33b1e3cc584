// Typed conversions beside cv::Mat::convertTo doing the same work.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/convert.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr int kWidth = 2000, kHeight = 1000;

template <typename TD, typename TS>
void BM_Qz(benchmark::State& state) {
  BenchImage src(kPixTypeOf<TS>, kWidth, kHeight, 1);
  BenchImage dst(kPixTypeOf<TD>, kWidth, kHeight, 1, 2);
  for (auto _ : state) {
    if (piximg::Convert<TD, TS>(dst.img(), src.img()) != 0) state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

void BM_OpenCv(benchmark::State& state, int dst_type, int src_type, int cv_dst, int cv_src) {
  BenchImage src(src_type, kWidth, kHeight, 1);
  BenchImage dst(dst_type, kWidth, kHeight, 1, 2);
  const cv::Mat s = src.Mat(cv_src);
  cv::Mat d = dst.Mat(cv_dst);
  for (auto _ : state) {
    s.convertTo(d, cv_dst);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

void BM_QzU8ToR32(benchmark::State& state) { BM_Qz<real32_t, std::uint8_t>(state); }
void BM_QzR32ToU8(benchmark::State& state) { BM_Qz<std::uint8_t, real32_t>(state); }
void BM_QzU16ToU8(benchmark::State& state) { BM_Qz<std::uint8_t, std::uint16_t>(state); }

BENCHMARK(BM_QzU8ToR32)->Name("ConvertTypes/u8_to_r32_2000x1000/qz");
BENCHMARK_CAPTURE(BM_OpenCv, u8r32, TYP_REAL32, TYP_UINT8, CV_32F, CV_8U)
    ->Name("ConvertTypes/u8_to_r32_2000x1000/opencv");
BENCHMARK(BM_QzR32ToU8)->Name("ConvertTypes/r32_to_u8_2000x1000/qz");
BENCHMARK_CAPTURE(BM_OpenCv, r32u8, TYP_UINT8, TYP_REAL32, CV_8U, CV_32F)
    ->Name("ConvertTypes/r32_to_u8_2000x1000/opencv");
BENCHMARK(BM_QzU16ToU8)->Name("ConvertTypes/u16_to_u8_2000x1000/qz");
BENCHMARK_CAPTURE(BM_OpenCv, u16u8, TYP_UINT8, TYP_UINT16, CV_8U, CV_16U)
    ->Name("ConvertTypes/u16_to_u8_2000x1000/opencv");

}  // namespace
