// Transposition beside cv::transpose: one-channel 8-bit and 4-byte pixels at
// scan size and at field-crop size, plus the 4-byte path without AVX2.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"
#include "piximg/transpose.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

struct Case {
  int type;
  int channels;
  int cv_depth;
};

constexpr Case kU8{TYP_UINT8, 1, CV_8U};
constexpr Case kU8x4{TYP_UINT8, 4, CV_8U};
constexpr Case kReal32{TYP_REAL32, 1, CV_32F};

int Run(const Case& c, PixImg& dst, const PixImg& src) {
  return c.type == TYP_REAL32 ? piximg::Transpose<real32_t>(dst, src)
                              : piximg::Transpose<std::uint8_t>(dst, src);
}

void BM_Qz(benchmark::State& state, Case c, int width, int height, bool no_avx2) {
  BenchImage src(c.type, width, height, c.channels);
  BenchImage dst(c.type, height, width, c.channels, 2);
  piximg_testing::ForceNoAvx2(no_avx2);
  for (auto _ : state) {
    if (Run(c, dst.img(), src.img()) != 0) state.SkipWithError("transpose failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_OpenCv(benchmark::State& state, Case c, int width, int height) {
  BenchImage src(c.type, width, height, c.channels);
  BenchImage dst(c.type, height, width, c.channels, 2);
  const cv::Mat s = src.Mat(c.cv_depth);
  cv::Mat d = dst.Mat(c.cv_depth);
  for (auto _ : state) {
    cv::transpose(s, d);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define TRANSPOSE_CASE(name, c, w, h)                                              \
  BENCHMARK_CAPTURE(BM_Qz, name, c, w, h, false)->Name("Transpose/" #name "/qz");  \
  BENCHMARK_CAPTURE(BM_OpenCv, name, c, w, h)->Name("Transpose/" #name "/opencv")

TRANSPOSE_CASE(u8_4000x3000, kU8, 4000, 3000);
TRANSPOSE_CASE(u8_300x60, kU8, 300, 60);
TRANSPOSE_CASE(u8x4_4000x3000, kU8x4, 4000, 3000);
TRANSPOSE_CASE(u8x4_300x60, kU8x4, 300, 60);
TRANSPOSE_CASE(real32_4000x3000, kReal32, 4000, 3000);
TRANSPOSE_CASE(real32_300x60, kReal32, 300, 60);

// The 128-bit twin of the 4-byte routine, against the same OpenCV figures.
BENCHMARK_CAPTURE(BM_Qz, u8x4_noavx2, kU8x4, 4000, 3000, true)
    ->Name("Transpose/u8x4_4000x3000_noavx2/qz");
BENCHMARK_CAPTURE(BM_OpenCv, u8x4_noavx2, kU8x4, 4000, 3000)
    ->Name("Transpose/u8x4_4000x3000_noavx2/opencv");
BENCHMARK_CAPTURE(BM_Qz, u8x4_300x60_noavx2, kU8x4, 300, 60, true)
    ->Name("Transpose/u8x4_300x60_noavx2/qz");
BENCHMARK_CAPTURE(BM_OpenCv, u8x4_300x60_noavx2, kU8x4, 300, 60)
    ->Name("Transpose/u8x4_300x60_noavx2/opencv");

}  // namespace
