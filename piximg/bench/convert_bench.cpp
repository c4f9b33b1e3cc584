// Scaled conversions beside cv::Mat::convertTo: bytes to real32 at scale
// 1/255 (model input) and real32 back to bytes at scale 255, one- and
// three-channel, at scan size and at field-crop size; the way back also on the
// 128-bit path.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/convert.h"
#include "piximg/cpu_features.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr float kToUnit = 1.0f / 255.0f;

void BM_ToRealQz(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels, 1), dst(TYP_REAL32, width, height, channels, 2);
  for (auto _ : state) {
    if (piximg::ConvertWithScale<real32_t, std::uint8_t>(dst.img(), src.img(), kToUnit, 0.0f) != 0)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_ToRealOpenCv(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_UINT8, width, height, channels, 1), dst(TYP_REAL32, width, height, channels, 2);
  cv::Mat s = src.Mat(CV_8U), d = dst.Mat(CV_32F);
  for (auto _ : state) {
    s.convertTo(d, CV_32F, kToUnit, 0.0);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

// Floats spread over and beyond 0..1, so that both saturations occur.
void SpreadReals(BenchImage& src) {
  PixImg& img = src.img();
  for (int y = 0; y < img.height; ++y) {
    float* row = piximg::GetLine<float>(img, y);
    for (int i = 0; i < img.width * img.channels; ++i)
      row[i] = static_cast<float>((i * 7919 + y * 31) % 1201) / 1000.0f - 0.1f;
  }
}

void BM_ToBytesQz(benchmark::State& state, int channels, int width, int height, bool no_avx2) {
  BenchImage src(TYP_REAL32, width, height, channels, 1);
  SpreadReals(src);
  BenchImage dst(TYP_UINT8, width, height, channels, 2);
  piximg_testing::ForceNoAvx2(no_avx2);
  for (auto _ : state) {
    if (piximg::ConvertWithScale<std::uint8_t, real32_t>(dst.img(), src.img(), 255.0f, 0.0f) != 0)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

void BM_ToBytesOpenCv(benchmark::State& state, int channels, int width, int height) {
  BenchImage src(TYP_REAL32, width, height, channels, 1);
  SpreadReals(src);
  BenchImage dst(TYP_UINT8, width, height, channels, 2);
  cv::Mat s = src.Mat(CV_32F), d = dst.Mat(CV_8U);
  for (auto _ : state) {
    s.convertTo(d, CV_8U, 255.0, 0.0);
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(width) * height);
}

#define TO_REAL_CASE(name, ch, w, h)                                                          \
  BENCHMARK_CAPTURE(BM_ToRealQz, name, ch, w, h)->Name("ConvertU8ToR32/" #name "/qz");       \
  BENCHMARK_CAPTURE(BM_ToRealOpenCv, name, ch, w, h)->Name("ConvertU8ToR32/" #name "/opencv")
#define TO_BYTES_CASE(name, ch, w, h, no_avx2)                                                  \
  BENCHMARK_CAPTURE(BM_ToBytesQz, name, ch, w, h, no_avx2)->Name("ConvertR32ToU8/" #name "/qz"); \
  BENCHMARK_CAPTURE(BM_ToBytesOpenCv, name, ch, w, h)->Name("ConvertR32ToU8/" #name "/opencv")

TO_REAL_CASE(4000x3000, 1, 4000, 3000);
TO_REAL_CASE(x3_4000x3000, 3, 4000, 3000);
TO_REAL_CASE(300x60, 1, 300, 60);
TO_REAL_CASE(x3_300x60, 3, 300, 60);
TO_BYTES_CASE(4000x3000, 1, 4000, 3000, false);
TO_BYTES_CASE(x3_4000x3000, 3, 4000, 3000, false);
TO_BYTES_CASE(300x60, 1, 300, 60, false);
TO_BYTES_CASE(x3_300x60, 3, 300, 60, false);
TO_BYTES_CASE(4000x3000_noavx2, 1, 4000, 3000, true);

}  // namespace
