// GaussFilterImage kind 0 on real32 images of 2000 x 2000 beside
// cv::sepFilter2D with the same taps and cv::GaussianBlur on CV_32F, one
// thread each, for sigmas 0.5, 1, 2 and 5 and every border option (OpenCV's
// BORDER_REFLECT stands beside BO_SYMMETRIC, BORDER_CONSTANT beside
// BO_CONSTANT and BORDER_REPLICATE beside the others: OpenCV's filters take
// no wrapping border); BO_REPEAT also without AVX2 ("_sse").

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/gauss_filter.h"
#include "piximg/gauss_weights.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr int kSide = 2000;

struct Case {
  float sigma;
  BorderOption border;
  int cv_border;
  bool sse;
};

int Wing(float sigma) { return static_cast<int>(static_cast<double>(3.0f * sigma) + 0.5); }

// Samples 0 .. 255 with fractions, on an image with a margin of 20 pixels
// (BO_IGNORE reads it).
struct Picture {
  BenchImage whole{TYP_REAL32, kSide + 40, kSide + 40, 1};
  PixImg inner{};
  Picture() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    for (int y = 0; y < whole.img().height; ++y) {
      auto* row = reinterpret_cast<float*>(RowPtr(whole.img(), y));
      for (int x = 0; x < whole.img().width; ++x) row[x] = value(rng);
    }
    MakeRegionView(inner, whole.img(), 20, 20, kSide, kSide, false);
  }
  cv::Mat Mat() {
    return cv::Mat(kSide, kSide, CV_32F, inner.p_zero_line, static_cast<std::size_t>(inner.stride));
  }
};

void BM_Qz(benchmark::State& state, Case c) {
  Picture src;
  BenchImage dst(TYP_REAL32, kSide, kSide, 1);
  const float value = 3.0f;
  piximg_testing::ForceNoAvx2(c.sse);
  for (auto _ : state) {
    if (GaussFilterImage(&dst.img(), &src.inner, c.sigma, c.sigma, c.border, 0, &value) != 0)
      state.SkipWithError("GaussFilterImage failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, std::int64_t{kSide} * kSide);
}

void BM_SepFilter(benchmark::State& state, Case c) {
  Picture src;
  BenchImage dst(TYP_REAL32, kSide, kSide, 1);
  cv::Mat s = src.Mat(), d = dst.Mat(CV_32F);
  const int wing = Wing(c.sigma);
  std::vector<float> taps(2 * wing + 1);
  ComputeGaussWeights(taps.data(), wing, c.sigma);
  const cv::Mat kernel(1, 2 * wing + 1, CV_32F, taps.data());
  for (auto _ : state) {
    cv::sepFilter2D(s, d, CV_32F, kernel, kernel, cv::Point(-1, -1), 0.0, c.cv_border);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kSide} * kSide);
}

void BM_GaussianBlur(benchmark::State& state, Case c) {
  Picture src;
  BenchImage dst(TYP_REAL32, kSide, kSide, 1);
  cv::Mat s = src.Mat(), d = dst.Mat(CV_32F);
  const int k = 2 * Wing(c.sigma) + 1;
  for (auto _ : state) {
    cv::GaussianBlur(s, d, cv::Size(k, k), c.sigma, c.sigma, c.cv_border);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kSide} * kSide);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    BorderOption border;
    int cv_border;
  } borders[] = {{"repeat", BO_REPEAT, cv::BORDER_REPLICATE},
                 {"cyclic", BO_CYCLIC, cv::BORDER_REPLICATE},
                 {"symmetric", BO_SYMMETRIC, cv::BORDER_REFLECT},
                 {"constant", BO_CONSTANT, cv::BORDER_CONSTANT},
                 {"void", BO_VOID, cv::BORDER_REPLICATE},
                 {"ignore", BO_IGNORE, cv::BORDER_REPLICATE}};
  for (const float sigma : {0.5f, 1.0f, 2.0f, 5.0f})
    for (const auto& b : borders)
      for (const bool sse : {false, true}) {
        if (sse && b.border != BO_REPEAT) continue;
        const Case c{sigma, b.border, b.cv_border, sse};
        std::string sig = std::to_string(sigma);
        sig.erase(sig.find_last_not_of('0') + 1);
        if (sig.back() == '.') sig.pop_back();
        const std::string base = std::string("GaussReal/f32_2000x2000_s") + sig + "_" + b.name +
                                 (sse ? "_sse" : "");
        benchmark::RegisterBenchmark((base + "/qz").c_str(), BM_Qz, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/sepfilter").c_str(), BM_SepFilter, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/gaussianblur").c_str(), BM_GaussianBlur, c)
            ->Unit(benchmark::kMillisecond);
      }
  return true;
}();

}  // namespace
