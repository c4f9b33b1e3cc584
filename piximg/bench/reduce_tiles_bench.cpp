// Tile reduction beside OpenCV doing the same work on one thread: per-row
// maxima and sums of a single-precision map (cv::reduce to a column), the sum
// of a 32-bit mask (cv::sum), the column maxima of a network's heat map
// (cv::reduce to a row); and the tile extremes of a colour frame, which
// OpenCV has no single call for.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

#include "piximg/bench/bench_util.h"
#include "piximg/reduce_tiles.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

struct Case {
  int type, sw, sh, dw, dh, channels;
};

void Fill(BenchImage& img, int type) {
  if (type == TYP_REAL32) cv::randu(img.Mat(CV_32F), -1000.0f, 1000.0f);
  if (type == TYP_UINT32) cv::randu(img.Mat(CV_32S), 0, 256);
}

void BM_Qz(benchmark::State& state, Case c, CoOp op) {
  BenchImage src(c.type, c.sw, c.sh, c.channels);
  BenchImage dst(c.type, c.dw, c.dh, c.channels, 2);
  Fill(src, c.type);
  for (auto _ : state) {
    if (ReduceImageTiles(&dst.img(), &src.img(), op) != 0) state.SkipWithError("reduction failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.sw) * c.sh);
}

// dim 0: to one row, 1: to one column, -1: cv::sum.
void BM_OpenCv(benchmark::State& state, Case c, int dim, int cv_op) {
  BenchImage src(c.type, c.sw, c.sh, c.channels);
  Fill(src, c.type);
  const cv::Mat s = src.Mat(c.type == TYP_REAL32 ? CV_32F : CV_32S);
  cv::Mat d;
  for (auto _ : state) {
    if (dim < 0) {
      benchmark::DoNotOptimize(cv::sum(s));
    } else {
      cv::reduce(s, d, dim, cv_op);
    }
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.sw) * c.sh);
}

#define TILES_CASE(name, op, dim, cv_op, ...)                                                     \
  BENCHMARK_CAPTURE(BM_Qz, name, Case{__VA_ARGS__}, op)->Name("ReduceTiles/" #name "/qz");        \
  BENCHMARK_CAPTURE(BM_OpenCv, name, Case{__VA_ARGS__}, dim, cv_op)->Name("ReduceTiles/" #name "/opencv")

TILES_CASE(max_r32_2000x3000_to_1x3000, COOP_MAX, 1, cv::REDUCE_MAX, TYP_REAL32, 2000, 3000, 1, 3000, 1);
TILES_CASE(add_r32_2000x3000_to_1x3000, COOP_ADD, 1, cv::REDUCE_SUM, TYP_REAL32, 2000, 3000, 1, 3000, 1);
TILES_CASE(add_u32_3000x4000_to_1x1, COOP_ADD, -1, 0, TYP_UINT32, 3000, 4000, 1, 1, 1);
TILES_CASE(max_r32_100000x64_to_100000x1, COOP_MAX, 0, cv::REDUCE_MAX, TYP_REAL32, 100000, 64, 100000, 1, 1);

// Tile extremes of a colour frame: reported on their own.
BENCHMARK_CAPTURE(BM_Qz, min_u8x3_2000x3000_to_100x150, Case{TYP_UINT8, 2000, 3000, 100, 150, 3}, COOP_MIN)
    ->Name("ReduceTiles/min_u8x3_2000x3000_to_100x150/qz");
BENCHMARK_CAPTURE(BM_Qz, max_u8x3_2000x3000_to_100x150, Case{TYP_UINT8, 2000, 3000, 100, 150, 3}, COOP_MAX)
    ->Name("ReduceTiles/max_u8x3_2000x3000_to_100x150/qz");

}  // namespace
