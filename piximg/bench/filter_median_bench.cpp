// piximg::FilterMedian on a one-channel 1000 x 1000 byte image beside
// cv::medianBlur (replicated border, as BO_REPEAT) on one thread, wings 1, 2,
// 5 and 10; BO_VOID beside the same reference, and BO_REPEAT in place.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>

#include "piximg/bench/bench_util.h"
#include "piximg/filter_median.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::RegisterPair;
using piximg_bench::SetPixelRate;

struct Case {
  int wing;
  BorderOption border;
  bool in_place;
};

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(TYP_UINT8, 1000, 1000, 1), dst(TYP_UINT8, 1000, 1000, 1, 2);
  PixImg& out = c.in_place ? src.img() : dst.img();
  for (auto _ : state) {
    const int rc = c.border == BO_VOID
                       ? piximg::FilterMedian<std::uint8_t, BO_VOID>(out, src.img(), c.wing, c.wing)
                       : piximg::FilterMedian<std::uint8_t, BO_REPEAT>(out, src.img(), c.wing, c.wing);
    if (rc != 0) state.SkipWithError("FilterMedian failed");
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 1000 * 1000);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  BenchImage src(TYP_UINT8, 1000, 1000, 1), dst(TYP_UINT8, 1000, 1000, 1, 2);
  const cv::Mat s = src.Mat(CV_8U);
  cv::Mat d = c.in_place ? s : dst.Mat(CV_8U);
  for (auto _ : state) {
    cv::medianBlur(s, d, 2 * c.wing + 1);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, 1000 * 1000);
}

const bool kRegistered = [] {
  for (const int wing : {1, 2, 5, 10})
    for (const int variant : {0, 1, 2}) {  // BO_REPEAT, BO_VOID, BO_REPEAT in place
      const Case c{wing, variant == 1 ? BO_VOID : BO_REPEAT, variant == 2};
      const std::string base = "FilterMedian/u8_1000x1000_w" + std::to_string(wing) +
                               (variant == 1 ? "_void" : variant == 2 ? "_inplace" : "");
      RegisterPair(base, BM_Qz, BM_OpenCv, c);
    }
  return true;
}();

}  // namespace
