// Creating an engine from the sample bundle (data/bundle), from its folder and
// from its archive, with the recognizers deferred.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "id/id_engine.h"

namespace {

std::filesystem::path DataDir() {
  return std::filesystem::path(QZ_SOURCE_DIR) / "data";
}

void CreateEngine(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::unique_ptr<qz::id::IdEngine> engine(qz::id::IdEngine::Create(path.c_str(), true, 1, true));
    benchmark::DoNotOptimize(engine.get());
  }
}

void CreateFromFolder(benchmark::State& state) { CreateEngine(state, (DataDir() / "bundle/bundle.json").string()); }
BENCHMARK(CreateFromFolder)->Name("CreateEngine/sample_folder/qz")->Unit(benchmark::kMicrosecond);

void CreateFromArchive(benchmark::State& state) { CreateEngine(state, (DataDir() / "bundle.zip").string()); }
BENCHMARK(CreateFromArchive)->Name("CreateEngine/sample_zip/qz")->Unit(benchmark::kMicrosecond);

}  // namespace
