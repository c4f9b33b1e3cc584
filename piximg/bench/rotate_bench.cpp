// RotateBy90 beside cv::rotate: quarter, half and three-quarter turns of one-
// and three-channel 8-bit images at scan size and at field-crop size.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/record.h"
#include "piximg/rotate.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

int CvRotateCode(int times) {
  return times == 1 ? cv::ROTATE_90_CLOCKWISE
                    : times == 2 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE;
}

void BM_Qz(benchmark::State& state, int times, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, times % 2 ? height : width, times % 2 ? width : height, channels, 2);
  for (auto _ : state) {
    if (piximg::RotateBy90<std::uint8_t>(&dst.img(), &src.img(), times) != 0)
      state.SkipWithError("rotation failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_OpenCv(benchmark::State& state, int times, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, times % 2 ? height : width, times % 2 ? width : height, channels, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  const int code = CvRotateCode(times);
  for (auto _ : state) {
    cv::rotate(s, d, code);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define ROTATE_CASE(name, times, ch, w, h)                                              \
  BENCHMARK_CAPTURE(BM_Qz, name, times, ch, w, h)->Name("Rotate/" #name "/qz");         \
  BENCHMARK_CAPTURE(BM_OpenCv, name, times, ch, w, h)->Name("Rotate/" #name "/opencv")

ROTATE_CASE(90_u8_4000x3000, 1, 1, 4000, 3000);
ROTATE_CASE(180_u8_4000x3000, 2, 1, 4000, 3000);
ROTATE_CASE(270_u8_4000x3000, 3, 1, 4000, 3000);
ROTATE_CASE(90_u8x3_4000x3000, 1, 3, 4000, 3000);
ROTATE_CASE(180_u8x3_4000x3000, 2, 3, 4000, 3000);
ROTATE_CASE(270_u8x3_4000x3000, 3, 3, 4000, 3000);
ROTATE_CASE(90_u8_300x60, 1, 1, 300, 60);
ROTATE_CASE(180_u8_300x60, 2, 1, 300, 60);
ROTATE_CASE(270_u8_300x60, 3, 1, 300, 60);
ROTATE_CASE(90_u8x3_300x60, 1, 3, 300, 60);
ROTATE_CASE(180_u8x3_300x60, 2, 3, 300, 60);
ROTATE_CASE(270_u8x3_300x60, 3, 3, 300, 60);

}  // namespace
