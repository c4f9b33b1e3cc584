// Channel averaging (grey conversion) of 8-bit images beside OpenCV: a
// cv::transform with a 1 x 3 matrix of 1/3 (the same mean, other rounding),
// and cv::cvtColor to grey as the conversion most code would call. The
// four-channel case runs the transposing shrink.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/reduce_channels.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

void BM_Qz(benchmark::State& state, int channels, int width, int height, bool no_avx2) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, width, height, 1, 2);
  piximg_testing::ForceNoAvx2(no_avx2);
  for (auto _ : state) {
    if (piximg::ReduceChannels<std::uint8_t, std::uint8_t, COOP_AVE>(&dst.img(), &src.img()) != 0)
      state.SkipWithError("average failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_Transform(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, width, height, 1, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  const cv::Mat m(1, channels, CV_32F, cv::Scalar(1.0 / channels));
  for (auto _ : state) {
    cv::transform(s, d, m);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_CvtColor(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels);
  BenchImage dst(TYP_UINT8, width, height, 1, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  const int code = channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY;
  for (auto _ : state) {
    cv::cvtColor(s, d, code);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define AVERAGE_CASE(name, c, w, h)                                                           \
  BENCHMARK_CAPTURE(BM_Qz, name, c, w, h, false)->Name("AverageChannels/" #name "/qz");       \
  BENCHMARK_CAPTURE(BM_Transform, name, c, w, h)->Name("AverageChannels/" #name "/opencv");   \
  BENCHMARK_CAPTURE(BM_CvtColor, name, c, w, h)->Name("AverageChannels/" #name "/cvtcolor")

AVERAGE_CASE(u8x3_4000x3000, 3, 4000, 3000);
AVERAGE_CASE(u8x3_300x60, 3, 300, 60);
AVERAGE_CASE(u8x4_4000x3000, 4, 4000, 3000);
AVERAGE_CASE(u8x4_300x60, 4, 300, 60);

// The 128-bit twin of the three-channel pass, against the same references.
BENCHMARK_CAPTURE(BM_Qz, u8x3_noavx2, 3, 4000, 3000, true)
    ->Name("AverageChannels/u8x3_4000x3000_noavx2/qz");
BENCHMARK_CAPTURE(BM_Transform, u8x3_noavx2, 3, 4000, 3000)
    ->Name("AverageChannels/u8x3_4000x3000_noavx2/opencv");

}  // namespace
