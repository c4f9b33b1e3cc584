// Light compensation of a full camera frame beside the same flat-field
// correction done with OpenCV: subtract the black level, multiply by a gain
// map (mean x 256 / map, precomputed in float), add the black level back.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "libvorn/light_compensation.h"
#include "piximg/bench/bench_util.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr uint8_t kBlack = 16;
constexpr uint8_t kMean = 150;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(7);
  for (uint8_t& v : frame) v = static_cast<uint8_t>(kBlack + rng() % 200);
  return frame;
}

// A vignetted calibration map: brightest in the middle.
void FillMap(uint16_t* map) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x - kWidth / 2.0) / kWidth, dy = (y - kHeight / 2.0) / kHeight;
      map[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>((170 - 120 * (dx * dx + dy * dy)) * 256);
    }
}

void BM_Qz(benchmark::State& state, bool plain) {
  const std::vector<uint8_t> input = Frame();
  std::vector<uint8_t> frame = input;
  vorn::lc_data_t entry;
  if (!entry.Allocate(kWidth, kHeight)) std::abort();
  FillMap(entry.map.get());
  entry.mean = kMean;
  for (auto _ : state) {
    state.PauseTiming();
    frame = input;
    state.ResumeTiming();
    if (plain)
      vorn::lightCompensPlain(frame.data(), &entry, kWidth, kHeight, kBlack);
    else
      vorn::lightCompens(frame.data(), &entry, kWidth, kHeight, kBlack);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, int64_t{kWidth} * kHeight);
}

void BM_OpenCv(benchmark::State& state) {
  const std::vector<uint8_t> input = Frame();
  std::vector<uint16_t> map(static_cast<size_t>(kWidth) * kHeight);
  FillMap(map.data());
  cv::Mat gain(kHeight, kWidth, CV_32F);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      gain.at<float>(y, x) = static_cast<float>(kMean * 256.0 / map[static_cast<size_t>(y) * kWidth + x]);
  cv::Mat frame(kHeight, kWidth, CV_8UC1), signal, scaled;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(input.begin(), input.end(), frame.data);
    state.ResumeTiming();
    cv::subtract(frame, cv::Scalar(kBlack), signal);
    cv::multiply(signal, gain, scaled, 1.0, CV_8U);
    cv::add(scaled, cv::Scalar(kBlack), frame);
    benchmark::DoNotOptimize(frame.data);
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, int64_t{kWidth} * kHeight);
}

BENCHMARK_CAPTURE(BM_Qz, vector, false)->Name("Compensate/2592x1944/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCv)->Name("Compensate/2592x1944/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Qz, plain, true)->Name("Compensate/2592x1944_plain/qz")->Unit(benchmark::kMillisecond);

}  // namespace
