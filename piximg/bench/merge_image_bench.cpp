// MergeImage beside OpenCV's element-wise operations: two images and an image
// with a one-pixel constant, on a 4000 x 3000 three-channel byte scan and a
// 2-megapixel real32 map; two real32 cases also forced onto the 128-bit path.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

struct Size {
  int type, cv_depth, width, height, channels;
};
constexpr Size kScan{TYP_UINT8, CV_8U, 4000, 3000, 3};
constexpr Size kMap{TYP_REAL32, CV_32F, 1920, 1080, 1};

// Random bytes read as floats would hold NaNs and subnormal numbers, whose
// slow paths no real map has; real32 images get values spread over 0..255.
void SpreadReals(BenchImage& image, int seed) {
  PixImg& img = image.img();
  if (img.scalar_type != TYP_REAL32) return;
  for (int y = 0; y < img.height; ++y) {
    real32_t* row = piximg::GetLine<real32_t>(img, y);
    for (int i = 0; i < img.width * img.channels; ++i)
      row[i] = static_cast<real32_t>((i * 7919 + y * 31 + seed * 101) % 25500) / 100.0f;
  }
}

void BM_MergeQz(benchmark::State& state, Size size, BiOp op, bool with_constant, bool no_avx2) {
  BenchImage a(size.type, size.width, size.height, size.channels, 1);
  BenchImage b(size.type, size.width, size.height, size.channels, 2);
  BenchImage d(size.type, size.width, size.height, size.channels, 3);
  BenchImage constant(size.type, 1, 1, 1, 4);
  SpreadReals(a, 1);
  SpreadReals(b, 2);
  if (size.type == TYP_REAL32) *piximg::GetLine<real32_t>(constant.img(), 0) = 0.25f;
  const PixImg* second = with_constant ? &constant.img() : &b.img();
  piximg_testing::ForceNoAvx2(no_avx2);
  for (auto _ : state) {
    if (MergeImage(&d.img(), &a.img(), second, op) != 0) state.SkipWithError("MergeImage failed");
    benchmark::DoNotOptimize(d.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, static_cast<std::int64_t>(size.width) * size.height);
}

void CvOp(BiOp op, const cv::Mat& a, const cv::Mat& b, cv::Mat& d) {
  switch (op) {
    case BIOP_ADD: cv::add(a, b, d); break;
    case BIOP_ADF: cv::absdiff(a, b, d); break;
    case BIOP_MIN: cv::min(a, b, d); break;
    case BIOP_MAX: cv::max(a, b, d); break;
    default: break;
  }
}

void CvOp(BiOp op, const cv::Mat& a, const cv::Scalar& s, cv::Mat& d) {
  switch (op) {
    case BIOP_ADD: cv::add(a, s, d); break;
    case BIOP_ADF: cv::absdiff(a, s, d); break;
    case BIOP_MIN: cv::min(a, s, d); break;
    case BIOP_MAX: cv::max(a, s, d); break;
    default: break;
  }
}

void BM_MergeOpenCv(benchmark::State& state, Size size, BiOp op, bool with_constant) {
  BenchImage a(size.type, size.width, size.height, size.channels, 1);
  BenchImage b(size.type, size.width, size.height, size.channels, 2);
  BenchImage d(size.type, size.width, size.height, size.channels, 3);
  SpreadReals(a, 1);
  SpreadReals(b, 2);
  const cv::Mat ma = a.Mat(size.cv_depth), mb = b.Mat(size.cv_depth);
  cv::Mat md = d.Mat(size.cv_depth);
  const double constant = size.type == TYP_REAL32 ? 0.25 : 77;
  const cv::Scalar s = cv::Scalar::all(constant);
  for (auto _ : state) {
    if (with_constant)
      CvOp(op, ma, s, md);
    else
      CvOp(op, ma, mb, md);
    benchmark::DoNotOptimize(md.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(size.width) * size.height);
}

#define MERGE_CASE(name, size, op, constant)                     \
  BENCHMARK_CAPTURE(BM_MergeQz, name, size, op, constant, false) \
      ->Name("MergeImage/" #name "/qz")                          \
      ->Unit(benchmark::kMillisecond);                           \
  BENCHMARK_CAPTURE(BM_MergeOpenCv, name, size, op, constant)    \
      ->Name("MergeImage/" #name "/opencv")                      \
      ->Unit(benchmark::kMillisecond)

MERGE_CASE(add_u8x3_image, kScan, BIOP_ADD, false);
MERGE_CASE(absdiff_u8x3_image, kScan, BIOP_ADF, false);
MERGE_CASE(min_u8x3_image, kScan, BIOP_MIN, false);
MERGE_CASE(max_u8x3_image, kScan, BIOP_MAX, false);
MERGE_CASE(add_u8x3_scalar, kScan, BIOP_ADD, true);
MERGE_CASE(absdiff_u8x3_scalar, kScan, BIOP_ADF, true);
MERGE_CASE(min_u8x3_scalar, kScan, BIOP_MIN, true);
MERGE_CASE(max_u8x3_scalar, kScan, BIOP_MAX, true);
MERGE_CASE(add_r32_image, kMap, BIOP_ADD, false);
MERGE_CASE(absdiff_r32_image, kMap, BIOP_ADF, false);
MERGE_CASE(min_r32_image, kMap, BIOP_MIN, false);
MERGE_CASE(max_r32_image, kMap, BIOP_MAX, false);
MERGE_CASE(add_r32_scalar, kMap, BIOP_ADD, true);
MERGE_CASE(max_r32_scalar, kMap, BIOP_MAX, true);

// The 128-bit path alone (processors without AVX2).
BENCHMARK_CAPTURE(BM_MergeQz, add_r32_image_noavx2, kMap, BIOP_ADD, false, true)
    ->Name("MergeImage/add_r32_image_noavx2/qz")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MergeQz, max_r32_scalar_noavx2, kMap, BIOP_MAX, true, true)
    ->Name("MergeImage/max_r32_scalar_noavx2/qz")
    ->Unit(benchmark::kMillisecond);

}  // namespace
