// GaussFilterImage kind 1 beside OpenCV, one thread each, BO_REPEAT beside
// BORDER_REPLICATE, 4000 x 3000 pages with one and three channels: uint8 and
// uint16 (the triangle box) for radii 1, 4, 16 and 64 beside cv::sepFilter2D
// with the same integer kernel of 4r + 1 taps over N (its time should grow
// with r, ours not); real32 and real64 (the recursive filter) for sigma 1
// and 5 beside cv::GaussianBlur at the same sigma (a time reference only: the
// filters differ). The integer cases also run three cv::blur passes of
// ksize 2r + 1, r + 1 and r + 1 ("blur3"), whose product is the same kernel.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/gauss_filter.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

struct Case {
  int type, cv_depth, channels;
  float sigma;
};

constexpr int kWidth = 4000, kHeight = 3000;

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(c.type, kWidth, kHeight, c.channels, 1), dst(c.type, kWidth, kHeight, c.channels);
  for (auto _ : state) {
    if (GaussFilterImage(&dst.img(), &src.img(), c.sigma, c.sigma, BO_REPEAT, 1) != 0)
      state.SkipWithError("GaussFilterImage failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  cv::setNumThreads(1);
  BenchImage src(c.type, kWidth, kHeight, c.channels, 1), dst(c.type, kWidth, kHeight, c.channels);
  cv::Mat s = src.Mat(c.cv_depth), d = dst.Mat(c.cv_depth);
  const bool real = c.cv_depth == CV_32F || c.cv_depth == CV_64F;
  cv::Mat kernel;
  if (!real) {
    const int r = static_cast<int>(c.sigma);
    std::vector<double> k(4 * r + 1, 0.0);
    double total = 0;
    for (int d = -2 * r; d <= 2 * r; ++d) {
      double w = 0;
      for (int m = d - r; m <= d + r; ++m)
        if (m >= -r && m <= r) w += r + 1 - (m < 0 ? -m : m);
      k[d + 2 * r] = w;
      total += w;
    }
    for (double& w : k) w /= total;
    kernel = cv::Mat(k, true);
  }
  for (auto _ : state) {
    if (real)
      cv::GaussianBlur(s, d, cv::Size(0, 0), c.sigma, c.sigma, cv::BORDER_REPLICATE);
    else
      cv::sepFilter2D(s, d, -1, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

void BM_OpenCvBlurs(benchmark::State& state, Case c) {
  cv::setNumThreads(1);
  BenchImage src(c.type, kWidth, kHeight, c.channels, 1), dst(c.type, kWidth, kHeight, c.channels);
  cv::Mat s = src.Mat(c.cv_depth), d = dst.Mat(c.cv_depth), t, u;
  const int r = static_cast<int>(c.sigma);
  for (auto _ : state) {
    cv::blur(s, t, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::blur(t, u, cv::Size(r + 1, r + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::blur(u, d, cv::Size(r + 1, r + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kWidth} * kHeight);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    int type, depth;
    std::vector<float> sigmas;
  } types[] = {{"u8", TYP_UINT8, CV_8U, {1, 4, 16, 64}},
               {"u16", TYP_UINT16, CV_16U, {1, 4, 16, 64}},
               {"f32", TYP_REAL32, CV_32F, {1, 5}},
               {"f64", TYP_REAL64, CV_64F, {1, 5}}};
  for (const auto& t : types)
    for (const int channels : {1, 3})
      for (const float sigma : t.sigmas) {
        const Case c{t.type, t.depth, channels, sigma};
        const std::string base = std::string("GaussKind1/") + t.name + "_4000x3000x" +
                                 std::to_string(channels) + (t.depth == CV_32F || t.depth == CV_64F ? "_s" : "_r") +
                                 std::to_string(static_cast<int>(sigma));
        RegisterPair(base, BM_Qz, BM_OpenCv, c);
        if (t.depth == CV_8U || t.depth == CV_16U)
          benchmark::RegisterBenchmark((base + "/blur3").c_str(), BM_OpenCvBlurs, c)
              ->Unit(benchmark::kMillisecond);
      }
  return true;
}();

}  // namespace
