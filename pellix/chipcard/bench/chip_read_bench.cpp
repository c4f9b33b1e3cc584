// Reading DG1 and a 17 KB DG2 on the chip bench (pcscd, the virtual reader,
// the virtual e-passport): time and commands per reading, beside the same
// reading done by a plain pyscard script over the same card. Needs root (the
// bench's private namespaces); run by hand:
//   build/pellix/chipcard/pellix_chipcard_bench --benchmark_min_time=0.1

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "pellix/chipcard/scanner_chip_reading.h"
#include "pellix/chipcard/testing/chip_bench.h"

namespace {

using pellix_testing::ChipBench;

const std::string kMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10";

// The bench with the passport on the reader, set up once.
ChipBench* PassportOnReader(std::string& error) {
  static ChipBench* bench = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    bench = ChipBench::Get(failure);
    if (bench != nullptr &&
        (!bench->StartPcscd(failure) ||
         !bench->InsertPassport({.mrz = kMrz, .photo = ChipBench::ScriptDir() + "/photos/face_17k.jpg"},
                                failure)))
      bench = nullptr;
  }
  error = failure;
  return bench;
}

void ReadPassportQz(benchmark::State& state) {
  std::string error;
  ChipBench* bench = PassportOnReader(error);
  if (bench == nullptr) {
    state.SkipWithError(("chip bench unavailable: " + error).c_str());
    return;
  }
  const std::size_t before = bench->Apdus().size();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    qz::scan::RFIDResultImpl result;
    qz::scan::ReadRFIDWithKey(kMrz, result);
    if (result.status != 0) {
      state.SkipWithError("reading failed");
      return;
    }
    bytes = result.entries->at("dg1").GetSize() + result.entries->at("dg2").GetSize();
  }
  const double reads = static_cast<double>(state.iterations());
  state.counters["apdus"] = static_cast<double>(bench->Apdus().size() - before) / reads;
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

// pyscard_read.py times its own reading (after Python has started) and counts
// its commands.
void ReadPassportPyscard(benchmark::State& state) {
  std::string error;
  if (PassportOnReader(error) == nullptr) {
    state.SkipWithError(("chip bench unavailable: " + error).c_str());
    return;
  }
  const std::string command =
      "/usr/bin/python3 " + ChipBench::ScriptDir() + "/pyscard_read.py '" + kMrz + "'";
  double apdus = 0;
  double bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[512] = {};
    double seconds = 0;
    int dg1 = 0;
    int dg2 = 0;
    int count = 0;
    if (!pipe || fgets(line, sizeof line, pipe.get()) == nullptr ||
        std::sscanf(line, "{\"seconds\": %lf, \"apdus\": %d, \"dg1\": %d, \"dg2\": %d}", &seconds,
                    &count, &dg1, &dg2) != 4) {
      state.SkipWithError("pyscard_read.py failed");
      return;
    }
    state.SetIterationTime(seconds);
    apdus = count;
    bytes = dg1 + dg2;
  }
  state.counters["apdus"] = apdus;
  state.counters["file_bytes"] = bytes;
}

BENCHMARK(ReadPassportQz)->Name("ReadPassport/dg1_dg2_17k/qz")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadPassportPyscard)
    ->Name("ReadPassport/dg1_dg2_17k/pyscard")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
