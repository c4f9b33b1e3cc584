// IntegrateImage beside cv::integral, one thread each: 8-bit sources into
// u32, i32, f32 and f64 sums (DO_BOTH) and u32 column sums (DO_VERTICAL,
// beside the same cv::integral, which has no such mode) on 4000 x 3000 pages
// with one and three channels and on 1280 x 960, and 64 x 64 tiles for the
// cost of a call. OpenCV's table has one more row and column.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/integral.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

struct Case {
  int type, cv_depth, width, height, channels;
  DirectionOption direction;
};

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(TYP_UINT8, c.width, c.height, c.channels, 1),
      dst(c.type, c.width, c.height, c.channels);
  for (auto _ : state) {
    if (IntegrateImage(&dst.img(), &src.img(), c.direction) != 0)
      state.SkipWithError("IntegrateImage failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  cv::setNumThreads(1);
  BenchImage src(TYP_UINT8, c.width, c.height, c.channels, 1);
  cv::Mat s = src.Mat(CV_8U);
  cv::Mat d(c.height + 1, c.width + 1, CV_MAKETYPE(c.cv_depth, c.channels));
  for (auto _ : state) {
    cv::integral(s, d, c.cv_depth);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    int type, depth;
    DirectionOption direction;
  } kinds[] = {{"u8_u32", TYP_UINT32, CV_32S, DO_BOTH},
               {"u8_i32", TYP_INT32, CV_32S, DO_BOTH},
               {"u8_f32", TYP_REAL32, CV_32F, DO_BOTH},
               {"u8_f64", TYP_REAL64, CV_64F, DO_BOTH},
               {"u8_u32_vertical", TYP_UINT32, CV_32S, DO_VERTICAL}};
  const struct {
    int width, height, channels;
  } sizes[] = {{4000, 3000, 1}, {4000, 3000, 3}, {1280, 960, 1}, {64, 64, 1}};
  for (const auto& k : kinds)
    for (const auto& s : sizes) {
      const Case c{k.type, k.depth, s.width, s.height, s.channels, k.direction};
      const std::string base = std::string("IntegrateImage/") + k.name + "_" +
                               std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                               std::to_string(s.channels);
      const auto unit = s.width > 64 ? benchmark::kMillisecond : benchmark::kMicrosecond;
      RegisterPair(base, BM_Qz, BM_OpenCv, c, unit);
    }
  return true;
}();

}  // namespace
