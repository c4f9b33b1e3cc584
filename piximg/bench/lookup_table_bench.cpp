// ApplyLookupTable beside cv::LUT over a 4000 x 3000 three-channel scan: a
// 256-entry byte table shared by the channels or one column per channel, and
// a table of 32-bit entries.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/lookup_table.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr int kWidth = 4000, kHeight = 3000;

void BM_LutQz(benchmark::State& state, int table_channels, int type) {
  BenchImage src(TYP_UINT8, kWidth, kHeight, 3, 1), dst(type, kWidth, kHeight, 3, 2);
  BenchImage table(type, 256, 1, table_channels, 3);
  for (auto _ : state) {
    if (ApplyLookupTable(&dst.img(), &src.img(), &table.img()) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void BM_LutOpenCv(benchmark::State& state, int table_channels, int type) {
  BenchImage src(TYP_UINT8, kWidth, kHeight, 3, 1), dst(type, kWidth, kHeight, 3, 2);
  BenchImage table(type, 256, 1, table_channels, 3);
  const int depth = type == TYP_UINT8 ? CV_8U : CV_32S;
  const cv::Mat s = src.Mat(CV_8U), lut = table.Mat(depth);
  cv::Mat d = dst.Mat(depth);
  for (auto _ : state) {
    cv::LUT(s, lut, d);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

#define LUT_CASE(name, channels, type)                  \
  BENCHMARK_CAPTURE(BM_LutQz, name, channels, type)     \
      ->Name("ApplyLookupTable/" #name "/qz")           \
      ->Unit(benchmark::kMillisecond);                  \
  BENCHMARK_CAPTURE(BM_LutOpenCv, name, channels, type) \
      ->Name("ApplyLookupTable/" #name "/opencv")       \
      ->Unit(benchmark::kMillisecond)

LUT_CASE(u8x3_shared, 1, TYP_UINT8);
LUT_CASE(u8x3_per_channel, 3, TYP_UINT8);
LUT_CASE(u8x3_to_u32_shared, 1, TYP_UINT32);

}  // namespace
