// The data movers beside OpenCV: whole-image copy (cv::Mat::copyTo), pixel
// fill (cv::Mat::setTo) and dropping the fourth channel (cv::mixChannels), on
// 8-bit images at scan size and at field-crop size.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/copy.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

void Finish(benchmark::State& state, int width, int height) {
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_CopyQz(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels, 1), dst(TYP_UINT8, width, height, channels, 2);
  for (auto _ : state) {
    if (piximg::Copy<std::uint8_t>(dst.img(), src.img()) != 0) state.SkipWithError("copy failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  Finish(state, width, height);
}

void BM_CopyOpenCv(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels, 1), dst(TYP_UINT8, width, height, channels, 2);
  cv::Mat s = src.Mat(CV_8U), d = dst.Mat(CV_8U);
  for (auto _ : state) {
    s.copyTo(d);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  Finish(state, width, height);
}

constexpr std::uint8_t kPixel[] = {10, 20, 30};

void BM_FillQz(benchmark::State& state, int channels, int width, int height) {
  BenchImage img(TYP_UINT8, width, height, channels);
  for (auto _ : state) {
    if (piximg::Fill<std::uint8_t>(img.img(), kPixel) != 0) state.SkipWithError("fill failed");
    benchmark::DoNotOptimize(img.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  Finish(state, width, height);
}

void BM_FillOpenCv(benchmark::State& state, int channels, int width, int height) {
  BenchImage img(TYP_UINT8, width, height, channels);
  cv::Mat m = img.Mat(CV_8U);
  const cv::Scalar value(kPixel[0], kPixel[1], kPixel[2]);
  for (auto _ : state) {
    m.setTo(value);
    benchmark::DoNotOptimize(m.data);
    benchmark::ClobberMemory();
  }
  Finish(state, width, height);
}

void BM_DropAlphaQz(benchmark::State& state, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, 4, 1), dst(TYP_UINT8, width, height, 3, 2);
  const std::size_t list[] = {0, 1, 2};
  for (auto _ : state) {
    if (piximg::CopyChannels<std::uint8_t>(dst.img(), src.img(), list, list, 3) != 0)
      state.SkipWithError("channel copy failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  Finish(state, width, height);
}

void BM_DropAlphaOpenCv(benchmark::State& state, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, 4, 1), dst(TYP_UINT8, width, height, 3, 2);
  cv::Mat s = src.Mat(CV_8U), d = dst.Mat(CV_8U);
  const int from_to[] = {0, 0, 1, 1, 2, 2};
  for (auto _ : state) {
    cv::mixChannels(&s, 1, &d, 1, from_to, 3);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  Finish(state, width, height);
}

#define MOVER_CASE(op, name, ch, w, h)                                                   \
  BENCHMARK_CAPTURE(BM_##op##Qz, name, ch, w, h)->Name(#op "/" #name "/qz");            \
  BENCHMARK_CAPTURE(BM_##op##OpenCv, name, ch, w, h)->Name(#op "/" #name "/opencv")

MOVER_CASE(Copy, u8_4000x3000, 1, 4000, 3000);
MOVER_CASE(Copy, u8x3_4000x3000, 3, 4000, 3000);
MOVER_CASE(Copy, u8_300x60, 1, 300, 60);
MOVER_CASE(Copy, u8x3_300x60, 3, 300, 60);
MOVER_CASE(Fill, u8_4000x3000, 1, 4000, 3000);
MOVER_CASE(Fill, u8x3_4000x3000, 3, 4000, 3000);
MOVER_CASE(Fill, u8_300x60, 1, 300, 60);
MOVER_CASE(Fill, u8x3_300x60, 3, 300, 60);

BENCHMARK_CAPTURE(BM_DropAlphaQz, 4000x3000, 4000, 3000)->Name("CopyChannels/drop4th_u8_4000x3000/qz");
BENCHMARK_CAPTURE(BM_DropAlphaOpenCv, 4000x3000, 4000, 3000)
    ->Name("CopyChannels/drop4th_u8_4000x3000/opencv");
BENCHMARK_CAPTURE(BM_DropAlphaQz, 300x60, 300, 60)->Name("CopyChannels/drop4th_u8_300x60/qz");
BENCHMARK_CAPTURE(BM_DropAlphaOpenCv, 300x60, 300, 60)->Name("CopyChannels/drop4th_u8_300x60/opencv");

}  // namespace
