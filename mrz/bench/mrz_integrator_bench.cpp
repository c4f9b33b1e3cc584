// "mrz_integrator" with a "token" internal integrator over 100 frames of the
// Doc 9303 TD3 specimen, each read with one confused character (time per
// 100 frames, frames per second as items).

#include <benchmark/benchmark.h>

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
#include "mrz/mrz_integrator.h"

namespace {

using namespace qz::ocr;

OcrString Frame(const std::string& zone, std::mt19937& random) {
  OcrString string(zone);
  for (OcrCell& cell : string.cells) {
    cell.variants[0].confidence = 0.9f;
    cell.variants.push_back(OcrVariant{'<', 0.1f, 0.0f});
  }
  OcrCell& cell = string.cells[std::uniform_int_distribution<std::size_t>(0, zone.size() - 1)(random)];
  std::swap(cell.variants[0].confidence, cell.variants[1].confidence);
  return string;
}

void MrzIntegrator100Frames(benchmark::State& state) {
  qz::id::RegisterEngineComponents();
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath path(new qz::arch::RootedFileLoader(std::string(QZ_SOURCE_DIR) + "/data/bundle"),
                                "engines/mrz", storage, false, false);
  const qz::yajl::Document document(R"({"mclass": "OcrStringIntegrator", "type": "mrz_integrator", "settings": {
      "language_model": "mrz_types.json", "internal_integrator": {"mclass": "OcrStringIntegrator", "type": "token"}}})",
                                    "bench");
  const auto integrator = OcrStringIntegrator::CreateFromConfig(qz::yajl::Node(document), path);
  std::mt19937 random(100);
  const std::string zone = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10";
  std::vector<OcrField> frames;
  for (int f = 0; f < 100; ++f) frames.emplace_back(Frame(zone, random), ConfidenceInfo());
  for (auto _ : state) {
    const auto session = integrator->CreateSession({});
    for (const OcrField& frame : frames) session->AddField(frame, {}, 1.0f);
    benchmark::DoNotOptimize(session->GetResult());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(MrzIntegrator100Frames)->Unit(benchmark::kMillisecond);

}  // namespace
