// The warps beside OpenCV, single-threaded, BORDER_CONSTANT: a 1400 x 1000
// three-channel page rectified from a 4000 x 3000 frame (warpPerspective),
// and a 5-degree rotation of a 2000 x 1500 grey page (warpAffine), with
// bilinear and nearest sampling.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/record.h"
#include "piximg/warp.h"
#include "piximg/warp/warp_impl.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

constexpr int kFrameW = 4000, kFrameH = 3000, kPageW = 1400, kPageH = 1000;
constexpr int kGreyW = 2000, kGreyH = 1500;

// Destination (page) to source (frame): the page's corners onto a tilted
// document quadrangle in the frame.
void PageHomography(float (&m)[3][3]) {
  const double q[4][2] = {{420, 380}, {3560, 240}, {3700, 2650}, {300, 2810}};
  const double dx1 = q[1][0] - q[2][0], dx2 = q[3][0] - q[2][0], dy1 = q[1][1] - q[2][1], dy2 = q[3][1] - q[2][1];
  const double ex = q[0][0] - q[1][0] + q[2][0] - q[3][0], ey = q[0][1] - q[1][1] + q[2][1] - q[3][1];
  const double det = dx1 * dy2 - dx2 * dy1;
  const double g = (ex * dy2 - dx2 * ey) / det, h = (dx1 * ey - ex * dy1) / det;
  const double s[3][3] = {{(q[1][0] - q[0][0] + g * q[1][0]) / kPageW, (q[3][0] - q[0][0] + h * q[3][0]) / kPageH, q[0][0]},
                          {(q[1][1] - q[0][1] + g * q[1][1]) / kPageW, (q[3][1] - q[0][1] + h * q[3][1]) / kPageH, q[0][1]},
                          {g / kPageW, h / kPageH, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = static_cast<float>(s[i][j]);
}

// OpenCV puts pixel centres at integers: its matrix is ours moved by half a
// pixel on both sides.
cv::Mat OpenCvMatrix(const float (*m)[3], int rows) {
  const cv::Matx33d ours(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], rows == 3 ? m[2][0] : 0,
                         rows == 3 ? m[2][1] : 0, rows == 3 ? m[2][2] : 1);
  const cv::Matx33d to_centre(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), from_centre(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  const cv::Mat full(from_centre * ours * to_centre);
  return rows == 3 ? full : full.rowRange(0, 2).clone();
}

template <QualityOption QO, PrecisionControl PC>
void BM_PerspectiveQz(benchmark::State& state) {
  BenchImage src(TYP_UINT8, kFrameW, kFrameH, 3), dst(TYP_UINT8, kPageW, kPageH, 3, 2);
  float m[3][3];
  PageHomography(m);
  const std::uint8_t fill[3] = {255, 255, 255};
  for (auto _ : state) {
    if (piximg::TransformProjective<std::uint8_t, BO_CONSTANT, QO, PC>(dst.img(), src.img(), m, fill) != 0)
      state.SkipWithError("warp failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kPageW) * kPageH);
}

void BM_PerspectiveOpenCv(benchmark::State& state, int interpolation) {
  BenchImage src(TYP_UINT8, kFrameW, kFrameH, 3), dst(TYP_UINT8, kPageW, kPageH, 3, 2);
  float m[3][3];
  PageHomography(m);
  const cv::Mat s = src.Mat(CV_8U), matrix = OpenCvMatrix(m, 3);
  cv::Mat d = dst.Mat(CV_8U);
  for (auto _ : state) {
    cv::warpPerspective(s, d, matrix, d.size(), interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        cv::Scalar(255, 255, 255));
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kPageW) * kPageH);
}

template <QualityOption QO>
void BM_RotateQz(benchmark::State& state) {
  BenchImage src(TYP_UINT8, kGreyW, kGreyH, 1), dst(TYP_UINT8, kGreyW, kGreyH, 1, 2);
  const std::uint8_t fill = 255;
  const float angle = static_cast<float>(5.0 * M_PI / 180.0);
  for (auto _ : state) {
    if (piximg::TransformRotate<std::uint8_t, BO_CONSTANT, QO>(dst.img(), src.img(), angle, &fill) != 0)
      state.SkipWithError("warp failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kGreyW) * kGreyH);
}

void BM_RotateOpenCv(benchmark::State& state, int interpolation) {
  BenchImage src(TYP_UINT8, kGreyW, kGreyH, 1), dst(TYP_UINT8, kGreyW, kGreyH, 1, 2);
  float m[2][3];
  piximg_warp::RotationMatrix(m, static_cast<float>(5.0 * M_PI / 180.0), kGreyW, kGreyH, kGreyW, kGreyH);
  const cv::Mat s = src.Mat(CV_8U), matrix = OpenCvMatrix(m, 2);
  cv::Mat d = dst.Mat(CV_8U);
  for (auto _ : state) {
    cv::warpAffine(s, d, matrix, d.size(), interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar(255));
    benchmark::DoNotOptimize(d.data);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(kGreyW) * kGreyH);
}

}  // namespace

// Precise (float) bilinear, 1/32-pixel (table) bilinear and nearest pixel;
// OpenCV's bilinear is its 1/32-pixel fixed-point one.
BENCHMARK(BM_PerspectiveQz<QO_SUBPIXEL, PC_PRECISE>)->Name("WarpPerspective/page1400x1000x3_linear/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PerspectiveOpenCv, linear, cv::INTER_LINEAR)->Name("WarpPerspective/page1400x1000x3_linear/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerspectiveQz<QO_SUBPIXEL, PC_MEDIUM>)->Name("WarpPerspective/page1400x1000x3_linear32/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PerspectiveOpenCv, linear32, cv::INTER_LINEAR)->Name("WarpPerspective/page1400x1000x3_linear32/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerspectiveQz<QO_PIXEL, PC_PRECISE>)->Name("WarpPerspective/page1400x1000x3_nearest/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PerspectiveOpenCv, nearest, cv::INTER_NEAREST)->Name("WarpPerspective/page1400x1000x3_nearest/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateQz<QO_SUBPIXEL>)->Name("WarpRotate/grey2000x1500_5deg_linear/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotateOpenCv, linear, cv::INTER_LINEAR)->Name("WarpRotate/grey2000x1500_5deg_linear/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateQz<QO_PIXEL>)->Name("WarpRotate/grey2000x1500_5deg_nearest/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotateOpenCv, nearest, cv::INTER_NEAREST)->Name("WarpRotate/grey2000x1500_5deg_nearest/opencv")->Unit(benchmark::kMillisecond);
