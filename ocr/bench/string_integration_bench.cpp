// String integration, one thread:
//   TokenAddField/framesF/variantsV     one AddField of a 10-cell string to a
//                                       "token" session holding F - 1 frames
//                                       (every frame re-merges them all);
//   RoverSession/lenL/variantsV         a "rover" session fed 10 noisy copies
//                                       of an L-cell string (time per 10);
//   WeightedEditDistance/lenL/qz        the multimodal integrator's edit
//                                       distance of two one-variant strings,
//   WeightedEditDistance/lenL/edlib     beside edlibAlign (global, with path)
//                                       on the same best-code strings; the two
//                                       compute the same distance there.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "id/engine_components.h"
#include "ocr/string_integration/multimodal_integrator.h"
#include "ocr/bench/edit_distance_reference.h"
#include "ocr/string_integration/ocr_string_integrator.h"

namespace {

using namespace qz::ocr;

std::unique_ptr<OcrStringIntegrator> Make(const std::string& type, const std::string& settings) {
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document document(
      R"({"mclass": "OcrStringIntegrator", "type": ")" + type + R"(", "settings": )" + settings + "}", "bench");
  return OcrStringIntegrator::CreateFromConfig(qz::yajl::Node(document), {});
}

// The text read with `variants` readings per cell: the character first, then
// others with falling confidence.
OcrString Reading(const std::string& text, int variants, std::mt19937& random) {
  std::uniform_real_distribution<float> doubt(0.0f, 0.3f);
  OcrString string;
  for (const char c : text) {
    OcrCell cell;
    float rest = 1.0f;
    for (int v = 0; v < variants; ++v) {
      const float confidence = v + 1 == variants ? rest : rest * (v == 0 ? 1.0f - doubt(random) : 0.5f);
      cell.variants.push_back(
          OcrVariant{static_cast<std::uint16_t>(v == 0 ? c : 'a' + (c + v) % 26), confidence, confidence * 4.0f});
      rest -= confidence;
    }
    string.cells.push_back(cell);
  }
  return string;
}

void TokenAddField(benchmark::State& state, int frames, int variants) {
  std::mt19937 random(1);
  const std::string text = bench::RandomText(random, 10);
  const auto integrator = Make("token", "{}");
  const auto filled = integrator->CreateSession({});
  for (int f = 1; f < frames; ++f) filled->AddString(Reading(text, variants, random), {}, 1.0f);
  const OcrField last(Reading(text, variants, random), ConfidenceInfo(), true, false);
  std::unique_ptr<OcrStringIntegratorSession> session;
  for (auto _ : state) {
    state.PauseTiming();
    session = filled->Clone();  // the previous copy goes while the clock stands
    state.ResumeTiming();
    session->AddField(last, {}, 1.0f);
    benchmark::DoNotOptimize(session.get());
  }
}

void RoverSession(benchmark::State& state, int length, int variants) {
  std::mt19937 random(2);
  const std::string text = bench::RandomText(random, static_cast<std::size_t>(length));
  std::vector<OcrField> frames;
  for (int f = 0; f < 10; ++f)
    frames.emplace_back(Reading(bench::NoisyCopy(text, random), variants, random), ConfidenceInfo());
  const auto integrator = Make("rover", R"({"WTN": {"empty_symbol": "~", "weightOfEmptySymb": 1.0}})");
  for (auto _ : state) {
    const auto session = integrator->CreateSession({});
    for (const OcrField& frame : frames) session->AddField(frame, {}, 1.0f);
    benchmark::DoNotOptimize(session->GetResult());
  }
  state.SetItemsProcessed(state.iterations() * 10);
}

void WeightedEditDistanceQz(benchmark::State& state, int length) {
  const bench::TextPair pair = bench::MakeTextPair(static_cast<std::size_t>(length));
  const OcrString cells(pair.a);
  const std::vector<std::uint16_t> text(pair.b.begin(), pair.b.end());
  for (auto _ : state) benchmark::DoNotOptimize(WeightedEditDistance(cells, text));
}

// Case names carry no ':' so that scripts/bench_ratios.py keeps the sizes
// apart.
const bool kRegistered = [] {
  for (const int frames : {1, 10, 50, 200}) {
    for (const int variants : {1, 5}) {
      const std::string name = "TokenAddField/frames" + std::to_string(frames) + "/variants" + std::to_string(variants);
      benchmark::RegisterBenchmark(name.c_str(), TokenAddField, frames, variants)->Unit(benchmark::kMicrosecond);
    }
  }
  for (const int length : {10, 50, 200}) {
    for (const int variants : {1, 5}) {
      const std::string name = "RoverSession/len" + std::to_string(length) + "/variants" + std::to_string(variants);
      benchmark::RegisterBenchmark(name.c_str(), RoverSession, length, variants)->Unit(benchmark::kMicrosecond);
    }
  }
  for (const int length : {10, 50, 200}) {
    const std::string name = "WeightedEditDistance/len" + std::to_string(length);
    benchmark::RegisterBenchmark((name + "/qz").c_str(), WeightedEditDistanceQz, length);
    benchmark::RegisterBenchmark((name + "/edlib").c_str(), bench::EdlibGlobalDistance, length);
  }
  return true;
}();

}  // namespace
