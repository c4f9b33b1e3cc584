// Every document-number checker on a valid number in a 12-field collection
// (the resolution check, the checker's inputs and filler fields), single
// threaded, in verdicts per second. The same collection is judged again and
// again: each run replaces the check field, as a frame's postprocessing does.
// No packaged library checks these numbers, so the figures stand alone.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/testing/number_checkers.h"

namespace {

void Verdicts(benchmark::State& state, const std::string& key) {
  qz::id::RegisterEngineComponents();
  const auto checker = tolvex_internal::testing::MakeNumberChecker(key);
  qz::ocr::OcrFieldCollection fields;
  const auto field = [](const std::string& text) {
    return qz::ocr::OcrField(qz::ocr::OcrString(text), qz::ocr::ConfidenceInfo());
  };
  fields["check_1000000010001"] = field("passed");
  for (const auto& [name, value] : tolvex_internal::testing::ValidNumberCheckerInputs().at(key)) {
    fields[name] = field(value);
  }
  for (int i = 0; fields.size() < 12; ++i) fields["filler_" + std::to_string(i)] = field("FILLER TEXT");
  const std::map<std::string, std::string> options = {{"currentDate", "01.01.2020"},
                                                       {"__document_type__", "rus.passport.national"}};
  checker->Postprocess(fields, options);
  if (qz::ocr::OcrString::GetBestString(fields.at("check").value) != "passed") {
    state.SkipWithError(("not passed: " + key).c_str());
    return;
  }
  for (auto _ : state) {
    checker->Postprocess(fields, options);
    benchmark::DoNotOptimize(fields);
  }
  state.SetItemsProcessed(state.iterations());
}

const bool kRegistered = [] {
  for (const auto& [key, inputs] : tolvex_internal::testing::ValidNumberCheckerInputs()) {
    benchmark::RegisterBenchmark(("NumberChecker/" + key).c_str(), Verdicts, key);
  }
  return true;
}();

}  // namespace
