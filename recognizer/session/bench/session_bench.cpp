// The frame's colour layer (region view and BGRA -> RGB reorder into a fresh
// overlays container) beside OpenCV's cvtColor of the same buffer, single
// threaded; and 50 field tasks of fixed work under task arenas of 1, 2 and 4
// threads and under the default arena.

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "common/json_document.h"
#include "id/engine_components.h"
#include "piximg/record.h"
#include "recognizer/session/field_task.h"
#include "recognizer/session/frame_preparation.h"

namespace {

struct Frame {
  Frame(int width, int height) : pixels(static_cast<std::size_t>(width) * height * 4) {
    std::mt19937 random(7);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
    piximg::WrapAlignedBuffer(image, pixels.data(), width, height, 4, width * 4);
  }
  std::vector<std::uint8_t> pixels;
  PixImg image{};
};

template <int W, int H>
void ColourLayerQz(benchmark::State& state) {
  const Frame frame(W, H);
  const MinRect roi{0, 0, frame.image.width, frame.image.height};
  for (auto _ : state) {
    auto overlays = qz::utils::ImageOverlaysContainer::Create();
    qz::utils::GuardedPixImgList images;
    tolvex_internal::PrepareSnapshotRgbImage({}, overlays, frame.image, roi, images);
    benchmark::DoNotOptimize(overlays->GetRef(qz::utils::OverlayType::VIS).p_zero_line);
  }
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * frame.image.width *
                                                    frame.image.height / 1e6,
                                                benchmark::Counter::kIsRate);
}

template <int W, int H>
void ColourLayerOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  Frame frame(W, H);
  const cv::Mat source(frame.image.height, frame.image.width, CV_8UC4, frame.pixels.data());
  for (auto _ : state) {
    cv::Mat layer;
    cv::cvtColor(source(cv::Rect(0, 0, frame.image.width, frame.image.height)), layer, cv::COLOR_BGRA2RGB);
    benchmark::DoNotOptimize(layer.data);
  }
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * frame.image.width *
                                                    frame.image.height / 1e6,
                                                benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(ColourLayerQz, 3000, 2000)->Name("colour_layer_3000x2000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ColourLayerOpenCv, 3000, 2000)->Name("colour_layer_3000x2000/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ColourLayerQz, 6000, 4000)->Name("colour_layer_6000x4000/qz")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ColourLayerOpenCv, 6000, 4000)->Name("colour_layer_6000x4000/opencv")->Unit(benchmark::kMillisecond);

// A workflow session whose every field costs the same fixed work.
class FixedWork : public qz::fpw::FieldProcessingWorkflowSession {
 public:
  FixedWork() : FieldProcessingWorkflowSession(std::make_shared<qz::fpw::SessionOptions>()) {}
  void ProcessField(qz::fpw::PhysicalField& field, const std::unique_ptr<qz::fpw::DocumentField>&,
                    const PixImg& image, std::shared_ptr<qz::fe::DocFeaturesInfo>) override {
    std::uint64_t sum = 0;
    for (int repeat = 0; repeat < 40; ++repeat) {
      for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = piximg::GetLine(image, y);
        for (int x = 0; x < image.width * image.channels; ++x) sum += row[x] * static_cast<std::uint64_t>(repeat + 1);
      }
    }
    field.GetOcrField().attributes["sum"] = std::to_string(sum);
  }
};

// threads 0: the default arena.
template <int threads>
void FieldTasks(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document document(R"({"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"}})", "f");
  std::vector<std::unique_ptr<qz::fpw::DocumentField>> configs;
  for (int i = 0; i < 50; ++i) {
    configs.push_back(std::make_unique<qz::fpw::DocumentField>());
    configs.back()->Configure(qz::yajl::Node(document), qz::arch::FilePath(), {"doc", "page", "f"});
  }
  Frame frame(128, 96);
  auto overlays = qz::utils::ImageOverlaysContainer::Create();
  qz::utils::GuardedPixImgList images;
  tolvex_internal::PrepareSnapshotRgbImage({}, overlays, frame.image, {0, 0, 128, 96}, images);
  std::vector<FixedWork> sessions(50);
  const std::string name = "field";
  std::unique_ptr<tbb::task_arena> arena;
  if constexpr (threads > 0) arena = std::make_unique<tbb::task_arena>(threads);
  for (auto _ : state) {
    std::vector<qz::fpw::PhysicalField> fields(50, qz::fpw::PhysicalField(qz::fpw::PhysicalField::kValueField, name,
                                                                          {}, {}));
    const auto run = [&] {
      tbb::parallel_for(0, 50, [&](int i) {
        tolvex_internal::FieldProcessingTask(configs[i], fields[i], overlays, sessions[i], name)();
      });
    };
    if (arena) {
      arena->execute(run);
    } else {
      run();
    }
    benchmark::DoNotOptimize(fields.data());
  }
}

BENCHMARK_TEMPLATE(FieldTasks, 1)->Name("field_tasks_50_arena_1")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(FieldTasks, 2)->Name("field_tasks_50_arena_2")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(FieldTasks, 4)->Name("field_tasks_50_arena_4")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(FieldTasks, 0)->Name("field_tasks_50_default_arena")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
