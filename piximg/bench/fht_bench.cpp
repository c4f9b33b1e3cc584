// The Fast Hough Transforms (no library offers them in the same form: OpenCV's
// core and imgproc have none, its ximgproc module is not packaged) in
// absolute figures, ns per accumulator sample, with the AVX2 kernels on
// ("/qz") and off ("/qz_sse"); and, beside OpenCV on one thread, the box mean
// of the structure tensor (cv::blur under BORDER_REFLECT) and the box-mode
// structure tensor (filter2D central differences, products, blur and the
// centring subtraction).

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/fht.h"
#include "piximg/record.h"
#include "piximg/structure_tensor.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::FillReals;

void SetSampleCost(benchmark::State& state, std::int64_t samples) {
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(samples) * state.iterations() / 1e9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["samples"] = static_cast<double>(samples);
}

// One typed transform of a w x h source.
template <typename TDst, typename TSrc, AngleRangeOption ARO, CoOp COOP, HoughDirectionOption HDO>
void BM_Typed(benchmark::State& state, int w, int h, bool sse) {
  BenchImage src(PixTypeOf<TSrc>::value, w, h, 1);
  if constexpr (std::is_same_v<TSrc, real32_t>) FillReals(src.img());
  piximg::ImageGuard acc;
  if (piximg::CloneFHTPrototype(acc.get(), src.img(), static_cast<PixTyp>(PixTypeOf<TDst>::value), ARO) != 0)
    std::abort();
  piximg_testing::ForceNoAvx2(sse);
  for (auto _ : state) {
    if (piximg::FastHoughTransform<TDst, TSrc, ARO, COOP, HDO>(acc.get(), src.img()) != 0)
      state.SkipWithError("FastHoughTransform failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetSampleCost(state, std::int64_t{acc->width} * acc->height);
}

void BM_Fht2(benchmark::State& state, int n, bool sse) {
  BenchImage src(TYP_UINT8, n, n, 1), dst(TYP_UINT16, n, n, 1);
  int level = 0;
  while ((1 << level) < n) ++level;
  PixImg* p[] = {&dst.img()};
  piximg_testing::ForceNoAvx2(sse);
  for (auto _ : state) {
    if (piximg::FHT2<std::uint16_t, std::uint8_t, COOP_ADD>(p, src.img(), level, level, true, true) != 0)
      state.SkipWithError("FHT2 failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetSampleCost(state, std::int64_t{n} * n);
}

void BM_Recursive(benchmark::State& state, int w, int h, bool sse) {
  BenchImage src(TYP_REAL32, w, h, 1), dst(TYP_REAL32, w, h, 1);
  FillReals(src.img());
  piximg_testing::ForceNoAvx2(sse);
  for (auto _ : state) {
    if (RecursiveFastHoughTransform(&dst.img(), &src.img(), COOP_ADD, true, false, 0.0f) != 0)
      state.SkipWithError("RecursiveFastHoughTransform failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetSampleCost(state, std::int64_t{w} * h);
}

constexpr int kSide = 1024;

void BM_BoxMeanQz(benchmark::State& state, int r) {
  BenchImage src(TYP_REAL32, kSide, kSide, 1), dst(TYP_REAL32, kSide, kSide, 1);
  FillReals(src.img());
  for (auto _ : state) {
    if (BoxMeanFilterReal32Kernel(dst.img(), src.img(), r, r) != 0) state.SkipWithError("box mean failed");
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kSide} * kSide);
}

void BM_BoxMeanCv(benchmark::State& state, int r) {
  BenchImage src(TYP_REAL32, kSide, kSide, 1), dst(TYP_REAL32, kSide, kSide, 1);
  FillReals(src.img());
  const cv::Mat s = src.Mat(CV_32F);
  cv::Mat d = dst.Mat(CV_32F);
  for (auto _ : state) {
    cv::blur(s, d, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_REFLECT);
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, std::int64_t{kSide} * kSide);
}

constexpr int kTensorRadius = 3;

void BM_TensorQz(benchmark::State& state, int side) {
  BenchImage src(TYP_REAL32, side, side, 1), j11(TYP_REAL32, side, side, 1), j12(TYP_REAL32, side, side, 1),
      j22(TYP_REAL32, side, side, 1);
  FillReals(src.img());
  for (auto _ : state) {
    if (StructureTensor(j11.img(), j12.img(), j22.img(), src.img(), true, true, kTensorRadius, kTensorRadius,
                        nullptr) != 0)
      state.SkipWithError("StructureTensor failed");
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, std::int64_t{side} * side);
}

void BM_TensorCv(benchmark::State& state, int side) {
  BenchImage src(TYP_REAL32, side, side, 1);
  FillReals(src.img());
  const cv::Mat s = src.Mat(CV_32F);
  const cv::Mat kx = (cv::Mat_<float>(1, 3) << -1, 0, 1), ky = kx.t();
  const cv::Size window(2 * kTensorRadius + 1, 2 * kTensorRadius + 1);
  cv::Mat ix, iy, p, j11, j12, j22, mx, my;
  for (auto _ : state) {
    cv::filter2D(s, ix, CV_32F, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::filter2D(s, iy, CV_32F, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::multiply(ix, ix, p);
    cv::blur(p, j11, window, cv::Point(-1, -1), cv::BORDER_REFLECT);
    cv::multiply(ix, iy, p);
    cv::blur(p, j12, window, cv::Point(-1, -1), cv::BORDER_REFLECT);
    cv::multiply(iy, iy, p);
    cv::blur(p, j22, window, cv::Point(-1, -1), cv::BORDER_REFLECT);
    cv::blur(ix, mx, window, cv::Point(-1, -1), cv::BORDER_REFLECT);
    cv::blur(iy, my, window, cv::Point(-1, -1), cv::BORDER_REFLECT);
    cv::multiply(mx, mx, p);
    cv::subtract(j11, p, j11);
    cv::multiply(mx, my, p);
    cv::subtract(j12, p, j12);
    cv::multiply(my, my, p);
    cv::subtract(j22, p, j22);
    benchmark::DoNotOptimize(j22.data);
    benchmark::ClobberMemory();
  }
  piximg_bench::SetPixelRate(state, std::int64_t{side} * side);
}

const bool kRegistered = [] {
  auto both = [](const std::string& base, const std::function<void(benchmark::State&, bool)>& run) {
    benchmark::RegisterBenchmark((base + "/qz").c_str(), [run](benchmark::State& s) { run(s, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "/qz_sse").c_str(), [run](benchmark::State& s) { run(s, true); })
        ->Unit(benchmark::kMicrosecond);
  };
  for (int n : {256, 512})
    both("FastHough/r32_u8_315_135_deskew_" + std::to_string(n) + "x" + std::to_string(n),
         [n](benchmark::State& s, bool sse) {
           BM_Typed<real32_t, std::uint8_t, ARO_315_135, COOP_ADD, HDO_DESKEW>(s, n, n, sse);
         });
  both("FastHough/u16_u8_45_135_deskew_1024x256", [](benchmark::State& s, bool sse) {
    BM_Typed<std::uint16_t, std::uint8_t, ARO_45_135, COOP_ADD, HDO_DESKEW>(s, 1024, 256, sse);
  });
  both("FastHough/r32_ctr_hor_deskew_1024x64", [](benchmark::State& s, bool sse) {
    BM_Typed<real32_t, real32_t, ARO_CTR_HOR, COOP_ADD, HDO_DESKEW>(s, 1024, 64, sse);
  });
  both("FHT2/u16_u8_256x256", [](benchmark::State& s, bool sse) { BM_Fht2(s, 256, sse); });
  both("RecursiveFHT/r32_add_64x32", [](benchmark::State& s, bool sse) { BM_Recursive(s, 64, 32, sse); });
  for (int r : {1, 7, 31}) {
    const std::string base = "BoxMeanReal32/1024x1024_r" + std::to_string(r);
    benchmark::RegisterBenchmark((base + "/qz").c_str(), BM_BoxMeanQz, r)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/opencv").c_str(), BM_BoxMeanCv, r)->Unit(benchmark::kMillisecond);
  }
  for (int side : {256, 1024}) {
    const std::string base = "StructureTensorBox/" + std::to_string(side) + "_r3_centred";
    benchmark::RegisterBenchmark((base + "/qz").c_str(), BM_TensorQz, side)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/opencv").c_str(), BM_TensorCv, side)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
