// Speed of the network applier and of the layers it runs, single-threaded:
//   - the applier's own cost per call (input preparation, the image to
//     tensor and back, runtime records, shape inference) with an identity
//     network, beside memcpy of the image's bytes;
//   - one application of the test's chain and convolution networks beside
//     PyTorch's forward;
//   - layer steps on 64 x 128 x 128 tensors (and softmax over 2 to 64
//     channels of 256 x 256) beside PyTorch's operation on the same shape,
//     timed by torch_reference.py;
//   - the fast-exponent channel softmax beside an exact expf softmax.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "nn/graph/testing/memory_loader.h"
#include "nn/graph/testing/test_layers.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/channel_softmax.h"
#include "nn/laapl/layer_applier.h"
#include "nn/proto/matrix_vector.pb.h"
#include "piximg/record.h"

namespace {

using namespace nnalgebra;

std::string Fixture(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/nn/testdata/laapl/" + relative;
}

// Seconds per call of PyTorch's operation, as torch_reference.py times it;
// negative when PyTorch is not there.
double TorchSeconds(const std::string& op, int c, int h, int w) {
  static std::map<std::string, double> cache;
  const std::string key = op + " " + std::to_string(c) + " " + std::to_string(h) + " " + std::to_string(w);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  double seconds = -1;
  if (access("/usr/bin/python3", X_OK) == 0) {
    const std::string command =
        "/usr/bin/python3 " + std::string(QZ_MODULE_DIR) + "/bench/torch_reference.py " + key + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[256] = {};
    if (!pipe || fgets(line, sizeof line, pipe.get()) == nullptr ||
        std::sscanf(line, "{\"seconds\": %lf}", &seconds) != 1)
      seconds = -1;
  }
  cache[key] = seconds;
  return seconds;
}

void Torch(benchmark::State& state, const char* op, int c, int h, int w) {
  const double seconds = TorchSeconds(op, c, h, w);
  if (seconds <= 0) {
    state.SkipWithError("needs /usr/bin/python3 with python3-torch (scripts/setup installs it)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c) * h * w * 4);
}

void Fill(float* p, std::uint64_t n, float lo, float hi) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(lo, hi);
  for (std::uint64_t i = 0; i < n; ++i) p[i] = u(random);
}

std::string Bytes(std::uint64_t channels) {
  pb::MatrixVector message;
  for (const char* name : {"weights", "biases", "running_means", "running_vars"}) {
    CPUMatrixFloat t(TensorShape(channels, 1, 1, 1));
    Fill(t.floats(), channels, 0.5f, 1.5f);
    t.saveToMatrixVector(message, name);
  }
  return message.SerializeAsString();
}

// The last layer of a small network, run on ready tensors: the layers before
// it run once when the case is set up.
struct LayerStep {
  LayerStep(const std::string& layers, const TensorShape& input) {
    const std::string description = "{\"shape_map\": {\"input\": [" + std::to_string(input.C) + ", " +
                                    std::to_string(input.H) + ", " + std::to_string(input.W) + "]}, \"layers\": [" +
                                    layers + "]}";
    network = qz::arch::CreateComponent<VazidaDivudad2>(qz::arch::FilePath(
        std::make_shared<const testing::MemoryFileLoader>(std::map<std::string, std::string>{
            {"m/nn_info.json", description}, {"m/weights/bn.pb", Bytes(input.C)}}),
        "m/nn_info.json", {}, false, true));
    std::vector<std::string> names;
    for (const auto& layer : network->getLayers()) names.push_back(layer->getName());
    configured = testing::Configure(*network, {"input"}, names);
    infos = configured.infos;
    context.runtimeInfos = &infos;
    context.isInference = context.isEvaluation = true;
    context.batchSize = 1;
    context.fixedShapes["input"] = input;
    network->calcShapes(context, false);
    tensors = network->createTensors(context);
    auto* x = new CPUMatrixFloat(input);
    Fill(x->floats(), x->size(), -2.0f, 2.0f);
    delete tensors["input"];
    tensors["input"] = x;
    network->resizeTensors(context, tensors);
    storage.Reserve(network->calcMaxRequiredMemory(context), 9, 32);
    for (const auto& layer : network->getLayers()) Step(*layer);
    last = network->getLayers().back().get();
  }
  ~LayerStep() { TensorMapGuard cleanup(tensors); }
  void Step(const AbstractLayer& layer) {
    layer.infer_fprop_(tensors, storage, context);
    storage.Clear();
  }

  std::shared_ptr<VazidaDivudad2> network;
  testing::Configured configured;
  RuntimeInfos infos;
  PropagationInfo context;
  TensorMap tensors;
  BlockStorage storage;
  const AbstractLayer* last = nullptr;
};

void Layer(benchmark::State& state, const std::string& layers, int c, int h, int w) {
  LayerStep step(layers, TensorShape(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(h),
                                     static_cast<std::uint64_t>(w), 1));
  for (auto _ : state) step.Step(*step.last);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c) * h * w * 4);
}

std::string Pool(const char* kind, int c) {
  return std::string(R"({"name": "out", "type": "pool", "inputs": "input", "pool": ")") + kind +
         R"(", "fparams": {"f": [2, 2], "s": [2, 2], "n": )" + std::to_string(c) + "}}";
}

const std::string kRelu = R"({"name": "out", "type": "neuron", "inputs": "input", "neuron": {"type": "relu"}})";
const std::string kTanh = R"({"name": "out", "type": "neuron", "inputs": "input", "neuron": {"type": "tanh"}})";
const std::string kBn = R"({"name": "bn", "type": "sbn", "inputs": "input"})";
const std::string kSoftmax = R"({"name": "out", "type": "softmax", "inputs": "input"})";
const std::string kUpsample = R"({"name": "out", "type": "upsample", "inputs": "input", "appsX": 2, "appsY": 2})";
const std::string kConcat = R"({"name": "r", "type": "neuron", "inputs": "input", "neuron": {"type": "relu"}},
                               {"name": "out", "type": "concat", "inputs": ["input", "r"], "joinType": "joinC"})";

#define LAYER_CASE(name, layers, c, h, w, op)                                                           \
  BENCHMARK_CAPTURE(Layer, name, layers, c, h, w)->Name(#name "/qz")->Unit(benchmark::kMicrosecond);    \
  BENCHMARK_CAPTURE(Torch, name, op, c, h, w)->Name(#name "/torch")->UseManualTime()->Unit(benchmark::kMicrosecond)

LAYER_CASE(maxpool_2x2_64x128x128, Pool("max", 64), 64, 128, 128, "maxpool");
LAYER_CASE(avgpool_2x2_64x128x128, Pool("avg", 64), 64, 128, 128, "avgpool");
LAYER_CASE(relu_64x128x128, kRelu, 64, 128, 128, "relu");
LAYER_CASE(tanh_64x128x128, kTanh, 64, 128, 128, "tanh");
LAYER_CASE(batch_norm_64x128x128, kBn, 64, 128, 128, "bn");
LAYER_CASE(upsample_x2_64x128x128, kUpsample, 64, 128, 128, "upsample");
LAYER_CASE(concat_c_64x128x128, kConcat, 64, 128, 128, "concat");
LAYER_CASE(softmax_2x256x256, kSoftmax, 2, 256, 256, "softmax");
LAYER_CASE(softmax_8x256x256, kSoftmax, 8, 256, 256, "softmax");
LAYER_CASE(softmax_64x256x256, kSoftmax, 64, 256, 256, "softmax");

// ---- the applier ------------------------------------------------------------------------

struct Applier {
  explicit Applier(const char* config) {
    applier.ConfigureFromFile(qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), Fixture(config),
                                                 storage, false, true));
  }
  std::shared_ptr<qz::arch::ComponentStorage> storage = std::make_shared<qz::arch::ComponentStorage>();
  qz::laapl::LayerApplier applier;
};

struct Picture {
  Picture(int w, int h, int c) {
    piximg::SetupPrototype(img, w, h, c, TYP_REAL32);
    for (int y = 0; y < h; ++y) Fill(piximg::GetLine<real32_t>(img, y), static_cast<std::uint64_t>(w) * c, 0, 1);
  }
  ~Picture() { piximg::FreeImage(img); }
  PixImg img{};
};

void Apply(benchmark::State& state, const char* config, int c, int h, int w) {
  Applier a(config);
  Picture picture(w, h, c);
  PixImg out{};
  for (auto _ : state) {
    a.applier.ApplyParallel(out, picture.img, true, nullptr, false);
    benchmark::DoNotOptimize(out.p_zero_line);
  }
  piximg::FreeImage(out);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c) * h * w * 4);
}

void Copy(benchmark::State& state, int c, int h, int w) {
  const std::size_t bytes = static_cast<std::size_t>(c) * h * w * 4;
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

#define APPLIER_OVERHEAD(name, c, h, w)                                                                          \
  BENCHMARK_CAPTURE(Apply, name, "identity.json", c, h, w)->Name("identity_" #name "/qz")->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(Copy, name, c, h, w)->Name("identity_" #name "/memcpy")->Unit(benchmark::kMicrosecond)

APPLIER_OVERHEAD(1x32x128, 1, 32, 128);
APPLIER_OVERHEAD(1x32x512, 1, 32, 512);
APPLIER_OVERHEAD(1x32x2048, 1, 32, 2048);
APPLIER_OVERHEAD(3x32x512, 3, 32, 512);
APPLIER_OVERHEAD(3x256x256, 3, 256, 256);

BENCHMARK_CAPTURE(Apply, convnet_3x256x256, "convnet.json", 3, 256, 256)
    ->Name("convnet_3x256x256/qz")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Torch, convnet_3x256x256, "convnet", 3, 256, 256)
    ->Name("convnet_3x256x256/torch")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Apply, chain_3x32x512, "chain_flat.json", 3, 32, 512)
    ->Name("chain_3x32x512/qz")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Torch, chain_3x32x512, "chain", 3, 32, 512)
    ->Name("chain_3x32x512/torch")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Apply, chain_3x256x256, "chain_flat.json", 3, 256, 256)
    ->Name("chain_3x256x256/qz")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Torch, chain_3x256x256, "chain", 3, 256, 256)
    ->Name("chain_3x256x256/torch")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- the softmax helpers ------------------------------------------------------------------

void FastSoftmax(benchmark::State& state, int c) {
  Picture src(256, 256, c), dst(256, 256, c);
  for (auto _ : state) qz::laapl::ComputeSoftMaxChannelwiseApprox(dst.img, src.img, 1e-6f);
  state.SetBytesProcessed(state.iterations() * 256 * 256 * c * 4);
}

// The same softmax with expf.
void ExactSoftmax(benchmark::State& state, int c) {
  Picture src(256, 256, c), dst(256, 256, c);
  for (auto _ : state) {
    for (int y = 0; y < 256; ++y) {
      const real32_t* in = piximg::GetLine<real32_t>(src.img, y);
      real32_t* out = piximg::GetLine<real32_t>(dst.img, y);
      for (int x = 0; x < 256; ++x) {
        float m = in[x * c];
        for (int k = 1; k < c; ++k) m = std::max(m, in[x * c + k]);
        float sum = 0.0f;
        for (int k = 0; k < c; ++k) sum += out[x * c + k] = ::expf(in[x * c + k] - m);
        for (int k = 0; k < c; ++k) out[x * c + k] /= 1e-6f + sum;
      }
    }
    benchmark::DoNotOptimize(dst.img.p_zero_line);
  }
  state.SetBytesProcessed(state.iterations() * 256 * 256 * c * 4);
}

BENCHMARK_CAPTURE(FastSoftmax, 2, 2)->Name("softmax_image_2x256x256/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ExactSoftmax, 2, 2)->Name("softmax_image_2x256x256/expf")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FastSoftmax, 16, 16)->Name("softmax_image_16x256x256/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ExactSoftmax, 16, 16)->Name("softmax_image_16x256x256/expf")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FastSoftmax, 64, 64)->Name("softmax_image_64x256x256/qz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ExactSoftmax, 64, 64)->Name("softmax_image_64x256x256/expf")->Unit(benchmark::kMicrosecond);

}  // namespace
