// Enabling document types by mask, as the service does for every request:
// clone the engine's settings and enable a mask over every document type of
// every mode. The reference is glibc's fnmatch over the same names, building
// the same sets.

#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "id/engine/document_type_matcher.h"
#include "id/engine/persistent_session_settings_impl.h"
#include "id/engine/session_settings_impl.h"

namespace {

constexpr int kTypesPerMode = 2000;
const char* const kModes[] = {"default", "strict", "mobile"};
const char* const kMask = "rus.passport.*";

std::set<std::string> DocumentTypes() {
  const char* const countries[] = {"rus", "deu", "fra", "ita", "esp", "usa", "kaz", "blr"};
  const char* const kinds[] = {"passport", "id", "drvlic", "visa", "residence"};
  std::set<std::string> types;
  for (int i = 0; static_cast<int>(types.size()) < kTypesPerMode; ++i) {
    types.insert(std::string(countries[i % 8]) + "." + kinds[(i / 8) % 5] + ".type" +
                 std::to_string(i));
  }
  return types;
}

struct Engine {
  Engine() : tables(std::make_shared<qz::id::IdPersistentSessionSettingsImpl>()) {
    types = DocumentTypes();
    tables->SetModes(std::set<std::string>(std::begin(kModes), std::end(kModes)));
    for (const char* mode : kModes) {
      tables->AddInternalEngine("a", types, mode);
      tables->AddInternalEngine("b", {"mrz.visa"}, mode);
    }
    tables->ComputeDocumentTypeMasks();
    prototype.AttachPersistentSettings(tables);
    prototype.SetCurrentMode("default");
  }
  std::set<std::string> types;
  std::shared_ptr<qz::id::IdPersistentSessionSettingsImpl> tables;
  qz::id::IdSessionSettingsImpl prototype;
};

const Engine& TheEngine() {
  static const Engine engine;
  return engine;
}

void EnableDocumentTypesQz(benchmark::State& state) {
  const Engine& engine = TheEngine();
  for (auto _ : state) {
    std::unique_ptr<qz::id::IdSessionSettingsImpl> settings(engine.prototype.Clone());
    settings->AddEnabledDocumentTypes(kMask);
    benchmark::DoNotOptimize(settings->GetEnabledDocumentTypesCount());
  }
  state.SetItemsProcessed(state.iterations() * kTypesPerMode * 3);
}

void EnableDocumentTypesFnmatch(benchmark::State& state) {
  const Engine& engine = TheEngine();
  for (auto _ : state) {
    std::map<std::string, std::set<std::string>> enabled;
    for (const char* mode : kModes) {
      std::set<std::string>& set = enabled[mode];
      for (const std::string& type : engine.types) {
        if (fnmatch(kMask, type.c_str(), 0) == 0) set.insert(type);
      }
    }
    benchmark::DoNotOptimize(enabled.size());
  }
  state.SetItemsProcessed(state.iterations() * kTypesPerMode * 3);
}

void MatchMaskQz(benchmark::State& state) {
  const Engine& engine = TheEngine();
  const auto matcher = qz::id::CreateDocumentTypeMatcher(kMask);
  for (auto _ : state) {
    int matches = 0;
    for (const std::string& type : engine.types) matches += matcher->Matches(type) ? 1 : 0;
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * kTypesPerMode);
}

void MatchMaskFnmatch(benchmark::State& state) {
  const Engine& engine = TheEngine();
  for (auto _ : state) {
    int matches = 0;
    for (const std::string& type : engine.types) matches += fnmatch(kMask, type.c_str(), 0) == 0;
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * kTypesPerMode);
}

}  // namespace

BENCHMARK(EnableDocumentTypesQz)->Name("EnableDocumentTypes/2000x3/qz");
BENCHMARK(EnableDocumentTypesFnmatch)->Name("EnableDocumentTypes/2000x3/fnmatch");
BENCHMARK(MatchMaskQz)->Name("MatchMask/2000/qz");
BENCHMARK(MatchMaskFnmatch)->Name("MatchMask/2000/fnmatch");
