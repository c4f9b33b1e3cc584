// Benchmarks of the recognizer's shared helpers, single-threaded.
//
// "extract_pixel" and "extract_subpixel": a 1250 x 880 zone cut out of a
// 3000 x 2000 colour frame by a projective quadrangle (nearest pixel and
// bilinear, constant border), the destination allocated by each call, beside
// OpenCV's warpPerspective of the same quadrangle (INTER_NEAREST and
// INTER_LINEAR, BORDER_CONSTANT) into a new Mat.
//
// "rects_emit": one attribute text of 12 rectangles written, beside
// nlohmann-json building and dumping the same object. "rects_merge": five
// texts of 8 lists of 4 rectangles (some repeated) merged into one, beside
// nlohmann-json parsing them, merging the lists into an ordered map without
// repeats and dumping the result.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "piximg/record.h"
#include "recognizer/session/utils/rect_attributes.h"
#include "recognizer/session/utils/zone_extraction.h"

namespace {

constexpr int kFrameWidth = 3000, kFrameHeight = 2000;
constexpr int kZoneWidth = 1250, kZoneHeight = 880;

cv::Mat MatOf(const PixImg& img) {
  return cv::Mat(img.height, img.width, CV_8UC(img.channels), img.p_zero_line, static_cast<std::size_t>(img.stride));
}

struct Frame {
  Frame() {
    cv::setNumThreads(1);
    piximg::SetupPrototype(image, kFrameWidth, kFrameHeight, 3, TYP_UINT8);
    for (int y = 0; y < kFrameHeight; ++y) {
      std::uint8_t* row = piximg::GetLine(image, y);
      for (int x = 0; x < kFrameWidth * 3; ++x) row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + (x ^ y)) & 0xFF);
    }
    const cv::Point2f from[4] = {{0, 0}, {float(kZoneWidth), 0}, {float(kZoneWidth), float(kZoneHeight)},
                                 {0, float(kZoneHeight)}};
    const cv::Point2f to[4] = {{float(quad.a.x), float(quad.a.y)}, {float(quad.b.x), float(quad.b.y)},
                               {float(quad.c.x), float(quad.c.y)}, {float(quad.d.x), float(quad.d.y)}};
    const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Mat unshift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    matrix = unshift * cv::getPerspectiveTransform(from, to) * shift;
  }
  ~Frame() { piximg::FreeImage(image); }

  PixImg image{};
  // A document seen at an angle, partly outside the frame on the right.
  MinQuad2d quad{{610.5, 420.25}, {2150.0, 380.0}, {3120.0, 1690.0}, {420.0, 1610.5}};
  cv::Mat matrix;
  const std::uint8_t background[3] = {255, 255, 255};
};

const Frame& TheFrame() {
  static const Frame frame;
  return frame;
}

void SetPixelRate(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(double(state.iterations()) * kZoneWidth * kZoneHeight * 1e-6,
                                                benchmark::Counter::kIsRate);
}

template <QualityOption QO>
void Extract(benchmark::State& state) {
  const Frame& frame = TheFrame();
  for (auto _ : state) {
    piximg::ImageGuard zone;
    tolvex_internal::utils::ExtractZoneProjectiveFromQuad<QO>(zone.get(), frame.image, {kZoneWidth, kZoneHeight},
                                                              frame.quad, frame.background);
    benchmark::DoNotOptimize(zone->p_zero_line);
  }
  SetPixelRate(state);
}

void ExtractOpenCv(benchmark::State& state, int interpolation) {
  const Frame& frame = TheFrame();
  const cv::Mat source = MatOf(frame.image);
  for (auto _ : state) {
    cv::Mat zone;
    cv::warpPerspective(source, zone, frame.matrix, cv::Size(kZoneWidth, kZoneHeight),
                        interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    benchmark::DoNotOptimize(zone.data);
  }
  SetPixelRate(state);
}

BENCHMARK_TEMPLATE(Extract, QO_PIXEL)->Name("extract_pixel/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExtractOpenCv, nearest, cv::INTER_NEAREST)
    ->Name("extract_pixel/opencv")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Extract, QO_SUBPIXEL)->Name("extract_subpixel/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExtractOpenCv, bilinear, cv::INTER_LINEAR)
    ->Name("extract_subpixel/opencv")
    ->Unit(benchmark::kMillisecond);

std::vector<MinRect> EmitRects() {
  std::vector<MinRect> rects;
  for (int i = 0; i < 12; ++i) rects.push_back({13 * i, 1000 + 7 * i, 200 + i, 40 + 3 * i});
  return rects;
}

void RectsEmit(benchmark::State& state) {
  const std::vector<MinRect> rects = EmitRects();
  for (auto _ : state) {
    std::string text = tolvex_internal::utils::RectsToJsonAttribute("surname", rects, "uv", 0.5f, 0.5f);
    benchmark::DoNotOptimize(text.data());
  }
}

void RectsEmitNlohmann(benchmark::State& state) {
  const std::vector<MinRect> rects = EmitRects();
  for (auto _ : state) {
    nlohmann::json list = nlohmann::json::array();
    for (const MinRect& r : rects) {
      const auto half = [](std::int32_t v) { return static_cast<int>(static_cast<float>(v) * 0.5f); };
      list.push_back({half(r.x), half(r.y), half(r.width), half(r.height)});
    }
    nlohmann::json root;
    root["surname_uv"]["rects"] = std::move(list);
    std::string text = root.dump();
    benchmark::DoNotOptimize(text.data());
  }
}

// Five texts of eight lists (of ten names in all) of four rectangles; texts
// 2k and 2k + 1 hold the same rectangles, so half of them repeat.
std::vector<std::string> MergeTexts() {
  std::vector<std::string> texts;
  for (int t = 0; t < 5; ++t) {
    std::string text = "{";
    for (int l = 0; l < 8; ++l) {
      if (l > 0) text += ",";
      text += "\"zone" + std::to_string((l * 3 + t) % 10) + "\":{\"rects\":[";
      for (int r = 0; r < 4; ++r) {
        if (r > 0) text += ",";
        text += "[" + std::to_string(10 * r + (t / 2) * 100) + "," + std::to_string(20 * l) + "," +
                std::to_string(50 + r) + "," + std::to_string(30 + l) + "]";
      }
      text += "]}";
    }
    texts.push_back(text + "}");
  }
  return texts;
}

void RectsMerge(benchmark::State& state) {
  const std::vector<std::string> texts = MergeTexts();
  for (auto _ : state) {
    std::string text = tolvex_internal::utils::ParseRectsAttribute(texts);
    benchmark::DoNotOptimize(text.data());
  }
}

void RectsMergeNlohmann(benchmark::State& state) {
  const std::vector<std::string> texts = MergeTexts();
  for (auto _ : state) {
    std::map<std::string, std::vector<std::vector<int>>> lists;
    for (const std::string& text : texts) {
      if (text.empty()) continue;
      const nlohmann::json root = nlohmann::json::parse(text);
      for (const auto& [name, value] : root.items()) {
        for (const auto& element : value.at("rects")) {
          std::vector<int> rect = element.get<std::vector<int>>();
          std::vector<std::vector<int>>& kept = lists[name];
          if (std::find(kept.begin(), kept.end(), rect) == kept.end()) kept.push_back(std::move(rect));
        }
      }
    }
    nlohmann::json out = nlohmann::json::object();
    for (auto& [name, rects] : lists) out[name]["rects"] = rects;
    std::string text = out.dump();
    benchmark::DoNotOptimize(text.data());
  }
}

BENCHMARK(RectsEmit)->Name("rects_emit/qz");
BENCHMARK(RectsEmitNlohmann)->Name("rects_emit/nlohmann");
BENCHMARK(RectsMerge)->Name("rects_merge/qz");
BENCHMARK(RectsMergeNlohmann)->Name("rects_merge/nlohmann");

}  // namespace
