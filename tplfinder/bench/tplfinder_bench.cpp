// Template-finder benchmarks, single-threaded.
//
// Composite overhead: frames per second of each composite engine over a
// child that fills the result with 10 variants x 4 templates x 2 found
// fields ("<engine>/qz"), beside calling the same child directly
// ("<engine>/direct"); the difference is what the composite costs per frame.
// The composite case also runs the direct calls interleaved with its own and
// reports their difference as "overhead_us".
//
// The orientation finder's 500 x 500 cut-out of a 1920 x 1080 colour frame
// ("orientation_warp/qz": the whole top-template step with an estimator that
// answers at once) beside OpenCV's warpPerspective onto the same quadrangle
// (bilinear, constant white border), also interleaved ("ratio_to_opencv").
//
// Template descriptions: 500 description files read into records, eagerly
// (each feature set and the shared forensic description built) and lazily.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/image_overlays_container.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "id/engine_components.h"
#include "piximg/record.h"
#include "text/txtdet/text_orientation_estimator.h"
#include "tplfinder/simple/orientation_tplfinder.h"
#include "tplfinder/template_configuration.h"
#include "tplfinder/tplfinder_engine.h"

namespace {

using namespace qz::tplfinder;
using Frame = std::shared_ptr<qz::utils::ImageOverlaysContainer>;

// ---- composite overhead ------------------------------------------------------

TplFinderResultVariant MakeVariant(int v) {
  TplFinderResultVariant variant;
  for (int t = 0; t < 4; ++t) {
    Template found;
    found.type.str = "template_" + std::to_string(t);
    found.type.score = 1.0;
    found.quad.score = 0.01 * (v * 4 + t);
    found.quad.quad = {{10, 10}, {500, 12}, {498, 340}, {8, 338}};
    found.attributes["DPI"] = "300";
    for (int f = 0; f < 2; ++f) {
      FinderField field;
      field.name = "field_" + std::to_string(f);
      field.field.value = qz::ocr::OcrString("AB1234567");
      field.field.confidence = qz::ocr::ConfidenceInfo({qz::ocr::ConfidenceEntry("Finder", "bench", 0.9f, 0.9f)});
      field.field_quad = {{1, 1}, {100, 1}, {100, 20}, {1, 20}};
      found.fields.push_back(field);
    }
    variant.push_back(found);
  }
  return variant;
}

const std::vector<TplFinderResultVariant>& Answer() {
  static const std::vector<TplFinderResultVariant> answer = [] {
    std::vector<TplFinderResultVariant> variants;
    for (int v = 0; v < 10; ++v) variants.push_back(MakeVariant(v));
    return variants;
  }();
  return answer;
}

// Appends the prepared answer to the result.
class FillerSession : public TplFinderSession {
 public:
  void ProcessStreamFrame(Frame&, TplFinderResult& result) override {
    result.variants.insert(result.variants.end(), Answer().begin(), Answer().end());
  }
  void Reset() override {}
};

class FillerFinder : public TplFinderEngineInteface {
 public:
  FillerFinder(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "bench_filler"; }
  std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions&,
                                                 const std::shared_ptr<const TemplateIndex>&) const override {
    return std::make_unique<FillerSession>();
  }
  std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations&) const override { return nullptr; }
  std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& base) const override {
    return std::make_unique<FillerFinder>(settings, base);
  }
};

void Register() {
  static const bool once = [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<TplFinderEngineInteface, FillerFinder>("bench_filler");
    return true;
  }();
  (void)once;
}

const char kFiller[] = R"({"mclass": "TplFinderEngineInteface", "type": "bench_filler"})";
const char kNoop[] =
    R"({"mclass": "TplFinderEngineInteface", "type": "dummy", "settings": {"set_type": false, "set_quad": false,
        "set_type_size": false, "populate_only": true}})";

std::string CompositeConfig(const std::string& type) {
  const std::string filler = std::string(R"({"config": )") + kFiller + R"(, "dispatch": "*"})";
  std::string settings;
  if (type == "multi_state") {
    settings = std::string(R"({"entry": "s", "states": {"s": {"config": )") + kFiller +
               R"(, "dispatch": "*", "input": "input", "transitions": [
                   {"condition": "non-empty", "destination": "output"},
                   {"condition": "empty", "destination": "output"}]}}})";
  } else if (type == "multi_sequence") {
    settings = R"({"finders": [)" + filler + R"(, {"config": )" + kNoop + R"(, "dispatch": "*"}]})";
  } else if (type == "dispatcher") {
    settings = R"({"option_name": "o", "default_key": "a", "finders": {"a": )" + filler + "}}";
  } else if (type == "first_response") {
    settings = std::string(R"({"finder": )") + kFiller + "}";
  } else {
    settings = R"({"finders": [)" + filler + "]}";
  }
  return R"({"mclass": "TplFinderEngineInteface", "type": ")" + type + R"(", "settings": )" + settings + "}";
}

std::unique_ptr<TplFinderEngineInteface> MakeFinder(const std::string& config) {
  Register();
  const qz::yajl::Document document(config, "bench");
  return qz::arch::CreateFromConfig<TplFinderEngineInteface>(qz::yajl::Node(document), qz::arch::FilePath());
}

std::unique_ptr<TplFinderSession> Spawn(const TplFinderEngineInteface& finder) {
  TplFinderSessionOptions options{{"t"}, {}};
  return finder.SpawnSession(options, BuildTemplateIndex(finder, {}));
}

// A small frame: the children read only its size.
Frame SmallFrame() {
  piximg::ImageGuard image;
  piximg::SetupPrototype(image.get(), 64, 48, 3, TYP_UINT8);
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  frame->AddImageOverlay<std::uint8_t>(image.get(), qz::utils::OverlayType::VIS);
  return frame;
}

// The children of the composite called one after another on the frame's
// result, as the composite would.
struct DirectChildren {
  explicit DirectChildren(const std::string& type)
      : filler(MakeFinder(kFiller)),
        noop(MakeFinder(kNoop)),
        first(Spawn(*filler)),
        second(Spawn(*noop)),
        two(type == "multi_sequence") {}
  void Run(TplFinderResult& result, Frame& frame) const {
    first->ProcessStreamFrame(frame, result);
    if (two) second->ProcessStreamFrame(frame, result);
  }
  std::unique_ptr<TplFinderEngineInteface> filler;
  std::unique_ptr<TplFinderEngineInteface> noop;
  std::unique_ptr<TplFinderSession> first;
  std::unique_ptr<TplFinderSession> second;
  bool two;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Times the composite's frames; the direct calls run interleaved with them,
// so that the counter "overhead_us" (composite minus direct, per frame)
// compares the two under the same conditions.
void CompositeFrames(benchmark::State& state, const std::string& type) {
  const auto finder = MakeFinder(CompositeConfig(type));
  const auto session = Spawn(*finder);
  const DirectChildren direct(type);
  Frame frame = SmallFrame();
  double composite_seconds = 0.0;
  double direct_seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      TplFinderResult result;
      session->ProcessStreamFrame(frame, result);
      benchmark::DoNotOptimize(result.variants.data());
    }
    const auto middle = std::chrono::steady_clock::now();
    {
      TplFinderResult result;
      direct.Run(result, frame);
      benchmark::DoNotOptimize(result.variants.data());
    }
    const auto end = std::chrono::steady_clock::now();
    composite_seconds += Seconds(start, middle);
    direct_seconds += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle));
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["overhead_us"] = (composite_seconds - direct_seconds) / frames * 1e6;
  state.counters["direct_us"] = direct_seconds / frames * 1e6;
  state.SetItemsProcessed(state.iterations());
}

void DirectFrames(benchmark::State& state, const std::string& type) {
  const DirectChildren direct(type);
  Frame frame = SmallFrame();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TplFinderResult result;
    direct.Run(result, frame);
    benchmark::DoNotOptimize(result.variants.data());
    state.SetIterationTime(Seconds(start, std::chrono::steady_clock::now()));
  }
  state.SetItemsProcessed(state.iterations());
}

#define COMPOSITE_CASES(name)                                                                       \
  BENCHMARK_CAPTURE(CompositeFrames, name, std::string(#name))->Name(#name "/qz")->UseManualTime(); \
  BENCHMARK_CAPTURE(DirectFrames, name, std::string(#name))->Name(#name "/direct")->UseManualTime();
COMPOSITE_CASES(multi_state)
COMPOSITE_CASES(multi_choice)
COMPOSITE_CASES(multi_sequence)
COMPOSITE_CASES(multi_combination)
COMPOSITE_CASES(dispatcher)
COMPOSITE_CASES(first_response)

// ---- the orientation finder's cut-out ------------------------------------------

class InstantEstimator : public qz::txtdet::TextOrientationEstimator {
 public:
  InstantEstimator() : qz::txtdet::TextOrientationEstimator(MinSize{32, 32}) {}
  void EstimateTextOrientation(std::int32_t& angle, const PixImg& image, double*) const override {
    benchmark::DoNotOptimize(image.p_zero_line);
    angle = 0;
  }
};

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
// A tilted document, taller than wide so that the finder keeps its corners.
const MinQuad2d kDocument{{700, 150}, {1250, 190}, {1210, 930}, {660, 900}};

Frame NoiseFrame() {
  piximg::ImageGuard image;
  piximg::SetupPrototype(image.get(), kFrameWidth, kFrameHeight, 3, TYP_UINT8);
  std::mt19937 rng(3);
  for (int y = 0; y < kFrameHeight; ++y) {
    std::uint8_t* row = image->p_zero_line + static_cast<std::ptrdiff_t>(y) * image->stride;
    for (int x = 0; x < kFrameWidth * 3; ++x) row[x] = static_cast<std::uint8_t>(rng());
  }
  auto frame = qz::utils::ImageOverlaysContainer::Create();
  frame->AddImageOverlay<std::uint8_t>(image.get(), qz::utils::OverlayType::VIS);
  return frame;
}

// OpenCV's cut-out of the same document from the same frame.
struct OpenCvCut {
  explicit OpenCvCut(const PixImg& working)
      : source(working.height, working.width, CV_8UC3, working.p_zero_line, working.stride) {
    const cv::Point2f square[4] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
    const cv::Point2f corners[4] = {{700, 150}, {1250, 190}, {1210, 930}, {660, 900}};
    to_source = cv::getPerspectiveTransform(square, corners);
  }
  void Run() const {
    cv::Mat cut;
    cv::warpPerspective(source, cut, to_source, cv::Size(500, 500), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    benchmark::DoNotOptimize(cut.data);
  }
  cv::Mat source;
  cv::Mat to_source;
};

// Times the finder's step; OpenCV's cut-out runs interleaved with it and
// "ratio_to_opencv" compares the two under the same conditions.
void OrientationWarp(benchmark::State& state) {
  cv::setNumThreads(1);
  const qz::yajl::Document settings(
      R"({"doc_type": "d", "doc_quad": [[0, 0], [1, 0], [1, 1], [0, 1]], "text_orientation_estimator": "e"})", "s");
  const OrientationTplFinderEngine finder(
      qz::yajl::Node(settings), qz::arch::FilePath(),
      [](const qz::arch::FilePath&) { return std::make_shared<InstantEstimator>(); });
  const auto session = finder.SpawnSession({}, nullptr);
  Frame frame = NoiseFrame();
  const OpenCvCut reference(frame->GetLeadOverlayRef());
  TplFinderResult result;
  Template found;
  found.quad.quad = kDocument;
  result.variants.push_back({found});
  double ours = 0.0;
  double theirs = 0.0;
  for (auto _ : state) {
    result.variants[0][0].quad.quad = kDocument;
    const auto start = std::chrono::steady_clock::now();
    session->ProcessStreamFrame(frame, result);
    const auto middle = std::chrono::steady_clock::now();
    reference.Run();
    const auto end = std::chrono::steady_clock::now();
    ours += Seconds(start, middle);
    theirs += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle));
  }
  state.counters["MPix/s"] = benchmark::Counter(500.0 * 500.0 * state.iterations() / 1e6 / ours);
  state.counters["ratio_to_opencv"] = ours / theirs;
}
BENCHMARK(OrientationWarp)->Name("orientation_warp/qz")->UseManualTime();

void OrientationWarpOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  Frame frame = NoiseFrame();
  const OpenCvCut reference(frame->GetLeadOverlayRef());
  for (auto _ : state) reference.Run();
  state.counters["MPix/s"] = benchmark::Counter(500.0 * 500.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(OrientationWarpOpenCv)->Name("orientation_warp/opencv");

// ---- template descriptions -------------------------------------------------------

constexpr int kDescriptions = 500;

const std::filesystem::path& DescriptionFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tplfinder_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "templates");
    std::ofstream(dir / "forensic.json") << R"({"name": "f", "size_px": [1000, 600], "ovd_templates": {"h": [
        {"type": "k", "rect": [100, 60, 500, 300], "supported": true, "id": 7}]}, "internal_fields": {
        "photo": {"type": 3, "area": [10, 20, 30, 40], "match_list": [7]}}})";
    for (int i = 0; i < kDescriptions; ++i) {
      std::ofstream(dir / "templates" / ("t" + std::to_string(i) + ".json"))
          << R"({"name": "t)" << i << R"(", "size_mm": [125.0, 88.04], "size_px": [1250, 880],
              "linked_templates": {"other": "bot"}, "forensic_features": "../forensic.json",
              "attributes": [{"type": "mrz", "rect": [10, 20, 300, 40]}], "options": {"refine": true},
              "features": {"mclass": "TemplateFeatures", "type": "combination", "content": {"features_map": {
                  "a": {"mclass": "TemplateFeatures", "type": "dummy"}}}}})";
    }
    return dir;
  }();
  return folder;
}

void TemplateDescriptions(benchmark::State& state, bool lazy) {
  Register();
  const auto loader = std::make_shared<const qz::arch::RootedFileLoader>(DescriptionFolder().string());
  for (auto _ : state) {
    const auto storage = std::make_shared<qz::arch::ComponentStorage>();
    std::vector<std::shared_ptr<const TemplateConfiguration>> records;
    records.reserve(kDescriptions);
    for (int i = 0; i < kDescriptions; ++i) {
      const qz::arch::FilePath path(loader, "templates/t" + std::to_string(i) + ".json", storage, lazy, true);
      records.push_back(std::make_shared<const TemplateConfiguration>(path));
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kDescriptions);
}
BENCHMARK_CAPTURE(TemplateDescriptions, eager, false)
    ->Name("template_descriptions_500/eager")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TemplateDescriptions, lazy, true)
    ->Name("template_descriptions_500/lazy")
    ->Unit(benchmark::kMillisecond);

}  // namespace
