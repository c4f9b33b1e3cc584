// Connected components of a 3000 x 2000 page mask and of a random mask, and the
// zero regions of the page, beside cv::connectedComponentsWithStats and
// cv::connectedComponents. Each call makes its own state (init, find, free),
// as the callers do.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/bench/page_images.h"
#include "piximg/conn_comps.h"
#include "piximg/label_zero_regions.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::kPageHeight;
using piximg_bench::kPageWidth;
using piximg_bench::SetPixelRate;

constexpr std::int64_t kPixels = std::int64_t{kPageWidth} * kPageHeight;

// The page, or random pixels of which about half are set.
void DrawMask(PixImg& img, bool random) {
  if (!random) return piximg_bench::DrawMaskPage(img);
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t* row = RowPtr(img, y);
    for (int x = 0; x < img.width; ++x) row[x] = row[x] & 1 ? 255 : 0;
  }
}

void BM_ConnCompsQz(benchmark::State& state, bool random, ConnectivityType connectivity) {
  BenchImage mask(TYP_UINT8, kPageWidth, kPageHeight, 1);
  DrawMask(mask.img(), random);
  for (auto _ : state) {
    CCState* cc = nullptr;
    ConnComp* first = nullptr;
    if (InitializeCCState(&cc, kPageWidth, false, connectivity) != 0 ||
        FindConnComps(&first, cc, &mask.img()) != 0)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(first);
    FreeCCState(cc);
  }
  SetPixelRate(state, kPixels);
}

void BM_ConnCompsOpenCv(benchmark::State& state, bool random, ConnectivityType connectivity) {
  BenchImage mask(TYP_UINT8, kPageWidth, kPageHeight, 1);
  DrawMask(mask.img(), random);
  const cv::Mat m = mask.Mat(CV_8U);
  cv::Mat labels, stats, centroids;
  const int neighbours = connectivity == CT_8_CONNECTED ? 8 : 4;
  for (auto _ : state) {
    const int n = cv::connectedComponentsWithStats(m, labels, stats, centroids, neighbours, CV_32S);
    benchmark::DoNotOptimize(n);
  }
  SetPixelRate(state, kPixels);
}

void BM_ZeroRegionsQz(benchmark::State& state) {
  BenchImage mask(TYP_UINT8, kPageWidth, kPageHeight, 1);
  BenchImage labels(TYP_UINT32, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawMaskPage(mask.img());
  for (auto _ : state) {
    std::uint32_t count = 0;
    if (LabelZeroRegions(&labels.img(), &mask.img(), &count) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(count);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

// OpenCV labels the set pixels: it is given the inverted mask, made once.
void BM_ZeroRegionsOpenCv(benchmark::State& state) {
  BenchImage mask(TYP_UINT8, kPageWidth, kPageHeight, 1);
  piximg_bench::DrawMaskPage(mask.img());
  const cv::Mat zeros = mask.Mat(CV_8U) == 0;
  cv::Mat labels;
  for (auto _ : state) {
    const int n = cv::connectedComponents(zeros, labels, 4, CV_32S);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, kPixels);
}

#define CC_CASE(name, random, connectivity)                              \
  BENCHMARK_CAPTURE(BM_ConnCompsQz, name, random, connectivity)          \
      ->Name("ConnComps/" #name "/qz")                                   \
      ->Unit(benchmark::kMillisecond);                                   \
  BENCHMARK_CAPTURE(BM_ConnCompsOpenCv, name, random, connectivity)      \
      ->Name("ConnComps/" #name "/opencv")                               \
      ->Unit(benchmark::kMillisecond)

CC_CASE(page_8, false, CT_8_CONNECTED);
CC_CASE(page_4, false, CT_4_CONNECTED);
CC_CASE(random_8, true, CT_8_CONNECTED);
CC_CASE(random_4, true, CT_4_CONNECTED);

BENCHMARK(BM_ZeroRegionsQz)->Name("LabelZeroRegions/page/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZeroRegionsOpenCv)
    ->Name("LabelZeroRegions/page/opencv")
    ->Unit(benchmark::kMillisecond);

}  // namespace
