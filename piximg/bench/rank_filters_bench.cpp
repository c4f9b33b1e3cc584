// The local-histogram filters beside OpenCV on one thread: the median of a
// colour crop beside cv::medianBlur (replicated border, as BO_REPEAT), and
// the in-place range mean of a page-sized grey image beside cv::blur 9 x 9
// (the same output at r = 1 up to rounding; at r = 0.1 a different, harder
// filter timed against the same reference).

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/rank_filters.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

void BM_MedianQz(benchmark::State& state, int wing) {
  BenchImage src(TYP_UINT8, 1000, 1000, 3);
  BenchImage dst(TYP_UINT8, 1000, 1000, 3, 2);
  for (auto _ : state) {
    if (MedianFilterImage(&dst.img(), &src.img(), wing, wing, BO_REPEAT) != 0) state.SkipWithError("median failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 1000 * 1000);
}

void BM_MedianOpenCv(benchmark::State& state, int wing) {
  BenchImage src(TYP_UINT8, 1000, 1000, 3);
  BenchImage dst(TYP_UINT8, 1000, 1000, 3, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  for (auto _ : state) {
    cv::medianBlur(s, d, 2 * wing + 1);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 1000 * 1000);
}

// In place, as the signature binarizer calls it: the image is restored from a
// copy before every call, outside the timing.
void BM_RangeMeanQz(benchmark::State& state, float r) {
  BenchImage image(TYP_UINT8, 2000, 3000, 1);
  BenchImage original(TYP_UINT8, 2000, 3000, 1);
  cv::Mat work = image.Mat(CV_8U);
  const cv::Mat keep = original.Mat(CV_8U);
  cv::GaussianBlur(keep, keep, cv::Size(5, 5), 1.5);  // a smooth page rather than noise
  for (auto _ : state) {
    state.PauseTiming();
    keep.copyTo(work);
    state.ResumeTiming();
    if (RangeMeanFilterImage(&image.img(), &image.img(), 4, 4, BO_REPEAT, nullptr, r) != 0)
      state.SkipWithError("range mean failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 2000 * 3000);
}

void BM_BlurOpenCv(benchmark::State& state) {
  BenchImage image(TYP_UINT8, 2000, 3000, 1);
  cv::Mat work = image.Mat(CV_8U);
  cv::GaussianBlur(work, work, cv::Size(5, 5), 1.5);
  for (auto _ : state) {
    cv::blur(work, work, cv::Size(9, 9), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 2000 * 3000);
}

#define MEDIAN_CASE(wing)                                                                             \
  BENCHMARK_CAPTURE(BM_MedianQz, wing##wing, wing)->Name("MedianFilter/u8x3_1000x1000_wing" #wing "/qz"); \
  BENCHMARK_CAPTURE(BM_MedianOpenCv, wing##wing, wing)->Name("MedianFilter/u8x3_1000x1000_wing" #wing "/opencv")

MEDIAN_CASE(1);
MEDIAN_CASE(2);
MEDIAN_CASE(5);
MEDIAN_CASE(10);
MEDIAN_CASE(20);

BENCHMARK_CAPTURE(BM_RangeMeanQz, r1, 1.0f)->Name("RangeMeanFilter/u8_2000x3000_wing4_r1_in_place/qz");
BENCHMARK(BM_BlurOpenCv)->Name("RangeMeanFilter/u8_2000x3000_wing4_r1_in_place/opencv");
BENCHMARK_CAPTURE(BM_RangeMeanQz, r01, 0.1f)->Name("RangeMeanFilter/u8_2000x3000_wing4_r0.1_in_place/qz");
BENCHMARK(BM_BlurOpenCv)->Name("RangeMeanFilter/u8_2000x3000_wing4_r0.1_in_place/opencv");

}  // namespace
