// GetImageGradient (both outputs) on real32 and int16 images of 2000 x 2000
// beside OpenCV's two calls for dx and dy, one thread each: the straight
// cross (code 0 halved, code 1 not) beside cv::Sobel with ksize 1 and
// BORDER_REPLICATE under BO_REPEAT, Scharr (code 9 without the division)
// under BO_VOID beside cv::Scharr. And DetectCannyEdges on a 1000 x 700 crop
// of a scanned page with sigma 1.4 beside cv::GaussianBlur with the same
// window followed by cv::Canny (L2 magnitude), and beside cv::Canny alone.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/bench/page_images.h"
#include "piximg/canny.h"
#include "piximg/cpu_features.h"
#include "piximg/gradient.h"
#include "piximg/record.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

constexpr int kSide = 2000;

struct Case {
  int type, cv_depth;
  int method;
  bool sse;
};

// Samples 0 .. 255.
void FillPicture(PixImg& img) {
  std::mt19937 rng(9);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const int v = static_cast<int>(rng() % 256);
      if (img.scalar_type == TYP_REAL32)
        piximg::GetLine<real32_t>(img, y)[x] = static_cast<float>(v);
      else
        piximg::GetLine<std::int16_t>(img, y)[x] = static_cast<std::int16_t>(v);
    }
}

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(c.type, kSide, kSide, 1), dx(c.type, kSide, kSide, 1), dy(c.type, kSide, kSide, 1);
  FillPicture(src.img());
  const BorderOption border = c.method >= GMO_SCHARR_32 ? BO_VOID : BO_REPEAT;
  piximg_testing::ForceNoAvx2(c.sse);
  for (auto _ : state) {
    if (GetImageGradient(&dx.img(), &dy.img(), &src.img(), static_cast<GradientMethod>(c.method),
                         border) != 0)
      state.SkipWithError("GetImageGradient failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, std::int64_t{kSide} * kSide);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  BenchImage src(c.type, kSide, kSide, 1), dx(c.type, kSide, kSide, 1), dy(c.type, kSide, kSide, 1);
  FillPicture(src.img());
  cv::Mat s = src.Mat(c.cv_depth), mx = dx.Mat(c.cv_depth), my = dy.Mat(c.cv_depth);
  const double scale = c.method == GMO_STRAIGHT_CROSS ? 0.5 : 1.0;
  for (auto _ : state) {
    if (c.method >= GMO_SCHARR_32) {
      cv::Scharr(s, mx, c.cv_depth, 1, 0, 1.0, 0.0, cv::BORDER_REPLICATE);
      cv::Scharr(s, my, c.cv_depth, 0, 1, 1.0, 0.0, cv::BORDER_REPLICATE);
    } else {
      cv::Sobel(s, mx, c.cv_depth, 1, 0, 1, scale, 0.0, cv::BORDER_REPLICATE);
      cv::Sobel(s, my, c.cv_depth, 0, 1, 1, scale, 0.0, cv::BORDER_REPLICATE);
    }
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, std::int64_t{kSide} * kSide);
}

struct Page {
  BenchImage whole{TYP_UINT8, piximg_bench::kPageWidth, piximg_bench::kPageHeight, 1};
  PixImg crop{};
  Page() {
    piximg_bench::DrawGreyPage(whole.img());
    MakeRegionView(crop, whole.img(), 100, 80, 1000, 700, false);
  }
  cv::Mat Mat() {
    return cv::Mat(700, 1000, CV_8U, crop.p_zero_line, static_cast<std::size_t>(crop.stride));
  }
};

void BM_CannyQz(benchmark::State& state, bool sse) {
  Page page;
  BenchImage dst(TYP_UINT8, 1000, 700, 1);
  piximg_testing::ForceNoAvx2(sse);
  for (auto _ : state) {
    if (piximg::DetectCannyEdges<std::uint8_t>(dst.img(), page.crop, 1.4f, 0.1f, 0.3f) != 0)
      state.SkipWithError("DetectCannyEdges failed");
    benchmark::ClobberMemory();
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, 1000 * 700);
}

void BM_CannyOpenCv(benchmark::State& state, bool smooth) {
  Page page;
  cv::Mat src = page.Mat(), blurred, edges;
  for (auto _ : state) {
    if (smooth) {
      cv::GaussianBlur(src, blurred, cv::Size(9, 9), 1.4, 1.4, cv::BORDER_REPLICATE);
      cv::Canny(blurred, edges, 50, 150, 3, true);
    } else {
      cv::Canny(src, edges, 50, 150, 3, true);
    }
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 1000 * 700);
}

const bool kRegistered = [] {
  const struct {
    const char* name;
    int type, depth;
  } types[] = {{"f32", TYP_REAL32, CV_32F}, {"i16", TYP_INT16, CV_16S}};
  const struct {
    const char* name;
    int method;
  } methods[] = {{"cross", GMO_STRAIGHT_CROSS}, {"cross_draft", GMO_STRAIGHT_CROSS_DRAFT},
                 {"scharr_draft", GMO_SCHARR_DRAFT}};
  for (const auto& t : types)
    for (const auto& m : methods)
      for (const bool sse : {false, true}) {
        const std::string base = std::string("Gradient/") + t.name + "_2000x2000_" + m.name +
                                 (sse ? "_sse" : "");
        const Case c{t.type, t.depth, m.method, sse};
        RegisterPair(base, BM_Qz, BM_OpenCv, c);
      }
  for (const bool sse : {false, true}) {
    const std::string base = std::string("Canny/page_1000x700_s1.4") + (sse ? "_sse" : "");
    benchmark::RegisterBenchmark((base + "/qz").c_str(), BM_CannyQz, sse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/opencv").c_str(), BM_CannyOpenCv, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/opencv_unsmoothed").c_str(), BM_CannyOpenCv, false)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
