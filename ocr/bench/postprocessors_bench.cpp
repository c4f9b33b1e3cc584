// A 30-field collection (12 cells of 3 variants each) through "clone",
// "renaming" and "selector", in fields per second: Postprocess on the whole
// collection ("Chain30/qz"), beside every field taken through the three one at
// a time by the PostprocessNamedField wrapper, which copies each field into a
// collection of its own and takes it back ("Chain30/field_wrapper").

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"

namespace {

using namespace qz::ocr;

constexpr int kFields = 30;

std::string Name(const char* prefix, int i) { return prefix + std::to_string(100 + i).substr(1); }

OcrFieldCollection MakeFields() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  OcrFieldCollection fields;
  for (int f = 0; f < kFields; ++f) {
    OcrField field(OcrString("AB12CD34EF56"), ConfidenceInfo(), {{"CorrespondingRawFieldNames", Name("raw", f)}},
                   true, false);
    for (OcrCell& cell : field.value.cells) {
      cell.variants[0].confidence = unit(rng);
      cell.variants.push_back({'0', unit(rng), 0.0f});
      cell.variants.push_back({'O', unit(rng), 0.0f});
    }
    fields[Name("f", f)] = field;
  }
  return fields;
}

std::vector<std::unique_ptr<Postprocessor>> MakeChain() {
  qz::id::RegisterEngineComponents();
  std::string cloning;
  std::string renaming;
  for (int f = 0; f < kFields; f += 3) {
    cloning += (cloning.empty() ? "\"" : ", \"") + Name("f", f) + "\": \"" + Name("c", f) + "\"";
    renaming += (renaming.empty() ? "\"" : ", \"") + Name("c", f) + "\": \"" + Name("r", f) + "\"";
    renaming += ", \"" + Name("f", f + 1) + "\": \"" + Name("g", f + 1) + "\"";
  }
  const std::string configs[] = {
      R"({"mclass": "Postprocessor", "type": "clone", "settings": {"cloning_map": {)" + cloning + "}}}",
      R"({"mclass": "Postprocessor", "type": "renaming", "settings": {"renaming": {)" + renaming + "}}}",
      R"({"mclass": "Postprocessor", "type": "selector", "settings": {"output_field_name": "best",
          "selection_method": "by_mean_confidence"}})"};
  std::vector<std::unique_ptr<Postprocessor>> chain;
  for (const std::string& config : configs) {
    const qz::yajl::Document document(config, "bench");
    chain.push_back(qz::arch::CreateFromConfig<Postprocessor>(qz::yajl::Node(document), qz::arch::FilePath()));
  }
  return chain;
}

// Runs `work` on a fresh copy of the collection per iteration (the copy is
// not timed) and reports fields per second.
template <typename Work>
void RunChain(benchmark::State& state, Work work) {
  const auto chain = MakeChain();
  const OcrFieldCollection input = MakeFields();
  for (auto _ : state) {
    state.PauseTiming();
    OcrFieldCollection fields = input;
    state.ResumeTiming();
    work(chain, fields);
    benchmark::DoNotOptimize(fields.size());
  }
  state.counters["fields_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFields, benchmark::Counter::kIsRate);
}

void Chain30_qz(benchmark::State& state) {
  RunChain(state, [](const auto& chain, OcrFieldCollection& fields) {
    for (const auto& step : chain) step->Postprocess(fields, {});
  });
}

void Chain30_field_wrapper(benchmark::State& state) {
  RunChain(state, [](const auto& chain, OcrFieldCollection& fields) {
    for (auto& [name, field] : fields) {
      for (const auto& step : chain) step->PostprocessNamedField(field, name, {});
    }
  });
}

BENCHMARK(Chain30_qz)->Name("Chain30/qz");
BENCHMARK(Chain30_field_wrapper)->Name("Chain30/field_wrapper");

}  // namespace
