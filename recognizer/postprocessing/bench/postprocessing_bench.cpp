// Benchmarks of the postprocessing stage, single-threaded.
//
// "group_run/<fields>x<slots>": one group run of a slot list of the real
// "dummy" postprocessor (it only marks its fields) over a document of that
// many fields, each slot reading and writing one field, the caller's maps
// copied in for every run. No library does this work: the figure is the
// stage's overhead per frame.
//
// "merge_zones/<texts>x<zones>": "checked_zones" texts of two rectangles per
// zone, half the rectangles repeated between texts, merged into one text,
// beside nlohmann-json parsing the same texts, merging the zones into an
// ordered map without repeated rectangles and dumping the result.
//
// "load_group": a synthetic document group (4 slot lists, 50 slots whose
// components are files read for their type names, 3 external forensic
// files) read from a folder, beside jsoncpp reading and parsing the same
// files (the group, the external files and one component file per slot).

#include <benchmark/benchmark.h>

#include <json/json.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/json_document.h"
#include "common/testing/jsoncpp_parse.h"
#include "id/engine_components.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/postprocessor_runs.h"

namespace {

using tolvex_internal::StringField;

void Register() {
  static const bool done = [] {
    qz::id::RegisterEngineComponents();
    return true;
  }();
  (void)done;
}

std::string FieldName(int index) { return "field_" + std::to_string(index); }

void GroupRun(benchmark::State& state, int field_count, int slot_count) {
  Register();
  std::string text = "[";
  for (int i = 0; i < slot_count; ++i) {
    text += std::string(i == 0 ? "" : ",") +
            R"({"postprocessor": {"mclass": "Postprocessor", "type": "dummy", "settings": {}}, "input_fields": [")" +
            FieldName(i % field_count) + R"("]})";
  }
  text += "]";
  const qz::yajl::Document document(text, "");
  tolvex_internal::PostprocessorSlotList<qz::ocr::Postprocessor> list;
  tolvex_internal::ReadPostprocessorSlots(list, qz::arch::FilePath(), qz::yajl::Node(document), "");

  std::map<std::string, StringField> base;
  for (int i = 0; i < field_count; ++i) {
    qz::ocr::OcrField field(qz::ocr::OcrString("VALUE " + std::to_string(i * 7919)), qz::ocr::ConfidenceInfo());
    base.emplace(FieldName(i), StringField(FieldName(i), field));
  }
  const std::map<std::string, std::string> options{{"enableForensics", "true"}};
  const std::set<std::string> required;
  for (auto _ : state) {
    std::map<std::string, StringField> fields = base;
    std::map<std::string, qz::ocr::ImageField> images;
    std::map<std::string, StringField> cache;
    tolvex_internal::RunPostprocessorSlots(options, list, options, nullptr, fields, images, required, cache);
    benchmark::DoNotOptimize(fields);
  }
}


std::vector<std::string> ZoneTexts(int texts, int zones) {
  std::vector<std::string> result;
  for (int t = 0; t < texts; ++t) {
    std::string text = "{";
    for (int z = 0; z < zones; ++z) {
      // The first rectangle repeats in every text, the second is the text's own.
      text += (z == 0 ? "\"" : ",\"") + std::string("zone_") + std::to_string(z) + "\":{\"rects\":[[" +
              std::to_string(10 * z) + ",20,300,40],[" + std::to_string(t) + "," + std::to_string(z) + ",5,5]]}";
    }
    result.push_back(text + "}");
  }
  return result;
}

void MergeZones(benchmark::State& state, int text_count, int zone_count) {
  const std::vector<std::string> texts = ZoneTexts(text_count, zone_count);
  for (auto _ : state) {
    std::string merged = tolvex_internal::MergeCheckedZones(texts);
    benchmark::DoNotOptimize(merged.data());
  }
}

void MergeZonesNlohmann(benchmark::State& state, int text_count, int zone_count) {
  const std::vector<std::string> texts = ZoneTexts(text_count, zone_count);
  for (auto _ : state) {
    std::map<std::string, std::vector<nlohmann::json>> zones;
    for (const std::string& text : texts) {
      const nlohmann::json root = nlohmann::json::parse(text);
      for (const auto& [zone, value] : root.items()) {
        std::vector<nlohmann::json>& kept = zones[zone];
        for (const nlohmann::json& rect : value.at("rects")) {
          if (rect.size() != 4) throw std::invalid_argument("Invalid rect size");
          bool repeated = false;
          for (const nlohmann::json& old : kept) repeated = repeated || old == rect;
          if (!repeated) kept.push_back(rect);
        }
      }
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [zone, rects] : zones) {
      if (!rects.empty()) out[zone]["rects"] = rects;
    }
    std::string merged = out.dump();
    benchmark::DoNotOptimize(merged.data());
  }
}


// The synthetic group, written once into a temporary folder.
struct SyntheticGroup {
  SyntheticGroup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pp_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    Write("dummy.json", R"({"mclass": "Postprocessor", "type": "dummy", "settings": {}})");
    Write("image.json", R"({"mclass": "ImagePostprocessor", "type": "bench_image", "settings": {}})");
    Write("rejector.json", R"({"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.5}})");
    const auto list = [&](int first, int count, const std::string& component) {
      std::string text = "[";
      for (int i = first; i < first + count; ++i) {
        text += std::string(i == first ? "" : ",") + R"({"postprocessor": ")" + component +
                R"(", "input_fields": [")" + FieldName(i) + R"("], "output_fields": [")" + FieldName(i + 1) +
                R"("]})";
        ++component_reads;
      }
      return text + "]";
    };
    std::string outputs = "[";
    for (int i = 0; i < 60; ++i) outputs += std::string(i == 0 ? "\"" : ",\"") + FieldName(i) + "\"";
    outputs += "]";
    Write("group.json", R"({"documentation": {"legal_status": "OK"}, "postprocessors": )" + list(0, 20, "dummy.json") +
                            R"(, "image_postprocessors": )" + list(20, 5, "image.json") +
                            R"(, "forensic_postprocessors": )" + list(25, 5, "dummy.json") +
                            R"(, "forensic_image_postprocessors": )" + list(30, 5, "image.json") +
                            R"(, "rejectors": {"__default__": "rejector.json"}, "output_fields": )" + outputs +
                            R"(, "expected_templates": [["front", "back"]],
                               "external_forensic": ["ext_0.json", "ext_1.json", "ext_2.json"]})");
    for (int e = 0; e < 3; ++e) {
      Write("ext_" + std::to_string(e) + ".json",
            R"({"forensic_fields": {"grp": [")" + FieldName(40 + e) + R"("]}, "forensic_expected_templates": ["front"],
                "forensic_postprocessors": )" + list(40 + 5 * e, 3, "dummy.json") +
                R"(, "forensic_image_postprocessors": )" + list(43 + 5 * e, 2, "image.json") +
                R"(, "rejectors": {")" + FieldName(e) + R"(": "rejector.json"}})");
    }
  }
  ~SyntheticGroup() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(folder + "/" + name) << text; }

  std::string folder;
  int component_reads = 0;
};

const SyntheticGroup& TheGroup() {
  static const SyntheticGroup group;
  return group;
}

void LoadGroup(benchmark::State& state) {
  Register();
  const SyntheticGroup& group = TheGroup();
  const auto loader = std::make_shared<const qz::arch::RootedFileLoader>(group.folder);
  for (auto _ : state) {
    auto storage = std::make_shared<qz::arch::ComponentStorage>();
    const qz::arch::FilePath file(loader, "group.json", storage, true, true);
    const qz::yajl::Document document = qz::yajl::LoadDocument(file);
    const tolvex_internal::DataPostprocessor postprocessor(qz::yajl::Node(document), file.GetDirectory(), "grp");
    benchmark::DoNotOptimize(postprocessor.postprocessors->slots.size());
  }
}

Json::Value ParseWithJsonCpp(const std::string& path) {
  Json::Value root;
  std::string error;
  if (!qz::common::testing::JsoncppParse(qz::common::testing::FileText(path), &root, &error)) std::abort();
  return root;
}

void LoadGroupJsonCpp(benchmark::State& state) {
  const SyntheticGroup& group = TheGroup();
  for (auto _ : state) {
    std::size_t members = ParseWithJsonCpp(group.folder + "/group.json").size();
    for (int e = 0; e < 3; ++e) members += ParseWithJsonCpp(group.folder + "/ext_" + std::to_string(e) + ".json").size();
    for (int i = 0; i < group.component_reads; ++i) members += ParseWithJsonCpp(group.folder + "/dummy.json").size();
    benchmark::DoNotOptimize(members);
  }
}

BENCHMARK(LoadGroup)->Name("load_group/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadGroupJsonCpp)->Name("load_group/jsoncpp")->Unit(benchmark::kMicrosecond);

// Cases named <case>/<implementation>, so the ratio script pairs them.
const bool kRegistered = [] {
  for (const int fields : {20, 50, 100}) {
    for (const int slots : {10, 30}) {
      const std::string name = "group_run/" + std::to_string(fields) + "x" + std::to_string(slots) + "/qz";
      benchmark::RegisterBenchmark(name.c_str(), GroupRun, fields, slots)->Unit(benchmark::kMicrosecond);
    }
  }
  for (const auto& [texts, zones] : std::vector<std::pair<int, int>>{{2, 1}, {5, 5}, {10, 20}}) {
    const std::string name = "merge_zones/" + std::to_string(texts) + "x" + std::to_string(zones);
    benchmark::RegisterBenchmark((name + "/qz").c_str(), MergeZones, texts, zones);
    benchmark::RegisterBenchmark((name + "/nlohmann").c_str(), MergeZonesNlohmann, texts, zones);
  }
  return true;
}();

}  // namespace
