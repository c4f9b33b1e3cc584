// The native engine on the 44 cells of a blurred OCR-B MRZ line (cells of
// 21 x 30 pixels, a 16 x 20 network of three convolutions): cells per second
// on one thread and one task per cell on 2, 4 and 8 threads, beside the bare
// network application on the same number of prepared inputs, so that the
// share of the engine's time spent outside the network shows
// (1 - Network/serial).

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "id/engine_components.h"
#include "nn/graph/runtime_info.h"
#include "nn/laapl/layer_applier.h"
#include "nn/ocrengine/ocr_engine.h"
#include "piximg/record.h"
#include "piximgio/image_file_io.h"

namespace {

const std::string kFixtures = std::string(QZ_SOURCE_DIR) + "/nn/testdata/ocrengine";

struct Fixture {
  Fixture() {
    qz::id::RegisterEngineComponents();
    const qz::arch::FilePath dir(std::make_shared<const qz::arch::FileLoader>(), kFixtures, storage, false, true);
    engine = qz::ocr::OcrEngine::Create(dir / "native.json");
    const std::string png = kFixtures + "/line_mrz.png";
    piximgio::ReadFilePrototype(&line, png.c_str(), 0);
    piximg::AllocImage(line, 16);
    piximgio::LoadFile(&line, png.c_str(), 0);
    std::ifstream boxes(kFixtures + "/line_mrz.boxes");
    for (std::string text; std::getline(boxes, text);) {
      std::istringstream in(text);
      char ch = 0;
      int x = 0, y = 0, w = 0, h = 0;
      in >> ch >> x >> y >> w >> h;
      qz::ocr::OcrCell cell;
      cell.quad = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
      cells.cells.push_back(cell);
    }
    const qz::yajl::Document config = qz::yajl::LoadDocument(dir / "native.json");
    applier.Configure(qz::yajl::Node(config).Child("settings").Child("recognizer"), dir);
    applier.SetStandartizeImg(false);
    piximg::SetupPrototype(input, 16, 20, 1, TYP_REAL32, AO_PREALLOCATED);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 16; ++x) piximg::GetLine<float>(input, y)[x] = static_cast<float>((x * y) % 7) / 7.0f;
  }
  ~Fixture() {
    piximg::FreeImage(line);
    piximg::FreeImage(input);
  }

  std::shared_ptr<qz::arch::ComponentStorage> storage = std::make_shared<qz::arch::ComponentStorage>();
  std::unique_ptr<qz::ocr::OcrEngine> engine;
  PixImg line{};
  qz::ocr::OcrString cells;
  qz::laapl::LayerApplier applier;
  PixImg input{};
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

void BM_Serial(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    qz::ocr::OcrString str = f.cells;
    f.engine->RecognizeString(str, f.line, true, false);
    benchmark::DoNotOptimize(str.cells.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.cells.cells.size()));
}
BENCHMARK(BM_Serial)->Name("NativeCells/serial")->Unit(benchmark::kMillisecond);

void BM_Threads(benchmark::State& state) {
  Fixture& f = Shared();
  oneapi::tbb::task_arena arena(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qz::ocr::OcrString str = f.cells;
    arena.execute([&] { f.engine->RecognizeString(str, f.line, true, true); });
    benchmark::DoNotOptimize(str.cells.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.cells.cells.size()));
}
BENCHMARK(BM_Threads)->Name("NativeCells/threads")->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The network alone, once per cell of the line, on the thread of the call.
void BM_Network(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.cells.cells.size(); ++i) {
      nnalgebra::RuntimeInfos infos;
      nnalgebra::RuntimeInfosGuard guard(&infos);
      PixImg out{};
      f.applier.ApplyParallelNNT(0, out, f.input, &infos, true, nullptr, false);
      benchmark::DoNotOptimize(out.p_zero_line);
      piximg::FreeImage(out);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.cells.cells.size()));
}
BENCHMARK(BM_Network)->Name("NativeCells/network_only")->Unit(benchmark::kMillisecond);

}  // namespace
