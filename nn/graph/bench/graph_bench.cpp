// The graph's own costs: loading a model from a folder, a ZIP and a packed
// container (beside plain reads of the same files), and one application of a
// 12-layer network over a 32x128 input in the applier's order of calls
// (beside the layers' own steps on ready tensors, so that the difference is
// the graph's share: shapes, tensors, loop tables, runtime records, arena).

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "nn/graph/testing/test_layers.h"
#include "nn/graph/vazida_divudad2.h"

namespace {

using namespace nnalgebra;

std::string Model(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/nn/testdata/graph/models/" + relative;
}

std::shared_ptr<VazidaDivudad2> Load(const std::string& path) {
  testing::RegisterTestLayers();
  return qz::arch::CreateComponent<VazidaDivudad2>(
      qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), path, {}, false, true));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LoadFrom(benchmark::State& state, const char* relative) {
  const std::string path = Model(relative);
  for (auto _ : state) benchmark::DoNotOptimize(Load(path));
}

// The files a load reads, read plainly.
void ReadFiles(benchmark::State& state, const char* first, const char* second) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadAll(Model(first)));
    if (second != nullptr) benchmark::DoNotOptimize(ReadAll(Model(second)));
  }
}

BENCHMARK_CAPTURE(LoadFrom, folder, "chain/nn_info.json")->Name("LoadModel_folder/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadFiles, folder, "chain/nn_info.json", "chain/weights/scale.pb")
    ->Name("LoadModel_folder/read")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LoadFrom, zip, "chain.zip")->Name("LoadModel_zip/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadFiles, zip, "chain.zip", nullptr)->Name("LoadModel_zip/read")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LoadFrom, bin, "chain.bin")->Name("LoadModel_bin/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadFiles, bin, "chain.bin", nullptr)->Name("LoadModel_bin/read")->Unit(benchmark::kMicrosecond);

// The input tensor an application is given: an image copied in.
std::unique_ptr<IMatrix2> Input() {
  static const std::vector<float> image = [] {
    std::vector<float> v(32 * 128);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 255) / 64.0f - 2.0f;
    return v;
  }();
  auto x = std::make_unique<CPUMatrixFloat>(TensorShape(1, 32, 128, 1));
  std::memcpy(x->floats(), image.data(), image.size() * sizeof(float));
  return x;
}

void Application(benchmark::State& state, const char* model) {
  const auto network = Load(Model(model));
  const auto configured = testing::Configure(*network, {"input"}, {"out"});
  for (auto _ : state) benchmark::DoNotOptimize(testing::Apply(configured, Input()));
}
BENCHMARK_CAPTURE(Application, full, "bench12/nn_info.json")->Name("Application12/qz")->Unit(benchmark::kMicrosecond);
// The same sequence over layers that compute nothing: the graph's own part of
// an application (with the output's float copy).
BENCHMARK_CAPTURE(Application, graph, "bench12_nothing/nn_info.json")
    ->Name("Application12_graph_only/qz")
    ->Unit(benchmark::kMicrosecond);

// The same layers stepped through infer_fprop_ on tensors made beforehand,
// with the input copy the application makes.
void LayersOnly(benchmark::State& state) {
  const auto network = Load(Model("bench12/nn_info.json"));
  const auto configured = testing::Configure(*network, {"input"}, {"out"});
  RuntimeInfos infos = configured.infos;
  PropagationInfo context;
  context.runtimeInfos = &infos;
  context.isInference = true;
  context.batchSize = 1;
  context.fixedShapes["input"] = TensorShape(1, 32, 128, 1);
  network->calcShapes(context, false);
  TensorMap tensors = network->createTensors(context);
  TensorMapGuard cleanup(tensors);
  network->resizeTensors(context, tensors);
  BlockStorage storage;
  for (auto _ : state) {
    auto input = Input();
    tensors["input"] = input.get();
    for (const auto& layer : network->getLayers()) layer->infer_fprop_(tensors, storage, context);
    tensors.erase("input");
  }
}
BENCHMARK(LayersOnly)->Name("Application12/layers")->Unit(benchmark::kMicrosecond);

}  // namespace
