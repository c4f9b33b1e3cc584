// Rectangle morphology beside OpenCV's erode, dilate and morphologyEx
// (MORPH_RECT, one thread), on a page (2000 x 1400) and a zone (640 x 160):
// bytes of one and three channels, 32-bit integers and floats (OpenCV has no
// morphology of 32-bit integers; its float twin stands beside them), wings
// along each axis alone and both, so that the cost per sample can be seen
// not to grow with the wing. Borders: BO_REPEAT = BORDER_REPLICATE,
// BO_SYMMETRIC = BORDER_REFLECT.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <type_traits>

#include "piximg/bench/bench_util.h"
#include "piximg/cpu_features.h"
#include "piximg/morphology.h"
#include "piximg/testing/morph_calls.h"

namespace {

using piximg_bench::BenchImage;
using piximg_bench::SetPixelRate;

using Op = piximg_test::MorphOp;
enum class Family { kTyped, kRunTime };

struct Case {
  int type;
  int width, height, channels;
  int wing_x, wing_y;
  Op op;
  Family family;
  bool in_place;
  bool sse;  // the 128-bit path forced
  BorderOption bo;
};

int CvDepth(int type) { return type == TYP_UINT8 ? CV_8U : CV_32F; }

int Run(const Case& c, PixImg& dst, const PixImg& src) {
  const auto run = [&](auto sample) {
    using T = decltype(sample);
    return c.family == Family::kRunTime
               ? piximg_test::RunRunTime<T>(c.op, c.bo, dst, src, c.wing_x, c.wing_y, nullptr)
               : piximg_test::RunTyped<T>(c.op, c.bo, dst, src, c.wing_x, c.wing_y, nullptr);
  };
  switch (c.type) {
    case TYP_UINT8: return run(std::uint8_t{});
    case TYP_INT32: return run(std::int32_t{});
    default: return run(real32_t{});
  }
}

void BM_Qz(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1);
  BenchImage dst(c.type, c.width, c.height, c.channels, 2);
  if (c.type == TYP_REAL32) {
    // Finite samples: random bits would hold NaNs.
    cv::randu(src.Mat(CV_32F), -100, 100);
  }
  piximg_testing::ForceNoAvx2(c.sse);
  for (auto _ : state) {
    if (Run(c, c.in_place ? src.img() : dst.img(), src.img()) != 0) state.SkipWithError("morphology failed");
    benchmark::DoNotOptimize(dst.img().p_zero_line);
  }
  piximg_testing::ForceNoAvx2(false);
  SetPixelRate(state, static_cast<std::int64_t>(c.width) * c.height);
}

void BM_OpenCv(benchmark::State& state, Case c) {
  BenchImage src(c.type, c.width, c.height, c.channels, 1);
  BenchImage dst(c.type, c.width, c.height, c.channels, 2);
  const int depth = CvDepth(c.type);
  cv::Mat s = src.Mat(depth);
  if (depth == CV_32F) cv::randu(s, -100, 100);
  cv::Mat d = c.in_place ? s : dst.Mat(depth);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * c.wing_x + 1, 2 * c.wing_y + 1));
  const int border = c.bo == BO_REPEAT ? cv::BORDER_REPLICATE : cv::BORDER_REFLECT;
  const int op = c.op == Op::kErode ? cv::MORPH_ERODE
                 : c.op == Op::kDilate ? cv::MORPH_DILATE
                 : c.op == Op::kOpen   ? cv::MORPH_OPEN
                                       : cv::MORPH_CLOSE;
  for (auto _ : state) {
    cv::morphologyEx(s, d, op, element, cv::Point(-1, -1), 1, border);
    benchmark::DoNotOptimize(d.data);
  }
  SetPixelRate(state, static_cast<std::int64_t>(c.width) * c.height);
}

const char* OpName(Op op) {
  switch (op) {
    case Op::kErode: return "Erode";
    case Op::kDilate: return "Dilate";
    case Op::kOpen: return "Open";
    default: return "Close";
  }
}

// Registers "<Op>/<image>/<wings>[/<variant>]/qz" beside ".../opencv".
void Add(const Case& c, const std::string& image, bool with_opencv = true) {
  std::string name = std::string(OpName(c.op)) + "/" + image + "/" + std::to_string(c.wing_x) + "x" +
                     std::to_string(c.wing_y);
  if (c.family == Family::kRunTime) name += "/runtime";
  if (c.in_place) name += "/inplace";
  if (c.bo == BO_SYMMETRIC) name += "/mirror";
  benchmark::RegisterBenchmark((name + (c.sse ? "/qz_sse" : "/qz")).c_str(), BM_Qz, c)->Unit(benchmark::kMicrosecond);
  if (with_opencv && !c.sse)
    benchmark::RegisterBenchmark((name + "/opencv").c_str(), BM_OpenCv, c)->Unit(benchmark::kMicrosecond);
}

const bool kRegistered = [] {
  const int wings[] = {1, 3, 7, 12, 13, 15, 16, 30, 60, 120};
  // The page: each axis alone and both, erosion with the edge repeated.
  for (const int w : wings) {
    Add({TYP_UINT8, 2000, 1400, 1, w, 0, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_u8");
    Add({TYP_UINT8, 2000, 1400, 1, 0, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_u8");
    Add({TYP_UINT8, 2000, 1400, 1, w, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_u8");
  }
  for (const int w : {1, 3, 7, 15, 16, 60}) {
    Add({TYP_UINT8, 640, 160, 1, w, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "zone_u8");
    Add({TYP_UINT8, 2000, 1400, 3, w, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_u8c3");
    Add({TYP_UINT8, 2000, 1400, 1, w, w, Op::kOpen, Family::kTyped, false, false, BO_REPEAT}, "page_u8");
    Add({TYP_UINT8, 2000, 1400, 1, w, w, Op::kClose, Family::kRunTime, false, false, BO_REPEAT}, "page_u8");
    Add({TYP_UINT8, 2000, 1400, 1, w, w, Op::kErode, Family::kRunTime, false, false, BO_REPEAT}, "page_u8");
    Add({TYP_UINT8, 2000, 1400, 1, w, w, Op::kErode, Family::kTyped, true, false, BO_REPEAT}, "page_u8");
    Add({TYP_INT32, 2000, 1400, 1, w, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_i32");
    Add({TYP_REAL32, 2000, 1400, 1, w, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_f32");
    Add({TYP_REAL32, 2000, 1400, 1, w, w, Op::kErode, Family::kTyped, false, true, BO_REPEAT}, "page_f32");
    Add({TYP_REAL32, 2000, 1400, 1, w, w, Op::kOpen, Family::kTyped, false, false, BO_REPEAT}, "page_f32");
  }
  for (const int w : {16, 120}) {
    Add({TYP_REAL32, 2000, 1400, 1, w, 0, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_f32");
    Add({TYP_REAL32, 2000, 1400, 1, 0, w, Op::kErode, Family::kTyped, false, false, BO_REPEAT}, "page_f32");
  }
  // The zone checks' mask dilation (mirrored border).
  Add({TYP_UINT8, 1000, 200, 1, 15, 10, Op::kDilate, Family::kTyped, false, false, BO_SYMMETRIC}, "zone_mask_u8");
  Add({TYP_UINT8, 2000, 1400, 1, 1, 1, Op::kDilate, Family::kTyped, false, false, BO_SYMMETRIC}, "page_u8");
  return true;
}();

}  // namespace
