// Field integration, one thread:
//   TestAddField/framesF/cellsL         the F-th AddField of a "test" session
//                                       ("dummy" string integrator) on values
//                                       of L cells with 3 variants each; the
//                                       stability test re-adds all F frames;
//   OcrStringEditDistance/lenL/qz       the confidence-weighted edit distance
//                                       of two one-variant strings,
//   OcrStringEditDistance/lenL/edlib    beside edlibAlign (global, with path)
//                                       on the same texts (a timing reference:
//                                       ours weighs confidences per variant);
//   TextFieldsCommon/fields10/frames30  a TextFieldsIntegrator session over a
//                                       ten-field card collection with "common"
//                                       ("dummy" string integrator, "common"
//                                       rejector), 30 frames (time per 30);
//   ScoreString/NN/lenL/{plain,weighted}  one ScoreString of an L-cell string;
//   TrigramLoad/NN                      loading a model (parse and table).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "id/engine_components.h"
#include "ocr/bench/edit_distance_reference.h"
#include "ocr/field_integration/test_field_integrator.h"
#include "ocr/field_integration/text_fields_integrator.h"
#include "ocr/field_integration/trigram_ocr_string_scorer.h"

namespace {

using namespace qz::ocr;

const std::string kData = std::string(QZ_MODULE_DIR) + "/tests/data/field_integration/";

using bench::RandomText;

// The text read with three variants per cell, the character most confident,
// one cell in ten read as another character.
OcrField Reading(const std::string& text, std::mt19937& random) {
  std::uniform_real_distribution<float> doubt(0.0f, 0.3f);
  std::uniform_int_distribution<int> misread(0, 9);
  OcrField field;
  for (const char c : text) {
    const char shown = misread(random) == 0 ? static_cast<char>('A' + (c - 'A' + 1) % 26) : c;
    const float d = doubt(random);
    OcrCell cell;
    cell.variants = {OcrVariant{static_cast<std::uint16_t>(shown), 1.0f - d, 0.0f},
                     OcrVariant{static_cast<std::uint16_t>('a' + (shown - 'A') % 26), d * 0.7f, 0.0f},
                     OcrVariant{static_cast<std::uint16_t>('0' + (shown - 'A') % 10), d * 0.3f, 0.0f}};
    field.value.cells.push_back(cell);
  }
  return field;
}

void TestAddField(benchmark::State& state, int frames, int cells) {
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document document(R"({"mclass": "OcrFieldIntegrator", "type": "test", "settings": {
      "internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},
      "weighting_rejector": {"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0}},
      "threshold": -1, "min_frames": 1, "min_accumulated_weight": 0}})",
                                    "bench");
  const auto integrator = OcrFieldIntegrator::CreateFromConfig(qz::yajl::Node(document), {});
  std::mt19937 random(7);
  const std::string text = RandomText(random, static_cast<std::size_t>(cells));
  std::vector<OcrField> readings;
  for (int i = 0; i < frames; ++i) readings.push_back(Reading(text, random));
  for (auto _ : state) {
    state.PauseTiming();
    const auto session = integrator->CreateSession({}, {});
    for (int i = 0; i + 1 < frames; ++i) session->AddField(readings[i], {}, "number");
    state.ResumeTiming();
    session->AddField(readings.back(), {}, "number");
    benchmark::DoNotOptimize(session->GetResult().is_terminal);
  }
}

void EditDistanceQz(benchmark::State& state, int length) {
  const bench::TextPair pair = bench::MakeTextPair(static_cast<std::size_t>(length));
  const OcrString a(pair.a);
  const OcrString b(pair.b);
  for (auto _ : state) benchmark::DoNotOptimize(OcrStringEditDistance(a, b));
}

void TextFieldsCommon(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qz_field_integration_bench";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "common.json") << R"({"mclass": "OcrFieldIntegrator", "type": "common", "settings": {
      "internal_integrator": {"mclass": "OcrStringIntegrator", "type": "dummy"},
      "weighting_rejector": {"mclass": "Rejector", "type": "common", "settings": {"cumulative_confidence_threshold": 0.5}},
      "attributes_integrator": {"mclass": "OcrFieldIntegrator", "type": "frequency_attributes"}}})";
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath root(new qz::arch::RootedFileLoader(folder.string()), "", storage, false, false);
  const qz::yajl::Document config(R"({"__default__": "common.json"})", "bench");
  const TextFieldsIntegrator integrator(qz::yajl::Node(config), root);
  std::mt19937 random(11);
  const std::vector<std::pair<std::string, int>> card = {
      {"number", 16}, {"expiry_date", 5}, {"name", 20},  {"surname", 14}, {"bank", 12},
      {"iban", 27},   {"cvc_hint", 3},    {"issuer", 18}, {"valid_from", 5}, {"account", 20}};
  std::vector<OcrFieldCollection> frames(30);
  for (const auto& [name, length] : card) {
    const std::string text = RandomText(random, static_cast<std::size_t>(length));
    for (OcrFieldCollection& frame : frames) {
      OcrField field = Reading(text, random);
      field.attributes["source"] = "frame";
      frame[name] = field;
    }
  }
  for (auto _ : state) {
    const auto session = integrator.CreateSession();
    for (const OcrFieldCollection& frame : frames) session->AddFields(frame);
    std::map<std::string, OcrFieldIntegrationResult> results;
    session->GetResult(results);
    benchmark::DoNotOptimize(results.size());
  }
  state.SetItemsProcessed(state.iterations() * 30);
  std::filesystem::remove_all(folder);
}

std::shared_ptr<TrigramOcrStringScorer> Scorer(int n) {
  static std::map<int, std::shared_ptr<TrigramOcrStringScorer>> scorers;
  auto& scorer = scorers[n];
  if (!scorer) {
    const qz::arch::FilePath path(new qz::arch::RootedFileLoader(kData), "trigram_" + std::to_string(n) + ".pb", {},
                                  false, false);
    scorer = TrigramOcrStringScorer::CreateFromFile(path);
  }
  return scorer;
}

void ScoreString(benchmark::State& state, int n, int length, bool weighted) {
  const std::shared_ptr<TrigramOcrStringScorer> scorer = Scorer(n);
  const std::vector<std::uint16_t>& alphabet = scorer->GetAlphabet();
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  OcrString string;
  for (int i = 0; i < length; ++i) {
    string.cells.push_back(OcrCell{{OcrVariant{alphabet[pick(random)], 0.9f, 0.0f}}, {}, {}, 1.0f});
  }
  float sum = 0.0f;
  int count = 0;
  for (auto _ : state) {
    scorer->ScoreString(sum, count, string, weighted);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}

void TrigramLoad(benchmark::State& state, int n) {
  const qz::arch::FilePath path(new qz::arch::RootedFileLoader(kData), "trigram_" + std::to_string(n) + ".pb", {},
                                false, false);
  for (auto _ : state) benchmark::DoNotOptimize(TrigramOcrStringScorer::CreateFromFile(path));
  // The dense table and the code-to-position table.
  state.counters["table_bytes"] = static_cast<double>(8.0 * n * n * n + 2 * 65536);
}

const bool kRegistered = [] {
  for (const int frames : {5, 20, 50}) {
    for (const int cells : {10, 30, 60}) {
      const std::string name = "TestAddField/frames" + std::to_string(frames) + "/cells" + std::to_string(cells);
      benchmark::RegisterBenchmark(name.c_str(), TestAddField, frames, cells)->Unit(benchmark::kMicrosecond);
    }
  }
  for (const int length : {10, 30, 60}) {
    const std::string name = "OcrStringEditDistance/len" + std::to_string(length);
    benchmark::RegisterBenchmark((name + "/qz").c_str(), EditDistanceQz, length);
    benchmark::RegisterBenchmark((name + "/edlib").c_str(), bench::EdlibGlobalDistance, length);
  }
  benchmark::RegisterBenchmark("TextFieldsCommon/fields10/frames30", TextFieldsCommon)->Unit(benchmark::kMicrosecond);
  for (const int n : {40, 100}) {
    for (const int length : {20, 200}) {
      for (const bool weighted : {false, true}) {
        const std::string name = "ScoreString/N" + std::to_string(n) + "/len" + std::to_string(length) +
                                 (weighted ? "/weighted" : "/plain");
        benchmark::RegisterBenchmark(name.c_str(), ScoreString, n, length, weighted);
      }
    }
    benchmark::RegisterBenchmark(("TrigramLoad/N" + std::to_string(n)).c_str(), TrigramLoad, n)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
