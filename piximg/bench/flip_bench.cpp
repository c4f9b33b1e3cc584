// Flip beside cv::flip: the three mirrors of one- and three-channel 8-bit
// images at scan size and at field-crop size, into a separate destination;
// the left-right mirror also on the 128-bit path and in place.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/flip.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

int CvFlipCode(DirectionOption dir) {
  return dir == DO_VERTICAL ? 0 : dir == DO_HORIZONTAL ? 1 : -1;
}

void BM_Qz(benchmark::State& state, DirectionOption dir, int channels, int width, int height,
           bool no_avx2, bool in_place) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, width, height, channels, 2);
  PixImg& out = in_place ? src.img() : dst.img();
  piximg_testing::ForceNoAvx2(no_avx2);
  for (auto _ : state) {
    if (piximg::Flip<std::uint8_t>(out, src.img(), dir) != 0) state.SkipWithError("flip failed");
    benchmark::DoNotOptimize(out.p_zero_line);
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_OpenCv(benchmark::State& state, DirectionOption dir, int channels, int width, int height,
               bool in_place) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, width, height, channels, 2);
  cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = in_place ? s : dst.Mat(CV_8U);
  const int code = CvFlipCode(dir);
  for (auto _ : state) {
    cv::flip(s, d, code);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define FLIP_CASE(name, dir, ch, w, h)                                                           \
  BENCHMARK_CAPTURE(BM_Qz, name, dir, ch, w, h, false, false)->Name("Flip/" #name "/qz");       \
  BENCHMARK_CAPTURE(BM_OpenCv, name, dir, ch, w, h, false)->Name("Flip/" #name "/opencv")

FLIP_CASE(vertical_u8_4000x3000, DO_VERTICAL, 1, 4000, 3000);
FLIP_CASE(horizontal_u8_4000x3000, DO_HORIZONTAL, 1, 4000, 3000);
FLIP_CASE(both_u8_4000x3000, DO_BOTH, 1, 4000, 3000);
FLIP_CASE(vertical_u8x3_4000x3000, DO_VERTICAL, 3, 4000, 3000);
FLIP_CASE(horizontal_u8x3_4000x3000, DO_HORIZONTAL, 3, 4000, 3000);
FLIP_CASE(both_u8x3_4000x3000, DO_BOTH, 3, 4000, 3000);
FLIP_CASE(vertical_u8_300x60, DO_VERTICAL, 1, 300, 60);
FLIP_CASE(horizontal_u8_300x60, DO_HORIZONTAL, 1, 300, 60);
FLIP_CASE(both_u8_300x60, DO_BOTH, 1, 300, 60);
FLIP_CASE(vertical_u8x3_300x60, DO_VERTICAL, 3, 300, 60);
FLIP_CASE(horizontal_u8x3_300x60, DO_HORIZONTAL, 3, 300, 60);
FLIP_CASE(both_u8x3_300x60, DO_BOTH, 3, 300, 60);

// The 128-bit twin of the one-byte reversal, against the same OpenCV figures.
BENCHMARK_CAPTURE(BM_Qz, horizontal_u8_noavx2, DO_HORIZONTAL, 1, 4000, 3000, true, false)
    ->Name("Flip/horizontal_u8_4000x3000_noavx2/qz");
BENCHMARK_CAPTURE(BM_OpenCv, horizontal_u8_noavx2, DO_HORIZONTAL, 1, 4000, 3000, false)
    ->Name("Flip/horizontal_u8_4000x3000_noavx2/opencv");

// In place: the pixel exchanges of the left-right mirror and of the half turn.
BENCHMARK_CAPTURE(BM_Qz, inplace_horizontal_u8x3, DO_HORIZONTAL, 3, 4000, 3000, false, true)
    ->Name("Flip/inplace_horizontal_u8x3_4000x3000/qz");
BENCHMARK_CAPTURE(BM_OpenCv, inplace_horizontal_u8x3, DO_HORIZONTAL, 3, 4000, 3000, true)
    ->Name("Flip/inplace_horizontal_u8x3_4000x3000/opencv");
BENCHMARK_CAPTURE(BM_Qz, inplace_both_u8, DO_BOTH, 1, 4000, 3000, false, true)
    ->Name("Flip/inplace_both_u8_4000x3000/qz");
BENCHMARK_CAPTURE(BM_OpenCv, inplace_both_u8, DO_BOTH, 1, 4000, 3000, true)
    ->Name("Flip/inplace_both_u8_4000x3000/opencv");

}  // namespace
