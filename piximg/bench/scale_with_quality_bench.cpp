// The general resampler (ScaleImageWithQuality) beside OpenCV's cv::resize
// doing the same work on one thread: area shrinks (INTER_AREA), nearest
// enlargements (INTER_NEAREST_EXACT, the same rule) and bilinear ones
// (INTER_LINEAR), on bytes, 16-bit and single-precision images, and the
// character-cell shrink called many times per page (time per call).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/scale_with_quality.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

struct Case {
  int type, sw, sh, dw, dh, channels;
};

int CvDepth(int type) {
  switch (type) {
    case TYP_UINT16: return CV_16U;
    case TYP_REAL32: return CV_32F;
    default: return CV_8U;
  }
}

void BM_Qz(benchmark::State& state, Case c, int quality) {
  BenchImage src(c.type, c.sw, c.sh, c.channels);
  BenchImage dst(c.type, c.dw, c.dh, c.channels, 2);
  if (c.type == TYP_REAL32) {  // finite samples
    const cv::Mat s = src.Mat(CV_32F);
    cv::randu(s, -1000.0f, 1000.0f);
  }
  for (auto _ : state) {
    if (ScaleImageWithQuality(&dst.img(), &src.img(), quality) != 0) state.SkipWithError("scale failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.dw) * c.dh);
}

void BM_OpenCv(benchmark::State& state, Case c, int interpolation) {
  BenchImage src(c.type, c.sw, c.sh, c.channels);
  BenchImage dst(c.type, c.dw, c.dh, c.channels, 2);
  const cv::Mat s = src.Mat(CvDepth(c.type));
  if (c.type == TYP_REAL32) cv::randu(s, -1000.0f, 1000.0f);
  cv::Mat d = dst.Mat(CvDepth(c.type));
  for (auto _ : state) {
    cv::resize(s, d, d.size(), 0, 0, interpolation);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.dw) * c.dh);
}

#define RESIZE_CASE(name, quality, interpolation, ...)                                        \
  BENCHMARK_CAPTURE(BM_Qz, name, Case{__VA_ARGS__}, quality)                                  \
      ->Name("ScaleWithQuality/" #name "/qz");                                                \
  BENCHMARK_CAPTURE(BM_OpenCv, name, Case{__VA_ARGS__}, interpolation)                        \
      ->Name("ScaleWithQuality/" #name "/opencv")

// Page frames shrunk for the finders.
RESIZE_CASE(area_u8_4000x3000_to_1000x750, QO_PIXEL, cv::INTER_AREA, TYP_UINT8, 4000, 3000, 1000, 750, 1);
RESIZE_CASE(area_u8x3_4000x3000_to_1000x750, QO_PIXEL, cv::INTER_AREA, TYP_UINT8, 4000, 3000, 1000, 750, 3);
RESIZE_CASE(area_u8_4000x3000_to_1280x960, QO_PIXEL, cv::INTER_AREA, TYP_UINT8, 4000, 3000, 1280, 960, 1);
RESIZE_CASE(area_u8x3_4000x3000_to_1280x960, QO_PIXEL, cv::INTER_AREA, TYP_UINT8, 4000, 3000, 1280, 960, 3);
// Enlargements.
RESIZE_CASE(nearest_u8_1000x750_to_2000x1500, QO_PIXEL, cv::INTER_NEAREST_EXACT, TYP_UINT8, 1000, 750, 2000, 1500, 1);
RESIZE_CASE(nearest_u8x3_1000x750_to_2000x1500, QO_PIXEL, cv::INTER_NEAREST_EXACT, TYP_UINT8, 1000, 750, 2000, 1500, 3);
RESIZE_CASE(linear_u8_1000x750_to_2000x1500, QO_SUBPIXEL, cv::INTER_LINEAR, TYP_UINT8, 1000, 750, 2000, 1500, 1);
RESIZE_CASE(linear_u8x3_1000x750_to_2000x1500, QO_SUBPIXEL, cv::INTER_LINEAR, TYP_UINT8, 1000, 750, 2000, 1500, 3);
// 2-megapixel images of wider samples.
RESIZE_CASE(area_u16_1632x1224_to_816x612, QO_PIXEL, cv::INTER_AREA, TYP_UINT16, 1632, 1224, 816, 612, 1);
RESIZE_CASE(area_u16_1632x1224_to_544x408, QO_PIXEL, cv::INTER_AREA, TYP_UINT16, 1632, 1224, 544, 408, 1);
RESIZE_CASE(nearest_u16_816x612_to_1632x1224, QO_PIXEL, cv::INTER_NEAREST_EXACT, TYP_UINT16, 816, 612, 1632, 1224, 1);
RESIZE_CASE(linear_u16_816x612_to_1632x1224, QO_SUBPIXEL, cv::INTER_LINEAR, TYP_UINT16, 816, 612, 1632, 1224, 1);
RESIZE_CASE(area_r32_1632x1224_to_816x612, QO_PIXEL, cv::INTER_AREA, TYP_REAL32, 1632, 1224, 816, 612, 1);
RESIZE_CASE(nearest_r32_816x612_to_1632x1224, QO_PIXEL, cv::INTER_NEAREST_EXACT, TYP_REAL32, 816, 612, 1632, 1224, 1);
RESIZE_CASE(linear_r32_816x612_to_1632x1224, QO_SUBPIXEL, cv::INTER_LINEAR, TYP_REAL32, 816, 612, 1632, 1224, 1);
// A character cell: one call per iteration, so the time is the time per call.
RESIZE_CASE(cell_u8_32x48_to_16x16, QO_PIXEL, cv::INTER_AREA, TYP_UINT8, 32, 48, 16, 16, 1);

}  // namespace
