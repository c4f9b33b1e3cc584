// AverFilterImage beside cv::blur (BO_REPEAT beside BORDER_REPLICATE), one
// thread each: uint8, int16 and real32 images of page size with one and three
// channels, a zone and a tile, for wings 1 to 128 (127 and 128 bound the
// 16-bit sums of 8-bit samples). The page cases run once more with the AVX2
// kernels switched off ("_sse").

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/box_filter.h"
#include "piximg/cpu_features.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::FillReals;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

struct Case {
  int type, cv_depth;
  int width, height, channels;
  int wing;
  bool sse;
};

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1), dst(c.type, c.width, c.height, c.channels);
  if (c.type == TYP_REAL32) FillReals(src.img());
  piximg_testing::ForceNoAvx2(c.sse);
  for (auto _ : state) {
    if (AverFilterImage(&dst.img(), &src.img(), c.wing, c.wing, BO_REPEAT) != 0)
      state.SkipWithError("AverFilterImage failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1), dst(c.type, c.width, c.height, c.channels);
  if (c.type == TYP_REAL32) FillReals(src.img());
  const cv::Mat s = src.Mat(c.cv_depth);
  cv::Mat d = dst.Mat(c.cv_depth);
  const cv::Size window(2 * c.wing + 1, 2 * c.wing + 1);
  for (auto _ : state) {
    cv::blur(s, d, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    int type, depth;
  } types[] = {{"u8", TYP_UINT8, CV_8U}, {"i16", TYP_INT16, CV_16S}, {"r32", TYP_REAL32, CV_32F}};
  const struct {
    int width, height, channels;
    bool page;
  } sizes[] = {{3000, 2000, 1, true}, {3000, 2000, 3, true}, {800, 500, 1, false}, {32, 32, 1, false}};
  for (const auto& t : types)
    for (const auto& s : sizes)
      for (const int wing : {1, 3, 15, 60, 127, 128})
        for (const bool sse : {false, true}) {
          if (sse && !s.page) continue;
          const Case c{t.type, t.depth, s.width, s.height, s.channels, wing, sse};
          const std::string base = std::string("AverFilter/") + t.name + "_" +
                                   std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                                   std::to_string(s.channels) + "_w" + std::to_string(wing) +
                                   (sse ? "_sse" : "");
          const auto unit = s.page ? benchmark::kMillisecond : benchmark::kMicrosecond;
          RegisterPair(base, BM_Qz, BM_OpenCv, c, unit);
        }
  return true;
}();

}  // namespace
