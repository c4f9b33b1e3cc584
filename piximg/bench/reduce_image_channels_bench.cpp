// The plain-code channel reduction beside OpenCV doing the same work: the
// grey mean beside cv::cvtColor, the largest channel and the spread beside
// cv::split followed by cv::max (and cv::min, cv::subtract).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/reduce_channels.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr int kWidth = 2000, kHeight = 1500;

void BM_Qz(benchmark::State& state, int op, int channels) {
  BenchImage src(TYP_UINT8, kWidth, kHeight, channels);
  BenchImage dst(TYP_UINT8, kWidth, kHeight, 1, 2);
  for (auto _ : state) {
    if (ReduceImageChannels(&dst.img(), &src.img(), op) != 0) state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

void BM_OpenCv(benchmark::State& state, int op, int channels) {
  BenchImage src(TYP_UINT8, kWidth, kHeight, channels);
  BenchImage dst(TYP_UINT8, kWidth, kHeight, 1, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  std::vector<cv::Mat> planes;
  cv::Mat low;
  for (auto _ : state) {
    if (op == COOP_AVE) {
      cv::cvtColor(s, d, channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
    } else {
      cv::split(s, planes);
      cv::max(planes[0], planes[1], d);
      for (int c = 2; c < channels; ++c) cv::max(d, planes[c], d);
      if (op == COOP_ADF) {
        cv::min(planes[0], planes[1], low);
        for (int c = 2; c < channels; ++c) cv::min(low, planes[c], low);
        cv::subtract(d, low, d);
      }
    }
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kWidth) * kHeight);
}

#define REDUCE_CASE(name, op, channels)                                                        \
  BENCHMARK_CAPTURE(BM_Qz, name, op, channels)->Name("ReduceImageChannels/" #name "/qz");      \
  BENCHMARK_CAPTURE(BM_OpenCv, name, op, channels)->Name("ReduceImageChannels/" #name "/opencv")

REDUCE_CASE(ave_u8x3_2000x1500, COOP_AVE, 3);
REDUCE_CASE(ave_u8x4_2000x1500, COOP_AVE, 4);
REDUCE_CASE(max_u8x3_2000x1500, COOP_MAX, 3);
REDUCE_CASE(adf_u8x3_2000x1500, COOP_ADF, 3);

}  // namespace
