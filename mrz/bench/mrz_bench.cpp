// The MRZ text core: check digits, decomposition and composition of a TD3
// whose cells hold 5 variants, type matching against 30 types, and the lines
// selector over 5, 10 and 20 candidate lines with the MRZ formatter (no
// window forms an MRZ, so every base line tries every window: N x (N - 1)
// formatter calls). Nothing packaged does this work: the figures are absolute.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "mrz/mrz_lines.h"
#include "mrz/mrz_pattern_store.h"
#include "mrz/mrz_type_matching.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/postprocessor.h"

namespace {

using namespace qz::ocr;

const std::vector<std::string> kTd3 = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                                       "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};

// The text with four more readings per cell.
OcrString FiveVariants(const std::string& text, int y0 = 0) {
  OcrString string;
  for (std::size_t i = 0; i < text.size(); ++i) {
    OcrCell cell;
    cell.variants.push_back({static_cast<std::uint16_t>(text[i]), 0.8f, 0.0f});
    for (const char other : std::string("O0I1")) cell.variants.push_back({static_cast<std::uint16_t>(other), 0.05f, 0.0f});
    const int x = static_cast<int>(i) * 10;
    cell.quad = {{x, y0}, {x + 9, y0}, {x + 9, y0 + 19}, {x, y0 + 19}};
    string.cells.push_back(cell);
  }
  return string;
}

const std::filesystem::path kEngine = std::filesystem::path(QZ_SOURCE_DIR) / "data/bundle/engines/mrz";

qz::arch::FilePath EnginePath() {
  return qz::arch::FilePath(new qz::arch::RootedFileLoader(kEngine.string()), "", {}, false, false);
}

void CheckDigit(benchmark::State& state) {
  const std::wstring text(L"L898902C36UTO7408122F1204159ZE184226B<<<<<10");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeMrzCheckDigit(text.c_str(), static_cast<int>(text.size()), false));
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(CheckDigit);

void DecomposeCompose(benchmark::State& state) {
  const MrzTypeFile type = ReadMrzTypeFile(EnginePath() / "types/td3.json", true);
  const std::vector<OcrString> lines = {FiveVariants(kTd3[0]), FiveVariants(kTd3[1])};
  OcrFieldCollection fields;
  std::vector<OcrString> composed;
  for (auto _ : state) {
    DecomposeMrzLines(fields, lines, type.layout, type.legend);
    ComposeMrzLines(composed, fields, type.layout, type.legend);
    benchmark::DoNotOptimize(composed.data());
  }
  state.counters["mrz/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DecomposeCompose);

// The sample bundle's 5 types and 25 more two-line types of 44 cells.
MrzPatternStore ThirtyTypes() {
  const qz::yajl::Document document = qz::yajl::LoadDocument(EnginePath() / "mrz_types.json");
  MrzPatternStore store(qz::yajl::Node(document).Child("mrz_types"), EnginePath());
  const std::vector<std::wstring> td3 = store.patterns.at("mrz.mrp");
  for (int i = 0; i < 25; ++i) {
    std::vector<std::wstring> patterns = td3;
    patterns[0][0] = static_cast<wchar_t>(L'A' + i);
    store.patterns["mrz.x" + std::to_string(10 + i)] = patterns;
  }
  return store;
}

void MatchThirtyTypes(benchmark::State& state) {
  const MrzPatternStore store = ThirtyTypes();
  std::set<std::string> allowed;
  for (const auto& entry : store.patterns) allowed.insert(entry.first);
  // One more cell on each line: two placements per line, four per type.
  const std::vector<OcrString> input = {FiveVariants(kTd3[0] + "<"), FiveVariants(kTd3[1] + "<")};
  for (auto _ : state) {
    std::vector<OcrString> lines = input;
    benchmark::DoNotOptimize(MatchMrzPatterns(lines, store, allowed));
  }
  state.counters["matches/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(MatchThirtyTypes);

// Merges nothing: the formatter's attributes integrator.
class NoAttributes final : public OcrFieldIntegrator {
 public:
  class Session final : public OcrFieldIntegratorSession {
   public:
    void AddField(const OcrField&, const std::vector<PixImg>&, const std::string&) override {}
    void SetTerminal(bool) override {}
    OcrFieldIntegrationResult GetResult() const override { return {}; }
    void Reset() override {}
    std::size_t GetCount() const override { return 0; }
  };
  NoAttributes(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "bench_no_attributes"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(const std::map<std::string, std::string>&,
                                                           const std::map<std::string, std::string>&) const override {
    return std::make_unique<Session>();
  }
  std::unique_ptr<OcrFieldIntegrator> Create(const qz::yajl::Node& s, const qz::arch::FilePath& p) const override {
    return std::make_unique<NoAttributes>(s, p);
  }
};

void LinesSelector(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  qz::arch::RegisterImpl<OcrFieldIntegrator, NoAttributes>("bench_no_attributes");
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "mrz_selector_bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::filesystem::copy(kEngine / "types", root / "types");
  std::filesystem::copy(kEngine / "mrz_types.json", root / "mrz_types.json");
  std::ofstream(root / "formatter.json")
      << R"({"mclass": "Postprocessor", "type": "mrz_formatter", "settings": {"mrz_types": "mrz_types.json",
            "attributes_integrator": {"mclass": "OcrFieldIntegrator", "type": "bench_no_attributes"}}})";
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath path(new qz::arch::RootedFileLoader(root.string()), "", storage, false, false);
  const qz::yajl::Document config(
      R"({"mclass": "Postprocessor", "type": "mrz_lines_selector",
          "settings": {"formatter": "formatter.json", "output_fields": ["mrz2_line1", "mrz2_line2"]}})",
      "selector");
  const auto selector = qz::arch::CreateFromConfig<Postprocessor>(qz::yajl::Node(config), path);
  const auto count = static_cast<std::size_t>(state.range(0));
  OcrFieldCollection input;
  // Lines of 44 cells that fit no type (a literal Q where a letter class
  // allows it but no type starts so).
  for (std::size_t i = 0; i < count; ++i) {
    input["line" + std::to_string(i)] = OcrField(FiveVariants("Q" + kTd3[1].substr(1), static_cast<int>(i) * 30),
                                                 ConfidenceInfo());
  }
  for (auto _ : state) {
    OcrFieldCollection fields = input;
    selector->Postprocess(fields, {});
    benchmark::DoNotOptimize(fields.size());
  }
  state.counters["formatter_calls/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count * (count - 1)), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(root);
}
BENCHMARK(LinesSelector)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
