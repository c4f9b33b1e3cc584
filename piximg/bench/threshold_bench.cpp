// Histogram, Otsu binarisation, box mean and gamma of a 3000 x 2000 grey page
// beside OpenCV doing the same work: cv::calcHist, cv::threshold with
// THRESH_OTSU, cv::blur and cv::LUT.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/bench/page_images.h"
#include "piximg/box_filter.h"
#include "piximg/gamma_correction.h"
#include "piximg/histogram.h"
#include "piximg/niblack.h"
#include "piximg/otsu.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::kPageHeight;
using piximg_bench::kPageWidth;
using piximg_bench::SetPixelRate;

constexpr std::int64_t kPixels = std::int64_t{kPageWidth} * kPageHeight;

void BM_HistogramQz(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  std::uint32_t bins[256];
  PixImg hist{TYP_UINT32, 1, 256, 1, sizeof bins, 0, reinterpret_cast<std::uint8_t*>(bins),
              nullptr};
  const std::uint8_t bounds[2] = {0, 255};
  for (auto _ : state) {
    if (Compute1ChImageHistogram(&hist, bounds, &page.img()) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(bins);
  }
  SetPixelRate(state, kPixels);
}

void BM_HistogramOpenCv(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  const cv::Mat m = page.Mat(CV_8U);
  cv::Mat hist;
  const int channels[] = {0}, sizes[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  for (auto _ : state) {
    cv::calcHist(&m, 1, channels, cv::Mat(), hist, 1, sizes, ranges);
    benchmark::DoNotOptimize(hist.data);
  }
  SetPixelRate(state, kPixels);
}

void BM_OtsuQz(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage mask(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  for (auto _ : state) {
    if (BinarizeOtsuImage(&mask.img(), &page.img(), false) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(mask.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

void BM_OtsuOpenCv(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage mask(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  const cv::Mat src = page.Mat(CV_8U);
  cv::Mat dst = mask.Mat(CV_8U);
  for (auto _ : state) {
    cv::threshold(src, dst, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

void BM_BoxMeanQz(benchmark::State& state, int wing) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage out(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  for (auto _ : state) {
    if (AverFilterImage(&out.img(), &page.img(), wing, wing, BO_REPEAT) != 0)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

void BM_BoxMeanOpenCv(benchmark::State& state, int wing) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage out(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  const cv::Mat src = page.Mat(CV_8U);
  cv::Mat dst = out.Mat(CV_8U);
  const cv::Size window(2 * wing + 1, 2 * wing + 1);
  for (auto _ : state) {
    cv::blur(src, dst, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

// No OpenCV twin: its Niblack lives in the contrib modules, which are not
// installed (and uses another formula).
void BM_NiblackQz(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage out(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  for (auto _ : state) {
    if (BinarizeNiblackImage(&out.img(), &page.img(), 10, 10, 0.3, 10, BO_CYCLIC, false) != 0)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

void BM_GammaQz(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage out(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  for (auto _ : state) {
    if (GammaCorrectionImage(&out.img(), &page.img(), 2.2f) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

// The same table built per call, then cv::LUT.
void BM_GammaOpenCv(benchmark::State& state) {
  BenchImage page(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage out(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawGreyPage(page.img());
  const cv::Mat src = page.Mat(CV_8U);
  cv::Mat dst = out.Mat(CV_8U), table(1, 256, CV_8U);
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i)
      table.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>(
          std::pow(i / 256.0f, 2.2) * 256.0 + 0.5);
    cv::LUT(src, table, dst);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

BENCHMARK(BM_HistogramQz)->Name("Histogram/page/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramOpenCv)->Name("Histogram/page/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtsuQz)->Name("BinarizeOtsu/page/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtsuOpenCv)->Name("BinarizeOtsu/page/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxMeanQz, w10, 10)
    ->Name("AverFilter/page_w10/qz")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxMeanOpenCv, w10, 10)
    ->Name("AverFilter/page_w10/opencv")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NiblackQz)->Name("BinarizeNiblack/page_w10/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammaQz)->Name("Gamma/page/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammaOpenCv)->Name("Gamma/page/opencv")->Unit(benchmark::kMillisecond);

}  // namespace
