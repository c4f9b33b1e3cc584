// LinTransformImage beside cv::Mat::convertTo: bytes to real32 at 1/255 (the
// table path) on a 4000 x 3000 three-channel scan, byte inversion in place,
// and real32 back to bytes on a 2-megapixel map.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

struct Case {
  int src_type, src_depth, dst_type, dst_depth, width, height, channels;
  double a, b;
};
constexpr Case kToUnit{TYP_UINT8, CV_8U, TYP_REAL32, CV_32F, 4000, 3000, 3, 1.0 / 255, 0};
constexpr Case kInvert{TYP_UINT8, CV_8U, TYP_UINT8, CV_8U, 4000, 3000, 3, -1, 255};
constexpr Case kToBytes{TYP_REAL32, CV_32F, TYP_UINT8, CV_8U, 1920, 1080, 1, 0.5, 10};

// Random bytes read as floats would hold NaNs and subnormal numbers, whose
// slow paths no real map has; real32 sources get values spread over 0..255.
void SpreadReals(BenchImage& image) {
  PixImg& img = image.img();
  if (img.scalar_type != TYP_REAL32) return;
  for (int y = 0; y < img.height; ++y) {
    real32_t* row = piximg::GetLine<real32_t>(img, y);
    for (int i = 0; i < img.width * img.channels; ++i)
      row[i] = static_cast<real32_t>((i * 7919 + y * 31) % 25500) / 100.0f;
  }
}

void BM_LinQz(benchmark::State& state, Case k) {
  BenchImage src(k.src_type, k.width, k.height, k.channels, 1);
  SpreadReals(src);
  BenchImage dst(k.dst_type, k.width, k.height, k.channels, 2);
  for (auto _ : state) {
    if (LinTransformImage(&dst.img(), &src.img(), k.a, k.b) != 0)
      state.SkipWithError("LinTransformImage failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(k.width) * k.height);
}

void BM_LinOpenCv(benchmark::State& state, Case k) {
  BenchImage src(k.src_type, k.width, k.height, k.channels, 1);
  SpreadReals(src);
  BenchImage dst(k.dst_type, k.width, k.height, k.channels, 2);
  const cv::Mat s = src.Mat(k.src_depth);
  cv::Mat d = dst.Mat(k.dst_depth);
  for (auto _ : state) {
    s.convertTo(d, CV_MAKETYPE(k.dst_depth, k.channels), k.a, k.b);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(k.width) * k.height);
}

#define LIN_CASE(name, k)                          \
  BENCHMARK_CAPTURE(BM_LinQz, name, k)             \
      ->Name("LinTransformImage/" #name "/qz")     \
      ->Unit(benchmark::kMillisecond);             \
  BENCHMARK_CAPTURE(BM_LinOpenCv, name, k)         \
      ->Name("LinTransformImage/" #name "/opencv") \
      ->Unit(benchmark::kMillisecond)

LIN_CASE(u8x3_to_r32_unit, kToUnit);
LIN_CASE(u8x3_invert, kInvert);
LIN_CASE(r32_to_u8, kToBytes);

}  // namespace
