// Bilinear demosaicing of a full camera frame beside OpenCV's Bayer to RGB
// conversion (the same formulas; OpenCV also fills the border).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "libvorn/bayer_decode.h"
#include "libvorn/libvorn.h"
#include "piximg/bench/bench_util.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

std::vector<uint8_t> Mosaic() {
  std::vector<uint8_t> m(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(5);
  for (uint8_t& v : m) v = static_cast<uint8_t>(rng());
  return m;
}

void BM_Qz(benchmark::State& state, bool plain) {
  const std::vector<uint8_t> mosaic = Mosaic();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  bool green = false, blue = false;
  vorn::PatternFlags(0xC4, &green, &blue);
  for (auto _ : state) {
    if (plain)
      vorn::DecodeBayerBilinearPlain(mosaic.data(), out.data(), true, true, kWidth, kHeight, false, green, blue,
                                     kWidth * 3);
    else
      DecodeBayerBilinear(mosaic.data(), out.data(), true, true, kWidth, kHeight, false, green, blue, kWidth * 3);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, int64_t{kWidth} * kHeight);
}

void BM_OpenCv(benchmark::State& state) {
  std::vector<uint8_t> mosaic = Mosaic();
  const cv::Mat src(kHeight, kWidth, CV_8UC1, mosaic.data());
  cv::Mat dst(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_BayerBG2RGB);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, int64_t{kWidth} * kHeight);
}

BENCHMARK_CAPTURE(BM_Qz, vector, false)->Name("Bayer/2592x1944/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCv)->Name("Bayer/2592x1944/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Qz, plain, true)->Name("Bayer/2592x1944_plain/qz")->Unit(benchmark::kMillisecond);

}  // namespace
