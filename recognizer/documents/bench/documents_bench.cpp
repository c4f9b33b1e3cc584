// Loading a bundle of 200 document descriptions into a document collection,
// single-threaded, from files held in memory (so the figure is the loader's,
// not the disk's): each description has two templates in files of their own
// (a template description, four zones, six fields, two field groups naming
// one shared processor file, external forensic files), two rejectors and
// three output fields. Reported as documents per second.
//
// "bundle_load/qz" loads the whole collection with a new component cache on
// every run; "bundle_load/nlohmann" only parses, with nlohmann-json, every
// file the loader reads, once each: the part of the work any loader must do.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "arch/abstract_file_loader.h"
#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "fpw/workflows/dummy_field_workflow.h"
#include "id/engine_components.h"
#include "recognizer/documents/document_collection.h"
#include "zpw/zone_processing_workflow.h"

namespace {

constexpr int kDocuments = 200;

class MemoryLoader : public qz::arch::AbstractFileLoader {
 public:
  explicit MemoryLoader(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::string GetTextFileContent(const std::string& path) const override {
    const auto found = files_.find(path);
    if (found == files_.end()) throw std::runtime_error("Failed to load " + path);
    return found->second;
  }
  qz::arch::BinaryFileContent GetBinaryFileContent(const std::string& path) const override {
    const std::string text = GetTextFileContent(path);
    qz::arch::BinaryFileContent content;
    content.data.reset(new char[text.size() + 1]);
    std::memcpy(content.data.get(), text.data(), text.size());
    content.size = text.size();
    return content;
  }
  std::string GetBinaryFileContentAsString(const std::string& path) const override { return GetTextFileContent(path); }
  std::string GetRootDirectory() const override { return ""; }
  void Release() const override {}
  const std::map<std::string, std::string>& Files() const { return files_; }

 private:
  std::map<std::string, std::string> files_;
};

// The zone workflow the descriptions name; it is never run.
class ZoneSession : public qz::zpw::ZoneProcessingWorkflowSession {
 public:
  using ZoneProcessingWorkflowSession::ZoneProcessingWorkflowSession;
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap&, const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>&,
                          qz::zpw::FrameContainer&, qz::ocr::ConfidenceInfo&, qz::tplfinder::Template&) override {}
  std::set<std::string> GetZoneSupportedFields() const override { return {}; }
};

class Zone : public qz::zpw::ZoneProcessingWorkflow {
 public:
  Zone(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "bench_zone"; }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const override {
    return std::make_unique<Zone>(settings, path);
  }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const qz::zpw::ForensicFeaturesPtr& features) const override {
    return std::make_unique<ZoneSession>(options, features);
  }
};

class GroupSession : public tolvex_internal::FieldGroupProcessingWorkflowSession {
 public:
  using FieldGroupProcessingWorkflowSession::FieldGroupProcessingWorkflowSession;
  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap&, const std::unique_ptr<tolvex_internal::DocumentTemplate>&,
                         const std::unique_ptr<tolvex_internal::DocumentFieldGroup>&, const PixImg&) override {}
};

class Group : public tolvex_internal::FieldGroupProcessingWorkflow {
 public:
  Group(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "bench_group"; }
  std::unique_ptr<tolvex_internal::FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override {
    return std::make_unique<GroupSession>(std::move(settings));
  }
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override {
    return std::make_unique<Group>(settings, path);
  }
};

std::shared_ptr<const MemoryLoader> MakeBundle() {
  std::map<std::string, std::string> files;
  files["shared/zone.json"] = R"({"mclass": "ZoneProcessingWorkflow", "type": "bench_zone", "settings": {}})";
  files["shared/text.json"] = R"({"mclass": "FieldProcessingWorkflow", "type": "dummy"})";
  files["shared/image.json"] = R"({"mclass": "FieldProcessingWorkflow", "type": "bench_image"})";
  files["shared/group.json"] = R"({"mclass": "FieldGroupProcessingWorkflow", "type": "bench_group", "settings": {}})";
  files["shared/reject.json"] = R"({"type": "common", "settings": {"cumulative_confidence_threshold": 0.4}})";
  for (int d = 0; d < kDocuments; ++d) {
    const std::string name = "doc" + std::to_string(d);
    const std::string dir = "docs/" + name + "/";
    std::string templates;
    for (const std::string tpl : {"front", "back"}) {
      files[dir + tpl + "_config.json"] =
          R"({"name": ")" + tpl + R"(", "size_mm": [88, 125], "size_px": [880, 1250],
              "features": {"mclass": "TemplateFeatures", "type": "dummy", "content": {}}})";
      files[dir + tpl + "_forensic.json"] = R"({"zones": {"holo": {"workflow": ":/shared/zone.json",
          "rect": [100, 100, 200, 200], "lead_spectrum_type": "uv"}}, "fields": {}, "field_group_preprocessors": {}})";
      std::string zones, fields;
      for (int z = 0; z < 4; ++z) {
        zones += (z ? "," : "") + std::string(R"("z)") + std::to_string(z) +
                 R"(": {"workflow": ":/shared/zone.json", "band": [0, )" + std::to_string(100 + 200 * z) +
                 R"(, 880, )" + std::to_string(100 + 200 * z) + R"(, 60]})";
      }
      for (int f = 0; f < 6; ++f) {
        fields += (f ? "," : "") + std::string(R"("f)") + std::to_string(f) + R"(": {"workflow": ":/shared/)" +
                  (f == 5 ? "image" : "text") + R"(.json", "ppmm": 12})";
      }
      files[dir + tpl + ".json"] = R"({")" + tpl + R"(": {"config": ")" + tpl + R"(_config.json", "zones": {)" +
                                   zones + R"(}, "fields": {)" + fields +
                                   R"(}, "field_group_preprocessors": {"g1": {"workflow": ":/shared/group.json"},
          "g2": {"workflow": ":/shared/group.json", "lead_spectrum_type": "ir"}}, "size": [880, 1250],
          "external_forensic": ")" + tpl + R"(_forensic.json", "expected_fields": [], "formatters": [],
          "integrators": {}, "image_integrators": {}}})";
      templates += (templates.empty() ? "" : ",") + std::string(R"(")") + tpl + R"(": {"path": ")" + tpl + R"(.json"})";
    }
    files[dir + name + ".json"] = R"({")" + name + R"(": {"documentation": {"name": "Document", "description": "d"},
        "templates": {)" + templates + R"(}, "rejectors": {"__default__": ":/shared/reject.json",
        "f0": ":/shared/reject.json"}, "output_fields": ["f0", "f1", "f5"], "postprocessors": []}})";
  }
  return std::make_shared<const MemoryLoader>(std::move(files));
}

const std::shared_ptr<const MemoryLoader>& Bundle() {
  static const std::shared_ptr<const MemoryLoader> bundle = [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<qz::zpw::ZoneProcessingWorkflow, Zone>("bench_zone");
    qz::arch::RegisterImpl<qz::fpw::FieldProcessingWorkflow, qz::fpw::DummyFieldProcessingWorkflow>("bench_image");
    qz::arch::RegisterImpl<tolvex_internal::FieldGroupProcessingWorkflow, Group>("bench_group");
    return MakeBundle();
  }();
  return bundle;
}

void SetDocumentRate(benchmark::State& state) {
  state.counters["documents/s"] = benchmark::Counter(double(state.iterations()) * kDocuments,
                                                     benchmark::Counter::kIsRate);
}

void BundleLoad(benchmark::State& state) {
  const std::shared_ptr<const MemoryLoader> loader = Bundle();
  for (auto _ : state) {
    auto storage = std::make_shared<qz::arch::ComponentStorage>();
    tolvex_internal::DocumentCollection collection;
    for (int d = 0; d < kDocuments; ++d) {
      const std::string name = "doc" + std::to_string(d);
      collection.AddDocument(qz::arch::FilePath(loader, "docs/" + name + "/" + name + ".json", storage, false, true));
    }
    benchmark::DoNotOptimize(collection.GetDocumentTypes().size());
  }
  SetDocumentRate(state);
}

void BundleParseNlohmann(benchmark::State& state) {
  const std::shared_ptr<const MemoryLoader> loader = Bundle();
  for (auto _ : state) {
    std::size_t members = 0;
    for (const auto& [path, text] : loader->Files()) members += nlohmann::json::parse(text).size();
    benchmark::DoNotOptimize(members);
  }
  SetDocumentRate(state);
}

BENCHMARK(BundleLoad)->Name("bundle_load/qz")->Unit(benchmark::kMillisecond);
BENCHMARK(BundleParseNlohmann)->Name("bundle_load/nlohmann")->Unit(benchmark::kMillisecond);

}  // namespace
