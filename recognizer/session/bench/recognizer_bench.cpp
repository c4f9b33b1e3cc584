// The recognizer session's own cost per frame with stand-ins that cost
// nothing (a finder answering one template, 30 zones handing the frame over
// and returning 40 fields, field workflows that do nothing, postprocessing
// that copies values), on arenas of 1, 2, 4 and 8 threads; the brightness attribute
// of a 1250 x 880 template beside OpenCV's warps, AND, threshold and count of
// the same masks; a data record with a 600 x 800 JPEG photo (Base64 decode
// and load) beside libjpeg-turbo decoding the same bytes. Single-threaded
// unless the case names threads.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/base64.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "piximg/record.h"
#include "recognizer/session/data_records.h"
#include "recognizer/session/recognizer_engine.h"
#include "recognizer/session/recognizer_session.h"
#include "recognizer/session/testing/stand_ins.h"

namespace {

using namespace tolvex_internal;

constexpr int kZones = 30;
constexpr int kFields = 40;

// ---- stand-ins ----------------------------------------------------------------

// Returns its fields as 40 x 10 rectangles at the zone's own place, sized
// but without image (the recognizer projects them lazily).
class ZoneSession : public qz::zpw::ZoneProcessingWorkflowSession {
 public:
  ZoneSession(const qz::fpw::SessionOptionsPtr& options, std::vector<std::string> fields)
      : ZoneProcessingWorkflowSession(options), fields_(std::move(fields)) {}
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields, const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>&,
                          qz::zpw::FrameContainer&, qz::ocr::ConfidenceInfo&, qz::tplfinder::Template&) override {
    for (const std::string& name : fields_) {
      qz::fpw::PhysicalField field(0, name, qz::ocr::OcrField(), {{0, 0}, {39, 0}, {39, 9}, {0, 9}});
      field.GetImage()->SetSize(40, 10);
      fields.insert_or_assign(name, std::move(field));
    }
  }
  std::set<std::string> GetZoneSupportedFields() const override { return {fields_.begin(), fields_.end()}; }

 private:
  std::vector<std::string> fields_;
};

class Zone : public qz::zpw::ZoneProcessingWorkflow {
 public:
  Zone(const qz::yajl::Node& settings, const qz::arch::FilePath&) { settings.Child("fields").ToVector(fields_); }
  std::string GetName() const override { return "bench_zone"; }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const override {
    return std::make_unique<Zone>(settings, path);
  }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const qz::zpw::ForensicFeaturesPtr&) const override {
    return std::make_unique<ZoneSession>(options, fields_);
  }

 private:
  std::vector<std::string> fields_;
};

class FieldSession : public qz::fpw::FieldProcessingWorkflowSession {
 public:
  using FieldProcessingWorkflowSession::FieldProcessingWorkflowSession;
  void ProcessField(qz::fpw::PhysicalField&, const std::unique_ptr<qz::fpw::DocumentField>&, const PixImg&,
                    std::shared_ptr<qz::fe::DocFeaturesInfo>) override {}
};

class Field : public qz::fpw::FieldProcessingWorkflow {
 public:
  Field(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "bench_field"; }
  std::unique_ptr<qz::fpw::FieldProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options) const override {
    return std::make_unique<FieldSession>(options);
  }
  std::unique_ptr<qz::fpw::FieldProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                           const qz::arch::FilePath& path) const override {
    return std::make_unique<Field>(settings, path);
  }
};

// ---- the bench bundle -----------------------------------------------------------

std::string FieldName(int i) { return "f" + std::to_string(100 + i).substr(1); }

// Writes the bundle into a fresh temporary folder and returns its path.
std::filesystem::path WriteBundle() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("qz_recognizer_bench_" +
                                                                                std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(root / name) << text;
  };
  write("engine.json", R"({"documents": "documents.json", "tplfinder": "finder.json"})");
  write("finder.json", R"({"mclass": "TplFinderEngineInteface", "type": "recognizer_test_finder", "settings": {}})");
  write("documents.json", R"(["doc.json"])");
  std::string outputs, zones, fields;
  int next = 0;
  for (int z = 0; z < kZones; ++z) {
    std::string names;
    for (int k = 0; k < (z < kFields - kZones ? 2 : 1); ++k) {
      const std::string name = FieldName(next++);
      names += (names.empty() ? "\"" : ", \"") + name + "\"";
      outputs += (outputs.empty() ? "\"" : ", \"") + name + "\"";
      fields += (fields.empty() ? "" : ", ") + ("\"" + name + "\": {\"workflow\": \"field.json\"}");
    }
    zones += (zones.empty() ? "" : ", ") +
             ("\"z" + std::to_string(z) + "\": {\"workflow\": {\"mclass\": \"ZoneProcessingWorkflow\", \"type\": " +
              "\"bench_zone\", \"settings\": {\"fields\": [" + names + "]}}, \"use_source_image\": true, " +
              "\"rect\": [" + std::to_string(10 + 40 * (z % 6)) + ", " + std::to_string(10 + 25 * (z / 6)) +
              ", 40, 10]}");
  }
  write("field.json", R"({"mclass": "FieldProcessingWorkflow", "type": "bench_field", "settings": {}})");
  write("doc.json", R"({"doc": {"documentation": {"name": "D", "description": "", "prado_link": [], "has_rfid": false},
      "templates": {"page": {"path": "page.json", "key": true}}, "rejectors": {}, "postprocessors": [], "output_fields": [)" +
                        outputs + "]}}");
  write("page.json", R"({"page": {"config": "page_config.json", "zones": {)" + zones + R"(}, "fields": {)" + fields +
                         R"(}, "size": [1250, 880], "expected_fields": [], "formatters": [], "integrators": {}, "image_integrators": {}}})");
  write("page_config.json", R"({"name": "page", "size_mm": [0, 0], "size_px": [1250, 880],
      "features": {"mclass": "TemplateFeatures", "type": "dummy", "content": {}}})");
  return root;
}

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    testing::RegisterStandIns();
    qz::arch::RegisterImpl<qz::zpw::ZoneProcessingWorkflow, Zone>("bench_zone");
    qz::arch::RegisterImpl<qz::fpw::FieldProcessingWorkflow, Field>("bench_field");
  });
}

struct Frame {
  Frame(int width, int height, int channels) : pixels(static_cast<std::size_t>(width) * height * channels) {
    std::mt19937 random(11);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
    piximg::WrapAlignedBuffer(image, pixels.data(), width, height, channels, width * channels);
  }
  std::vector<std::uint8_t> pixels;
  PixImg image{};
};

void FrameOrchestration(benchmark::State& state) {
  Register();
  const std::filesystem::path root = WriteBundle();
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath path(std::make_shared<const qz::arch::RootedFileLoader>(root.string()), "engine.json",
                                storage, false, true);
  TolvexRecognizerConcreteEngine engine(qz::yajl::Node(), path);
  engine.SetPostprocessingSpawner(std::make_shared<testing::StandInSpawner>());
  testing::SetFinderAnswer([](qz::tplfinder::TplFinderResult& result) {
    qz::tplfinder::Template found;
    found.type.str = "page";
    found.type.size = {1250, 880};
    found.type.score = 1.0;
    found.quad.score = 1.0;
    found.quad.quad = {{100, 80}, {1350, 90}, {1340, 970}, {95, 960}};
    result.variants.push_back(qz::tplfinder::TplFinderResultVariant{found});
  });
  InternalSessionSettings settings = engine.GetDefaultSessionSettings();
  const int threads = static_cast<int>(state.range(0));
  settings.options["enableMultiThreading"] = threads > 1 ? "true" : "false";
  auto session = engine.SpawnSession(settings, nullptr);
  const Frame frame(1600, 1200, 3);
  const MinRect roi{0, 0, 1600, 1200};
  tbb::task_arena arena(threads);
  std::size_t fields = 0;
  for (auto _ : state) {
    arena.execute([&] {
      const RecognitionResult result = session->ProcessSnapshot(frame.image, roi, {});
      fields = result.segmentation_results.at(0).image_quadrangles.size();
    });
  }
  if (fields != kFields) state.SkipWithError("the frame did not give every field");
  state.counters["us/frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                      benchmark::Counter::kInvert);
  std::filesystem::remove_all(root);
}
BENCHMARK(FrameOrchestration)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- brightness ---------------------------------------------------------------

constexpr int kFrameWidth = 1600, kFrameHeight = 1200;
const MinQuad2d kQuad{{100, 80}, {1350, 90}, {1340, 970}, {95, 960}};

// The highlight mask of the frame: 255 on a disc, 0 elsewhere.
std::vector<std::uint8_t> HighlightMask() {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      mask[static_cast<std::size_t>(y) * kFrameWidth + x] = std::hypot(x - 700.0, y - 500.0) < 420.0 ? 255 : 0;
    }
  }
  return mask;
}

void BrightnessQz(benchmark::State& state) {
  const Frame frame(kFrameWidth, kFrameHeight, 3);
  const std::vector<std::uint8_t> mask = HighlightMask();
  auto container = qz::utils::ImageOverlaysContainer::Create();
  container->AddImageOverlay<std::uint8_t>(frame.image, qz::utils::OverlayType::VIS);
  container->AddHorizontal(
      [&mask](const PixImg& source, PixImg& destination) {
        piximg::SetupPrototype(destination, source.width, source.height, 1, TYP_UINT8, AO_PREALLOCATED);
        for (int y = 0; y < source.height; ++y) {
          std::copy_n(mask.data() + static_cast<std::size_t>(y) * kFrameWidth, kFrameWidth,
                      piximg::GetLine(destination, y));
        }
      },
      qz::utils::OverlayType::VIS, qz::utils::OverlayType::HIGHLIGHT_DETECTOR, false);
  std::size_t marked = 0;
  for (auto _ : state) {
    qz::tplfinder::TplFinderResult result;
    qz::tplfinder::Template found;
    found.type.str = "page";
    found.type.size = {1250, 880};
    found.quad.quad = kQuad;
    result.variants.push_back(qz::tplfinder::TplFinderResultVariant{found});
    AddBrightnessOffScaleTplAttribute(result, container, {});
    marked += result.variants[0][0].attributes.count("brt_off_scale");
  }
  benchmark::DoNotOptimize(marked);
}
BENCHMARK(BrightnessQz)->Name("Brightness/1250x880/qz")->Unit(benchmark::kMillisecond);

void BrightnessOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  std::vector<std::uint8_t> mask = HighlightMask();
  const cv::Mat highlight(kFrameHeight, kFrameWidth, CV_8UC1, mask.data());
  const cv::Mat valid(kFrameHeight, kFrameWidth, CV_8UC1, cv::Scalar(255));
  const std::vector<cv::Point2f> from = {{0, 0}, {1250, 0}, {1250, 880}, {0, 880}};
  const std::vector<cv::Point2f> to = {{100, 80}, {1350, 90}, {1340, 970}, {95, 960}};
  const cv::Mat transform = cv::getPerspectiveTransform(from, to);
  int count = 0;
  for (auto _ : state) {
    cv::Mat warped_highlight, warped_valid, both, binary;
    cv::warpPerspective(highlight, warped_highlight, transform, {1250, 880}, cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, 0);
    cv::warpPerspective(valid, warped_valid, transform, {1250, 880}, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, 0);
    cv::bitwise_and(warped_valid, warped_highlight, both);
    cv::threshold(both, binary, 127, 255, cv::THRESH_BINARY);
    count += cv::countNonZero(binary) > 1250 * 880 * 3 / 4;
  }
  benchmark::DoNotOptimize(count);
}
BENCHMARK(BrightnessOpenCv)->Name("Brightness/1250x880/opencv")->Unit(benchmark::kMillisecond);

// ---- data record ----------------------------------------------------------------

std::vector<std::uint8_t> PhotoJpeg() {
  std::vector<std::uint8_t> rgb(600 * 800 * 3);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 600; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 600 + x) * 3];
      p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.02));
      p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.015));
      p[2] = static_cast<std::uint8_t>((x + y) / 6);
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), 600, 600 * 3, 800, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
  std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  return bytes;
}

void DataRecordQz(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = PhotoJpeg();
  const std::string text = R"({"doc_type": "d", "physical_fields": {"photo": {"value": ")" +
                           qz::common::EncodeBase64(jpeg.data(), jpeg.size()) + R"(", "type": "Image"}}})";
  const qz::yajl::Document document(text, "");
  const qz::yajl::Node root(document);
  const qz::tplfinder::TplFinderResult result = TplFinderResultFromData(root);
  const std::map<std::string, std::set<std::string>> requested{{"d:rfid", {"photo"}}};
  for (auto _ : state) {
    std::map<std::string, qz::fpw::PhysicalFieldMap> fields;
    PhysicalFieldsFromData(root, result, requested, {}, fields);
    benchmark::DoNotOptimize(fields.at("d:rfid").at("photo").GetImage()->GetLeadOverlayRef().p_zero_line);
  }
}
BENCHMARK(DataRecordQz)->Name("DataRecordPhoto/600x800/qz")->Unit(benchmark::kMillisecond);

void DataRecordTurbo(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = PhotoJpeg();
  std::vector<std::uint8_t> rgb(600 * 800 * 3);
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), 600, 600 * 3, 800, TJPF_RGB, 0);
    benchmark::DoNotOptimize(rgb.data());
  }
  tjDestroy(tj);
}
BENCHMARK(DataRecordTurbo)->Name("DataRecordPhoto/600x800/turbojpeg")->Unit(benchmark::kMillisecond);

}  // namespace
