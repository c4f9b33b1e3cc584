// The service's resident size over long runs: 2,000 sequential scans of the
// simulated reader (three lights, the images in the answer) and 500 session
// start/stop cycles, through the controller as the routes call it. Each case
// runs once and reports the resident size after warm-up and at the end; a
// flat run grows by well under 5 %.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/scanengine/rest/service_log.h"
#include "core/scanengine/rest/vud_rest_controller.h"
#include "core/scanengine/scan_engine.h"
#include "core/scanengine/scan_settings.h"
#include "id/id_engine.h"
#include "id/testing/fake_recognizer.h"
#include "platform/veska3/simulated_reader.h"

namespace {

double ResidentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Service {
  Service() {
    qz::scan::KeepScanMemory();  // as the service starts
    qz::rest::ServiceLog().set_level(spdlog::level::warn);
    ostrek::veska::SetSimulatedReader(ostrek::veska::LoadSimulatedReader(QZ_SIMULATED_SCANNER_DIR));
    scan_engine.reset(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
    qz::id::testing::RegisterFakeRecognizer();
    id_engine.reset(qz::id::IdEngine::Create(QZ_SAMPLE_BUNDLE, true, 0, true));
    controller = std::make_unique<api::VudRest>(scan_engine, id_engine);
    scanner_id = (*scan_engine->ScannersBegin()).GetInfo().Get("id");
  }
  ~Service() { ostrek::veska::SetSimulatedReader(std::nullopt); }

  std::shared_ptr<qz::scan::ScanEngine> scan_engine;
  std::shared_ptr<qz::id::IdEngine> id_engine;
  std::unique_ptr<api::VudRest> controller;
  std::string scanner_id;
};

// Runs `step` `count` times and reports the resident size after the first
// tenth (the warm-up) and at the end.
template <class Step>
void Measure(benchmark::State& state, int count, Step&& step) {
  double warm = 0;
  double end = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      if (!step()) return state.SkipWithError("a request failed");
      if (i + 1 == count / 10) warm = ResidentMegabytes();
    }
    end = ResidentMegabytes();
  }
  state.counters["rss_warm_MB"] = warm;
  state.counters["rss_end_MB"] = end;
  state.counters["growth_%"] = warm > 0 ? 100.0 * (end - warm) / warm : 0;
}

void BM_Scans(benchmark::State& state) {
  Service service;
  qz::http::Request request;
  request.method = qz::http::Method::kPost;
  Measure(state, 2000, [&] {
    unsigned status = 0;
    std::size_t size = 0;
    service.controller->Scan(request, [&](qz::http::Response&& answer) {
      status = answer.status;
      size = answer.body.size();
    }, service.scanner_id);
    benchmark::DoNotOptimize(size);
    return status == 200;
  });
}
BENCHMARK(BM_Scans)->Name("Memory/scans_2000")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Sessions(benchmark::State& state) {
  Service service;
  qz::http::Request request;
  request.method = qz::http::Method::kPost;
  request.parameters = {{"mode", "default"}, {"doc_type", "mrz.*"}, {"cur_date", "01.01.2024"}};
  Measure(state, 500, [&] {
    std::string body;
    unsigned status = 0;
    service.controller->StartSession(request, [&](qz::http::Response&& answer) {
      status = answer.status;
      body = std::move(answer.body);
    }, service.scanner_id);
    if (status != 200) return false;
    // {"response":{"session_id":"<32 digits>"},"status":"ok"}
    const std::size_t at = body.find("\"session_id\":\"");
    if (at == std::string::npos) return false;
    const std::string id = body.substr(at + 14, 32);
    service.controller->StopSession(request, [&](qz::http::Response&& answer) { status = answer.status; }, id);
    return status == 200;
  });
}
BENCHMARK(BM_Sessions)->Name("Memory/sessions_500")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
