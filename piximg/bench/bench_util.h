#pragma once
// Shared pieces of the image-core benchmarks: random images held by a guard,
// OpenCV headers over the same pixels, and the MPix/s counter.
//
// Naming: every case is registered twice, "<Op>/<case>/qz" and
// "<Op>/<case>/opencv", so that scripts/bench prints them side by side with
// the time ratio. Everything runs on one thread.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>
#include <string>

#include "piximg/record.h"

namespace piximg_bench {

// OpenCV would otherwise spread its work over every core.
inline const bool kOpenCvSingleThreaded = [] {
  cv::setNumThreads(1);
  return true;
}();

// An allocated image (cloning rule: rows 16-byte aligned) with random bytes.
class BenchImage {
 public:
  BenchImage(int type, int width, int height, int channels, unsigned seed = 1) {
    PixImg proto{};
    proto.scalar_type = type;
    proto.width = width;
    proto.height = height;
    proto.channels = channels;
    if (piximg::ClonePrototype(guard_.get(), proto) != 0) std::abort();
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = RowPtr(guard_.get(), y);
      for (int i = 0; i < guard_->stride; ++i) row[i] = static_cast<std::uint8_t>(rng());
    }
  }
  PixImg& img() { return guard_.get(); }

  // An OpenCV header over the same pixels (no copy). cv_depth: CV_8U, CV_32F, ...
  cv::Mat Mat(int cv_depth) {
    PixImg& i = guard_.get();
    return cv::Mat(i.height, i.width, CV_MAKETYPE(cv_depth, i.channels), i.p_zero_line,
                   static_cast<std::size_t>(i.stride));
  }

 private:
  piximg::ImageGuard guard_;
};

// Real samples within 0 .. 255 for a one-channel or interleaved real32 image
// (random bytes would hold NaN and denormal numbers).
inline void FillReals(PixImg& img) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  for (int y = 0; y < img.height; ++y) {
    auto* row = reinterpret_cast<float*>(RowPtr(img, y));
    for (int i = 0; i < img.width * img.channels; ++i) row[i] = value(rng);
  }
}

inline void SetPixelRate(benchmark::State& state, std::int64_t pixels_per_iteration) {
  state.counters["MPix/s"] = benchmark::Counter(
      static_cast<double>(pixels_per_iteration) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// Registers the pair "<base>/qz" and "<base>/opencv" that scripts/bench
// prints side by side, both run on the same case.
template <typename Case>
void RegisterPair(const std::string& base, void (*qz)(benchmark::State&, Case),
                  void (*opencv)(benchmark::State&, Case), const Case& c,
                  benchmark::TimeUnit unit = benchmark::kMillisecond) {
  benchmark::RegisterBenchmark((base + "/qz").c_str(), qz, c)->Unit(unit);
  benchmark::RegisterBenchmark((base + "/opencv").c_str(), opencv, c)->Unit(unit);
}

}  // namespace piximg_bench
