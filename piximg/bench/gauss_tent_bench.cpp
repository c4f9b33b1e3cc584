// GaussFilterImage kind 2 (the tent) beside two cv::blur passes of ksize
// r + 1 (a tent of radius r is the convolution of two boxes of r + 1), one
// thread each, BO_REPEAT beside BORDER_REPLICATE: uint8, uint16, real32 and
// real64 pages of 3000 x 2000 with one and three channels at sigma 2 and 40
// (radii 4 and 80); the cost per pixel should not grow with sigma.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/gauss_filter.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

struct Case {
  int type, cv_depth, width, height, channels;
  float sigma;
};

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1), dst(c.type, c.width, c.height, c.channels);
  for (auto _ : state) {
    if (GaussFilterImage(&dst.img(), &src.img(), c.sigma, c.sigma, BO_REPEAT, 2) != 0)
      state.SkipWithError("GaussFilterImage failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  cv::setNumThreads(1);
  BenchImage src(c.type, c.width, c.height, c.channels, 1), dst(c.type, c.width, c.height, c.channels);
  cv::Mat s = src.Mat(c.cv_depth), d = dst.Mat(c.cv_depth), t;
  const int k = static_cast<int>(2.0f * c.sigma) + 1;
  for (auto _ : state) {
    cv::blur(s, t, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::blur(t, d, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    int type, depth;
  } types[] = {{"u8", TYP_UINT8, CV_8U},
               {"u16", TYP_UINT16, CV_16U},
               {"f32", TYP_REAL32, CV_32F},
               {"f64", TYP_REAL64, CV_64F}};
  for (const auto& t : types)
    for (const int channels : {1, 3})
      for (const float sigma : {2.0f, 40.0f}) {
        const Case c{t.type, t.depth, 3000, 2000, channels, sigma};
        const std::string base = std::string("GaussTent/") + t.name + "_3000x2000x" +
                                 std::to_string(channels) + "_s" +
                                 std::to_string(static_cast<int>(sigma));
        RegisterPair(base, BM_Qz, BM_OpenCv, c);
      }
  return true;
}();

}  // namespace
