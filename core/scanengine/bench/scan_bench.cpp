// The scan engine's hot paths: a visible + infrared + ultraviolet scan of the
// simulated reader into three engine images, and a camera frame's
// demosaicing into an engine image. The references do the same pixel work
// with OpenCV: the copies a scan makes of each light's image, and the
// demosaicing with a copy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <opencv2/imgproc.hpp>

#include "common/json_document.h"
#include "common/json_node.h"
#include "core/scanengine/ostrek_scan_controller.h"
#include "core/scanengine/ostrek_scanner.h"
#include "core/scanengine/params_impl.h"
#include "core/scanengine/scan_settings.h"
#include "pellix/device/zero.h"
#include "piximg/bench/bench_util.h"
#include "platform/veska3/simulated_reader.h"

namespace {

namespace veska = ostrek::veska;

qz::scan::ParamsMetaMap Registry() {
  static const char kConfiguration[] = R"({"default": {
      "info": {"rfid_supported": {"default_val": "true"}},
      "options": {"enable_vis": {"default_val": "true"}, "enable_ir": {"default_val": "true"},
                  "enable_uv": {"default_val": "true"}},
      "params": {}}})";
  qz::scan::ParamsMetaMap registry;
  const qz::yajl::Document document(kConfiguration, "bench.json");
  qz::scan::LoadParamsMetaInfo(registry, qz::yajl::Node(document), "ostrek", 2);
  return registry;
}

int64_t SamplePixels(const veska::SimulatedReader& reader) {
  return int64_t{reader.visible.width} * reader.visible.height;
}

// A scan's work runs on the device's capture thread while the caller waits,
// so its rate is taken over wall-clock time, not the caller's processor time.
class WallRate {
 public:
  explicit WallRate(benchmark::State& state) : state_(state), start_(std::chrono::steady_clock::now()) {}
  void Set(int64_t pixels_per_iteration) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    state_.counters["MPix/s"] = static_cast<double>(pixels_per_iteration) *
                                static_cast<double>(state_.iterations()) / 1e6 / seconds;
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
};

void BM_Scan_qz(benchmark::State& state) {
  // As the service runs.
  qz::scan::KeepScanMemory();
  const veska::SimulatedReader reader = veska::LoadSimulatedReader(QZ_SIMULATED_SCANNER_DIR);
  veska::SetSimulatedReader(reader);
  const qz::scan::ParamsMetaMap registry = Registry();
  qz::scan::OstrekScanner scanner(std::make_shared<Ostrel::Device::Zero>(), registry);
  WallRate rate(state);
  for (auto _ : state) {
    const qz::scan::ScanResult result = scanner.Scan();
    if (result.GetStatus() != 0) state.SkipWithError(result.GetErrorMessage());
    benchmark::DoNotOptimize(&result.GetImage("uv"));
  }
  rate.Set(3 * SamplePixels(reader));
  veska::SetSimulatedReader(std::nullopt);
}
BENCHMARK(BM_Scan_qz)->Name("Scan/vis_ir_uv_1000x704/qz")->Unit(benchmark::kMillisecond);

// The pixel copies of a scan: the reader's buffer into the device frame, the
// frame into the engine image, and the result's own copy.
void BM_Scan_opencv(benchmark::State& state) {
  const veska::SimulatedReader reader = veska::LoadSimulatedReader(QZ_SIMULATED_SCANNER_DIR);
  const int w = reader.visible.width, h = reader.visible.height;
  const cv::Mat vis(h, w, CV_8UC3, const_cast<uint8_t*>(reader.visible.pixels.data()));
  const cv::Mat ir(h, w, CV_8UC1, const_cast<uint8_t*>(reader.infrared.pixels.data()));
  const cv::Mat uv(h, w, CV_8UC3, const_cast<uint8_t*>(reader.ultraviolet.pixels.data()));
  WallRate rate(state);
  for (auto _ : state) {
    for (const cv::Mat* light : {&vis, &ir, &uv}) {
      cv::Mat frame = light->clone();
      cv::Mat image = frame.clone();
      cv::Mat kept = image.clone();
      benchmark::DoNotOptimize(kept.data);
    }
  }
  rate.Set(3 * SamplePixels(reader));
}
BENCHMARK(BM_Scan_opencv)->Name("Scan/vis_ir_uv_1000x704/opencv")->Unit(benchmark::kMillisecond);

constexpr int kFullWidth = 2592;
constexpr int kFullHeight = 1944;

Ostrel::Image FullMosaic() {
  Ostrel::Image mosaic(kFullWidth, kFullHeight, Ostrel::PixelFormat::BayerRG8);
  std::mt19937 random(1);
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic.data()[i] = static_cast<uint8_t>(random());
  return mosaic;
}

// A device that is never started: the controller is driven directly.
class IdleDevice : public Ostrel::Device::ScannerInterface {
 public:
  std::string name() override { return "M-ALPHA-04 B"; }
  float glassWidth() override { return 132; }
  float glassHeight() override { return 95; }
  void setMaster(Ostrel::Device::ScannerMaster*) override {}
  void releaseMaster() override {}
  void startPreview() override {}
  using ScannerInterface::scan;
  void scan(std::set<Ostrel::Light>) override {}
  void stop() override {}
};

void BM_BayerToRgb_qz(benchmark::State& state) {
  const Ostrel::Image mosaic = FullMosaic();
  qz::scan::OstrekScanController controller(std::make_shared<IdleDevice>());
  for (auto _ : state) {
    controller.onWhiteImage(mosaic);
    benchmark::DoNotOptimize(controller.GetImage(1));
  }
  piximg_bench::SetPixelRate(state, int64_t{kFullWidth} * kFullHeight);
}
BENCHMARK(BM_BayerToRgb_qz)->Name("BayerToRgb/2592x1944/qz")->Unit(benchmark::kMillisecond);

void BM_BayerToRgb_opencv(benchmark::State& state) {
  const Ostrel::Image mosaic = FullMosaic();
  const cv::Mat source(kFullHeight, kFullWidth, CV_8UC1, mosaic.data());
  for (auto _ : state) {
    cv::Mat rgb;
    cv::cvtColor(source, rgb, cv::COLOR_BayerRG2RGB);
    cv::Mat image = rgb.clone();
    benchmark::DoNotOptimize(image.data);
  }
  piximg_bench::SetPixelRate(state, int64_t{kFullWidth} * kFullHeight);
}
BENCHMARK(BM_BayerToRgb_opencv)->Name("BayerToRgb/2592x1944/opencv")->Unit(benchmark::kMillisecond);

}  // namespace
