// Interleave of one-channel 8-bit planes and deinterleave of a multi-channel
// image, beside cv::merge and cv::split on the same pixels, at scan size and
// at field-crop size. Three and four planes take the direct row pass; four
// planes into a large image store past the cache, as cv::merge does.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "piximg/bench/bench_util.h"
#include "piximg/interleave.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

// A multi-channel image and as many one-channel planes.
struct Planes {
  Planes(int width, int height, int channels) : multi(TYP_UINT8, width, height, channels) {
    for (int k = 0; k < channels; ++k) {
      images.push_back(std::make_unique<BenchImage>(TYP_UINT8, width, height, 1, 2 + k));
      list.push_back(&images.back()->img());
      mats.push_back(images.back()->Mat(CV_8U));
    }
  }
  BenchImage multi;
  std::vector<std::unique_ptr<BenchImage>> images;
  std::vector<PixImg*> list;
  std::vector<cv::Mat> mats;
};

void BM_InterleaveQz(benchmark::State& state, int channels, int width, int height) {
  Planes p(width, height, channels);
  for (auto _ : state) {
    if (piximg::Interleave<std::uint8_t>(p.multi.img(), p.list.data(), p.list.size()) != 0)
      state.SkipWithError("interleave failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_InterleaveCv(benchmark::State& state, int channels, int width, int height) {
  Planes p(width, height, channels);
  cv::Mat out = p.multi.Mat(CV_8U);
  for (auto _ : state) {
    cv::merge(p.mats, out);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_DeinterleaveQz(benchmark::State& state, int channels, int width, int height) {
  Planes p(width, height, channels);
  for (auto _ : state) {
    if (piximg::Deinterleave<std::uint8_t>(p.list.data(), p.multi.img(), p.list.size()) != 0)
      state.SkipWithError("deinterleave failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_DeinterleaveCv(benchmark::State& state, int channels, int width, int height) {
  Planes p(width, height, channels);
  const cv::Mat in = p.multi.Mat(CV_8U);
  for (auto _ : state) {
    cv::split(in, p.mats.data());
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define INTERLEAVE_CASE(name, c, w, h)                                                        \
  BENCHMARK_CAPTURE(BM_InterleaveQz, name, c, w, h)->Name("Interleave/" #name "/qz");         \
  BENCHMARK_CAPTURE(BM_InterleaveCv, name, c, w, h)->Name("Interleave/" #name "/opencv");     \
  BENCHMARK_CAPTURE(BM_DeinterleaveQz, name, c, w, h)->Name("Deinterleave/" #name "/qz");     \
  BENCHMARK_CAPTURE(BM_DeinterleaveCv, name, c, w, h)->Name("Deinterleave/" #name "/opencv")

INTERLEAVE_CASE(u8_3planes_4000x3000, 3, 4000, 3000);
INTERLEAVE_CASE(u8_3planes_300x60, 3, 300, 60);
INTERLEAVE_CASE(u8_4planes_4000x3000, 4, 4000, 3000);
INTERLEAVE_CASE(u8_4planes_300x60, 4, 300, 60);

}  // namespace
