// Skew estimation beside Leptonica's pixFindSkew, the chain's morphology
// beside cv::morphologyEx, the shear warp beside cv::warpAffine, and the
// dynamic segmentator's search and the layout matching on their own. One
// thread; run with scripts/bench, which pairs <case>/qz with <case>/<ref>.

#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/image_utils.h"
#include "common/json_document.h"
#include "piximg/record.h"
#include "piximg/scale.h"
#include "text/deshearer_engine.h"
#include "text/image_preprocessing.h"
#include "text/mixangler.h"
#include "text/text_components.h"
#include "text/vsg/dynamic_vertical_segmentator.h"
#include "text/vsg/layout_matching.h"

namespace {

std::string Data(const std::string& name) { return std::string(QZ_MODULE_DIR) + "/tests/data/" + name; }

// A grey text image of the given size: the fixture resized (or tiled for
// the page).
void TextImage(piximg::ImageGuard& out, const std::string& fixture, int width, int height, bool tile) {
  piximg::ImageGuard source;
  if (qz::utils::LoadImage(*source, Data(fixture).c_str()) != 0) std::abort();
  piximg::SetupPrototype(*out, width, height, 1, TYP_UINT8);
  if (!tile) {
    piximg::Scale<std::uint8_t, QO_SUBPIXEL>(*out, *source);
    return;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      piximg::GetLine(*out, y)[x] = piximg::GetLine(*source, y % source->height)[x % source->width];
}

cv::Mat View(const PixImg& image) {
  return cv::Mat(image.height, image.width, CV_8UC(image.channels), image.p_zero_line,
                 static_cast<std::size_t>(image.stride));
}

struct SkewCase {
  const char* fixture;
  int width, height;
  bool tile;
};
const SkewCase kSkewCases[] = {{"angle/zone_rot1.5.png", 1472, 180, false},
                               {"angle/line_rot2.5.png", 1000, 64, false},
                               {"angle/page_rot3.png", 2480, 3508, true}};

void SetPixels(benchmark::State& state, const PixImg& image) {
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(image.width) * image.height * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Skew_qz(benchmark::State& state) {
  const SkewCase& c = kSkewCases[state.range(0)];
  piximg::ImageGuard image;
  TextImage(image, c.fixture, c.width, c.height, c.tile);
  mixangler::AnglerSettings settings;
  if (state.range(1) == 1) {  // the angle detector's engine settings
    settings.vertical_profile_weight = 0.0f;
  }
  for (auto _ : state) {
    mixangler::AnglerResult result;
    mixangler::DetectSkewAngle(result, *image, settings);
    benchmark::DoNotOptimize(result);
  }
  SetPixels(state, *image);
}

void BM_Skew_leptonica(benchmark::State& state) {
  const SkewCase& c = kSkewCases[state.range(0)];
  piximg::ImageGuard image;
  TextImage(image, c.fixture, c.width, c.height, c.tile);
  PIX* grey = pixCreate(image->width, image->height, 8);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) pixSetPixel(grey, x, y, piximg::GetLine(*image, y)[x]);
  PIX* binary = pixThresholdToBinary(grey, 128);
  for (auto _ : state) {
    l_float32 angle = 0.0f, confidence = 0.0f;
    pixFindSkew(binary, &angle, &confidence);
    benchmark::DoNotOptimize(angle);
  }
  pixDestroy(&binary);
  pixDestroy(&grey);
  SetPixels(state, *image);
}

void SkewArgs(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < 3; ++i) b->Args({i, 0});
}
BENCHMARK(BM_Skew_qz)->Apply(SkewArgs)->Args({0, 1})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Skew_leptonica)->Apply(SkewArgs)->Unit(benchmark::kMillisecond);

void Random(piximg::ImageGuard& image, int width, int height) {
  piximg::SetupPrototype(*image, width, height, 1, TYP_UINT8);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      piximg::GetLine(*image, y)[x] = static_cast<std::uint8_t>(state >> 24);
    }
}

void BM_MorphologyOpen_qz(benchmark::State& state) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(
      R"({"processing_steps": [{"type": "morphology_open", "settings": {"morphology_open_wx": 3, "morphology_open_wy": 2}}]})",
      "chain");
  const qz::text::ImagePreprocessing chain{qz::yajl::Node(document), qz::arch::FilePath()};
  piximg::ImageGuard src, dst;
  Random(src, 1472, 180);
  piximg::ClonePrototype(*dst, *src);
  for (auto _ : state) {
    qz::text::ImagePreprocessingData data;
    chain.GetSteps()[0]->Process(*dst, *src, data);
  }
  SetPixels(state, *src);
}

void BM_MorphologyOpen_opencv(benchmark::State& state) {
  piximg::ImageGuard src;
  Random(src, 1472, 180);
  const cv::Mat input = View(*src);
  cv::Mat output;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 5));
  for (auto _ : state) {
    cv::morphologyEx(input, output, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  }
  SetPixels(state, *src);
}
BENCHMARK(BM_MorphologyOpen_qz);
BENCHMARK(BM_MorphologyOpen_opencv);

void BM_ShearWarp_qz(benchmark::State& state) {
  qz::text::RegisterComponents();
  const qz::yajl::Document document(R"({"mclass": "DeshearerEngine", "type": "common", "settings": {"filler": "zeros"}})",
                                    "engine");
  const auto engine = qz::ocr::DeshearerEngine::CreateFromConfig(qz::yajl::Node(document), qz::arch::FilePath());
  piximg::ImageGuard src;
  Random(src, 1000, 64);
  for (auto _ : state) {
    piximg::ImageGuard dst;
    engine->Normalize(*dst, *src, {0.25f, 1.0f});
  }
  SetPixels(state, *src);
}

void BM_ShearWarp_opencv(benchmark::State& state) {
  piximg::ImageGuard src;
  Random(src, 1000, 64);
  const cv::Mat input = View(*src);
  const cv::Mat matrix = (cv::Mat_<double>(2, 3) << 1.0, 0.25, 0.25 * (0.5 - 32.0), 0.0, 1.0, 0.0);
  for (auto _ : state) {
    cv::Mat output;
    cv::warpAffine(input, output, matrix, input.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  }
  SetPixels(state, *src);
}
BENCHMARK(BM_ShearWarp_qz);
BENCHMARK(BM_ShearWarp_opencv);

// The search alone on the two-line zone scaled to W x H, layout scaled alike.
void BM_DynamicFindLines(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = width / 4, step = static_cast<int>(state.range(1));
  const double s = width / 640.0;
  auto n = [&](int value) { return std::to_string(static_cast<int>(value * s)); };
  auto field_line = [&](const char* a, const char* b) {
    return R"({"line_type": "field", "height": )" + n(26) + R"(, "delta_height": )" + n(8) + R"(, "fields": [
        {"field_type": "gap", "width": )" + n(40) + R"(, "delta_width": )" + n(40) + R"(},
        {"field_type": "field", "width": )" + n(230) + R"(, "delta_width": )" + n(90) + R"(, "cost": 1, "is_optional": false, "field_name": ")" + a + R"("},
        {"field_type": "gap", "width": )" + n(120) + R"(, "delta_width": )" + n(120) + R"(},
        {"field_type": "field", "width": )" + n(220) + R"(, "delta_width": )" + n(80) + R"(, "cost": 1, "is_optional": false, "field_name": ")" + b + R"("},
        {"field_type": "gap", "width": )" + n(300) + R"(, "delta_width": )" + n(300) + R"(}]})";
  };
  const std::string config = R"({"preprocessing": {"processing_steps": []}, "settings": {"gap_left": 0, "gap_right": 0,
      "gap_top": 0, "gap_bot": 0, "grid_step_x": )" + std::to_string(step) + R"(, "grid_step_y": )" + std::to_string(step) +
      R"(, "rejection_threshold": 0.1, "default_gap_dp_cost": 0, "default_gap_otsu_cost": 1}, "layout": [
      {"line_type": "gap", "height": )" + n(40) + R"(, "delta_height": )" + n(40) + "}, " + field_line("a", "b") +
      R"(, {"line_type": "gap", "height": )" + n(50) + R"(, "delta_height": )" + n(50) + "}, " + field_line("c", "d") +
      R"(, {"line_type": "gap", "height": )" + n(60) + R"(, "delta_height": )" + n(60) + "}]}";
  const qz::yajl::Document document(config, "dynamic");
  const vsg::DynamicVerticalSegmentator segmentator{qz::yajl::Node(document), qz::arch::FilePath()};
  piximg::ImageGuard zone;
  TextImage(zone, "vsg/zones/two_lines.png", width, height, false);
  for (auto _ : state) {
    std::map<std::string, vsg::FieldData> fields;
    float confidence = 0.0f;
    segmentator.FindLines(*zone, fields, confidence);
    benchmark::DoNotOptimize(fields);
  }
  SetPixels(state, *zone);
}
BENCHMARK(BM_DynamicFindLines)->Args({800, 1})->Args({800, 4})->Args({1600, 1})->Args({1600, 4})->Unit(benchmark::kMillisecond);

void BM_MatchLayout(benchmark::State& state) {
  std::vector<vsg::LayoutLine> layout(16);
  for (int i = 0; i < 16; ++i) {
    layout[i].is_optional = i % 2 == 1;
    layout[i].objects.push_back({"field", "f" + std::to_string(i), false});
  }
  std::vector<vsg::DetectedLine> bands(8);
  for (auto& band : bands) band.fields.resize(1);
  for (auto _ : state) {
    std::map<std::string, vsg::FieldData> fields;
    benchmark::DoNotOptimize(vsg::MatchLayout(bands, layout, fields));
  }
}
BENCHMARK(BM_MatchLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
