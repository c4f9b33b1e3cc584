// The mirrored-border byte dilation beside OpenCV's dilate with a
// rectangular element (BORDER_REFLECT): a 1000 x 200 zone mask with the zone
// checks' window (wings 15 and 10), and a 2000 x 1400 page with small and
// large wings, whose cost per sample should not grow with the wing.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "piximg/bench/bench_util.h"
#include "piximg/morphology.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

void BM_DilateQz(benchmark::State& state, int width, int height, int wing_x, int wing_y) {
  BenchImage src(TYP_UINT8, width, height, 1, 1);
  BenchImage dst(TYP_UINT8, width, height, 1, 2);
  for (auto _ : state) {
    if (piximg::MorphDilate<std::uint8_t, BO_SYMMETRIC>(dst.img(), src.img(), wing_x, wing_y) != 0)
      state.SkipWithError("MorphDilate failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_DilateOpenCv(benchmark::State& state, int width, int height, int wing_x, int wing_y) {
  BenchImage src(TYP_UINT8, width, height, 1, 1);
  BenchImage dst(TYP_UINT8, width, height, 1, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = dst.Mat(CV_8U);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * wing_x + 1, 2 * wing_y + 1));
  for (auto _ : state) {
    cv::dilate(s, d, element, cv::Point(-1, -1), 1, cv::BORDER_REFLECT);
    benchmark::DoNotOptimize(d.data);
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define QZ_DILATE_CASE(name, w, h, wx, wy)                                        \
  BENCHMARK_CAPTURE(BM_DilateQz, name, w, h, wx, wy)->Name("Dilate/" #name "/qz"); \
  BENCHMARK_CAPTURE(BM_DilateOpenCv, name, w, h, wx, wy)->Name("Dilate/" #name "/opencv");

QZ_DILATE_CASE(zone_mask_15x10, 1000, 200, 15, 10)
QZ_DILATE_CASE(page_1x1, 2000, 1400, 1, 1)
QZ_DILATE_CASE(page_15x10, 2000, 1400, 15, 10)
QZ_DILATE_CASE(page_60x60, 2000, 1400, 60, 60)

}  // namespace
