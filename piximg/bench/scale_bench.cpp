// Scaling beside OpenCV's cv::resize doing the same work on one thread: area
// shrinks (INTER_AREA), nearest and bilinear enlargements (INTER_NEAREST,
// INTER_LINEAR), and the many tiny calls of character cells and text lines.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/scale.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

struct Case {
  int sw, sh, dw, dh, channels;
};

template <QualityOption Q>
void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(TYP_UINT8, c.sw, c.sh, c.channels);
  BenchImage dst(TYP_UINT8, c.dw, c.dh, c.channels, 2);
  for (auto _ : state) {
    if (piximg::Scale<std::uint8_t, Q>(dst.img(), src.img()) != 0)
      state.SkipWithError("scale failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.dw) * c.dh);
}

void BM_QzPixel(benchmark::State& state, Case c) { BM_Qz<QO_PIXEL>(state, c); }
void BM_QzSubpixel(benchmark::State& state, Case c) { BM_Qz<QO_SUBPIXEL>(state, c); }

void BM_OpenCv(benchmark::State& state, Case c, int interpolation) {
  BenchImage src(TYP_UINT8, c.sw, c.sh, c.channels);
  BenchImage dst(TYP_UINT8, c.dw, c.dh, c.channels, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  for (auto _ : state) {
    cv::resize(s, d, d.size(), 0, 0, interpolation);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.dw) * c.dh);
}

#define SCALE_CASE(name, quality, interpolation, ...)                                         \
  BENCHMARK_CAPTURE(BM_Qz##quality, name, Case{__VA_ARGS__})->Name("Scale/" #name "/qz");    \
  BENCHMARK_CAPTURE(BM_OpenCv, name, Case{__VA_ARGS__}, interpolation)                       \
      ->Name("Scale/" #name "/opencv")

// Character cells and line images: thousands of calls per page.
SCALE_CASE(area_u8_32x48_to_16x16, Pixel, cv::INTER_AREA, 32, 48, 16, 16, 1);
SCALE_CASE(area_u8_45x37_to_16x16, Pixel, cv::INTER_AREA, 45, 37, 16, 16, 1);
SCALE_CASE(linear_u8_16x16_to_32x48, Subpixel, cv::INTER_LINEAR, 16, 16, 32, 48, 1);
// Whole frames.
SCALE_CASE(area_u8_4000x3000_to_1280x960, Pixel, cv::INTER_AREA, 4000, 3000, 1280, 960, 1);
SCALE_CASE(area_u8x3_4000x3000_to_1280x960, Pixel, cv::INTER_AREA, 4000, 3000, 1280, 960, 3);
SCALE_CASE(area_u8_4000x3000_to_1000x750, Pixel, cv::INTER_AREA, 4000, 3000, 1000, 750, 1);
SCALE_CASE(area_u8x3_4000x3000_to_2000x1500, Pixel, cv::INTER_AREA, 4000, 3000, 2000, 1500, 3);
SCALE_CASE(nearest_u8_1000x1000_to_2000x2000, Pixel, cv::INTER_NEAREST, 1000, 1000, 2000, 2000, 1);
SCALE_CASE(nearest_u8x3_1000x1000_to_2000x2000, Pixel, cv::INTER_NEAREST, 1000, 1000, 2000,
           2000, 3);
SCALE_CASE(linear_u8_1000x1000_to_2000x2000, Subpixel, cv::INTER_LINEAR, 1000, 1000, 2000, 2000, 1);
SCALE_CASE(linear_u8_1000x1000_to_1500x1300, Subpixel, cv::INTER_LINEAR, 1000, 1000, 1500, 1300, 1);

}  // namespace
