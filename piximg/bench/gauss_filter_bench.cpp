// GaussFilterImage kind 0 beside cv::GaussianBlur (the same sigma, ksize
// 2 wing + 1, BO_REPEAT beside BORDER_REPLICATE), one thread each: uint8 and
// uint16 images of page size with one and three channels, a zone, a tile and
// a 16-row strip, for sigmas 0.5, 1, 2 and 5; the page cases in place too
// ("_inplace", both libraries filtering their image onto itself) and with the
// AVX2 kernels switched off ("_sse").

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/gauss_filter.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

struct Case {
  int type, cv_depth;
  int width, height, channels;
  float sigma;
  bool in_place, sse;
};

int Wing(float sigma) { return static_cast<int>(static_cast<double>(3.0f * sigma) + 0.5); }

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1), dst(c.type, c.width, c.height, c.channels);
  PixImg* out = c.in_place ? &src.img() : &dst.img();
  piximg_testing::ForceNoAvx2(c.sse);
  for (auto _ : state) {
    if (GaussFilterImage(out, &src.img(), c.sigma, c.sigma, BO_REPEAT) != 0)
      state.SkipWithError("GaussFilterImage failed");
    benchmark::DoNotOptimize(out->p_zero_line);
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1), dst(c.type, c.width, c.height, c.channels);
  cv::Mat s = src.Mat(c.cv_depth);
  cv::Mat d = c.in_place ? s : dst.Mat(c.cv_depth);
  const int k = 2 * Wing(c.sigma) + 1;
  for (auto _ : state) {
    cv::GaussianBlur(s, d, cv::Size(k, k), c.sigma, c.sigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{c.width} * c.height);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    int type, depth;
  } types[] = {{"u8", TYP_UINT8, CV_8U}, {"u16", TYP_UINT16, CV_16U}};
  const struct {
    int width, height, channels;
    bool page;
  } sizes[] = {{3000, 2000, 1, true}, {3000, 2000, 3, true}, {800, 500, 1, false},
               {32, 32, 1, false},    {4000, 16, 1, false}};
  for (const auto& t : types)
    for (const auto& s : sizes)
      for (const float sigma : {0.5f, 1.0f, 2.0f, 5.0f})
        for (const int variant : {0, 1, 2}) {  // out of place, in place, without AVX2
          if (variant > 0 && !s.page) continue;
          const Case c{t.type, t.depth, s.width, s.height, s.channels, sigma, variant == 1,
                       variant == 2};
          std::string sig = std::to_string(sigma);
          sig.erase(sig.find_last_not_of('0') + 1);
          if (sig.back() == '.') sig.pop_back();
          const std::string base = std::string("GaussFilter/") + t.name + "_" +
                                   std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                                   std::to_string(s.channels) + "_s" + sig +
                                   (variant == 1 ? "_inplace" : variant == 2 ? "_sse" : "");
          const auto unit = s.page ? benchmark::kMillisecond : benchmark::kMicrosecond;
          RegisterPair(base, BM_Qz, BM_OpenCv, c, unit);
        }
  return true;
}();

}  // namespace
