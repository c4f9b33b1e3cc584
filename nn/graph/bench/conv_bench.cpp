// The convolution layers' forward pass on one image, beside PyTorch's conv2d
// (float, one thread, timed by torch_conv.py) and a plain direct
// convolution loop. GFLOP/s counts 2 F (C/g) kh kw Ho Wo per pass for every
// data type. The /qz cases also report the share of the pass spent outside
// the multipliers (interleaving, padding, patch gathering): the same products
// are timed alone on patches gathered beforehand.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/conv_layer.h"
#include "nn/graph/local_layer.h"
#include "nn/graph/testing/memory_loader.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/proto/matrix_vector.pb.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"

namespace {

using namespace nnalgebra;
using D = DataType;

struct Shape {
  int c, f, h, w, k, g, p, s;
  int blocks = 0, apps = 1;  // a locally connected layer when blocks > 0
  double Flops() const {
    const double ho = (h + 2 * p - k) / s + 1, wo = (w + 2 * p - k) / s + 1;
    return 2.0 * f * (c / g) * k * k * ho * wo * apps * apps;
  }
};

const Shape kConv32x256{32, 32, 32, 256, 3, 1, 1, 1};
const Shape kConv64x512{32, 32, 64, 512, 3, 1, 1, 1};
const Shape kDepthwise{32, 32, 64, 512, 3, 32, 1, 1};
const Shape kPointwise{256, 64, 32, 256, 1, 1, 0, 1};
const Shape kLocal{32, 32, 32, 256, 3, 1, 1, 1, 2, 2};

std::vector<float> Random(std::size_t n, float lo, float hi, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = u(g);
  return v;
}

const char* Name(D t) { return DataTypeDescriptionName(t); }

// A network of the one layer "c" reading "input", float weights converted as
// the layer's input type needs.
std::shared_ptr<VazidaDivudad2> Network(const Shape& s, D in, D out) {
  const bool local = s.blocks > 0;
  std::string keys;
  if (in == D::LinQuantS5)
    keys = R"(, "input_bins": 31, "weight_bins": 17, "weight_scale": 0.02, "bias_scale": 0.01, "input_bounds": [-1, 1],
               "output_bins": 31)";
  if (in == D::LinQuantU8 && out == D::LinQuantS5) keys = R"(, "output_bins": 31)";
  if (local)
    keys = ", \"blocksX\": " + std::to_string(s.blocks) + ", \"blocksY\": " + std::to_string(s.blocks) +
           ", \"appsX\": " + std::to_string(s.apps) + ", \"appsY\": " + std::to_string(s.apps);
  const std::string description =
      R"({"shape_map": {"input": [)" + std::to_string(s.c) + ", " + std::to_string(s.h) + ", " +
      std::to_string(s.w) + R"(]}, "layers": [{"name": "c", "type": ")" + (local ? "local" : "conv") +
      R"(", "inputs": "input", "dt_src": ")" + Name(in) + R"(", "dt_dst": ")" + Name(out) +
      R"(", "fparams": {"p": [)" + std::to_string(s.p) + ", " + std::to_string(s.p) + R"(], "s": [)" +
      std::to_string(s.s) + ", " + std::to_string(s.s) + R"(], "f": [)" + std::to_string(s.k) + ", " +
      std::to_string(s.k) + R"(], "n": )" + std::to_string(s.f / s.g) + R"(, "g": )" + std::to_string(s.g) +
      R"(, "in_c": )" + std::to_string(s.c) + "}" + keys + "}]}";
  const std::size_t blocks = local ? static_cast<std::size_t>(s.blocks * s.blocks) : 1;
  const std::size_t rows = static_cast<std::size_t>(s.k * s.k * (s.c / s.g)) * blocks;
  const std::size_t cols = static_cast<std::size_t>(s.f * s.apps * s.apps);
  pb::MatrixVector message;
  CPUMatrixFloat w(TensorShape(rows, 1, 1, cols));
  const std::vector<float> wv = Random(rows * cols, -0.1f, 0.1f, 1);
  std::memcpy(w.floats(), wv.data(), wv.size() * 4);
  w.saveToMatrixVector(message, "weights");
  const std::size_t nb = static_cast<std::size_t>(s.f) * blocks;
  CPUMatrixFloat b(TensorShape(nb, 1, 1, 1));
  const std::vector<float> bv = Random(nb, -0.1f, 0.1f, 2);
  std::memcpy(b.floats(), bv.data(), bv.size() * 4);
  b.saveToMatrixVector(message, "biases");
  const qz::arch::FilePath path(std::make_shared<const testing::MemoryFileLoader>(std::map<std::string, std::string>{
                                    {"m/nn_info.json", description}, {"m/weights/c.pb", message.SerializeAsString()}}),
                                "m/nn_info.json", {}, false, true);
  return qz::arch::CreateComponent<VazidaDivudad2>(path);
}

std::unique_ptr<IMatrix2> Input(const Shape& s, D type) {
  const TensorShape shape(s.c, s.h, s.w, 1);
  const std::vector<float> v = Random(shape.size(), -1.0f, 1.0f, 3);
  if (type == D::Real32) {
    auto t = std::make_unique<CPUMatrixFloat>(shape);
    std::memcpy(t->floats(), v.data(), v.size() * 4);
    return t;
  }
  std::unique_ptr<IMatrix2> t(IMatrix::create(false, type));
  t->resize(shape);
  if (type == D::LinQuantU8) {
    for (std::size_t i = 0; i < v.size(); ++i) t->data<std::uint8_t>()[i] = static_cast<std::uint8_t>((v[i] + 1) * 127);
    t->linquant8Records()[0] = {127, 1.0f / 127, false};
  } else {
    for (std::size_t i = 0; i < v.size(); ++i) t->data<std::int8_t>()[i] = static_cast<std::int8_t>(v[i] * 15);
    t->linquantS5Records()[0] = {0, 31, 1.0f / 15};
  }
  return t;
}

// One pass of the layer alone, on tensors made beforehand.
struct Pass {
  Pass(const Shape& s, D in, D out, int threads) : network(Network(s, in, out)), layer(*network->getLayerByName("c")) {
    infos.reset(1);
    infos.emplace("c");
    context.runtimeInfos = &infos;
    context.isInference = true;
    context.parallelParams.threads = threads;
    context.parallelParams.enabled = threads > 1;
    input = Input(s, in);
    RuntimeInfo& entry = infos.at(std::size_t{0});
    entry.inputShapes["input"] = std::make_shared<TensorShape>(input->shape());
    layer.calcOutputDims(entry, entry.outputShape, context);
    output.reset(IMatrix::create(false, out));
    output->resize(*entry.outputShape);
    tensors = {{"input", input.get()}, {"c", output.get()}};
    storage.Reserve(layer.calcRequiredMemory(input->shape(), context.parallelParams), 2 * threads + 7, 32);
  }
  int Run() {
    const int rc = layer.infer_fprop_(tensors, storage, context);
    storage.Clear();
    return rc;
  }

  std::shared_ptr<VazidaDivudad2> network;
  const AbstractLayer& layer;
  RuntimeInfos infos;
  PropagationInfo context;
  std::unique_ptr<IMatrix2> input, output;
  TensorMap tensors;
  BlockStorage storage;
};

// Seconds of the products alone: every group's patches, a chunk of 240 at a
// time, multiplied from a buffer gathered once.
template <D In, D Out>
double ProductSeconds(const Pass& pass, const Shape& s) {
  const auto& layer = dynamic_cast<const ConvLayer<In, Out>&>(pass.layer);
  using InElement = typename ElementOf<In>::type;
  using OutElement = typename ElementOf<Out>::type;
  const std::int64_t ho = (s.h + 2 * s.p - s.k) / s.s + 1, wo = (s.w + 2 * s.p - s.k) / s.s + 1;
  const std::int64_t positions = ho * wo, depth = s.k * s.k * (s.c / s.g);
  std::vector<InElement> patches(static_cast<std::size_t>(depth * 240), InElement(1));
  std::vector<OutElement> out(static_cast<std::size_t>(s.f * positions));
  std::vector<std::int32_t> intBias(static_cast<std::size_t>(s.f));
  const auto* bias = reinterpret_cast<const typename MultiplierInterface<In, Out>::Accumulator*>(
      In == D::Real32 ? static_cast<const void*>(layer.getPreparedBiases().data) : intBias.data());
  std::vector<std::unique_ptr<MultiplierInterface<In, Out>>> clones;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(layer.getMultiplierScratchSize()) + 64);
  BlockReserve block{scratch.data(), scratch.size(), true};
  for (const auto& m : layer.getMultipliers()) {
    clones.push_back(m->Clone());
    if constexpr (In == D::LinQuantU8) {
      clones.back()->SetLeftQuantization({127, 1.0f / 127, false});
      clones.back()->SetRightQuantization({128, 0.001f, false});
    } else if constexpr (In == D::LinQuantS5) {
      clones.back()->SetLeftQuantization({0, 31, 1.0f / 15});
      clones.back()->SetRightQuantization({0, 17, 0.02f});
    }
    clones.back()->SetScratch(block);
  }
  const auto run = [&] {
    for (std::size_t j = 0; j < clones.size(); ++j)
      for (std::int64_t p = 0; p < positions; p += 240)
        clones[j]->Multiply(std::min<std::int64_t>(240, positions - p), out.data() + j * (s.f / s.g) * positions + p,
                            static_cast<std::size_t>(positions), patches.data(), static_cast<std::size_t>(depth),
                            bias + j * (s.f / s.g));
  };
  run();
  const int reps = 5;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

template <D In, D Out>
void Layer(benchmark::State& state, Shape s, int threads) {
  Pass pass(s, In, Out, threads);
  if (pass.Run() != 0) {
    state.SkipWithError("the pass failed");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(pass.Run());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  state.counters["GFLOP/s"] = benchmark::Counter(s.Flops() * state.iterations() * 1e-9, benchmark::Counter::kIsRate);
  if (s.blocks == 0 && threads == 1)
    state.counters["outside_mult_%"] = 100.0 * (1.0 - ProductSeconds<In, Out>(pass, s) / seconds);
}

// A plain direct convolution with zero padding, float.
void Direct(benchmark::State& state, Shape s) {
  const int ho = (s.h + 2 * s.p - s.k) / s.s + 1, wo = (s.w + 2 * s.p - s.k) / s.s + 1, cpg = s.c / s.g;
  const std::vector<float> x = Random(static_cast<std::size_t>(s.c) * s.h * s.w, -1, 1, 3);
  const std::vector<float> w = Random(static_cast<std::size_t>(s.f) * cpg * s.k * s.k, -0.1f, 0.1f, 1);
  std::vector<float> y(static_cast<std::size_t>(s.f) * ho * wo);
  for (auto _ : state) {
    for (int f = 0; f < s.f; ++f) {
      const int group = f / (s.f / s.g);
      for (int oy = 0; oy < ho; ++oy)
        for (int ox = 0; ox < wo; ++ox) {
          float sum = 0.0f;
          for (int c = 0; c < cpg; ++c)
            for (int ky = 0; ky < s.k; ++ky) {
              const int iy = oy * s.s + ky - s.p;
              if (iy < 0 || iy >= s.h) continue;
              for (int kx = 0; kx < s.k; ++kx) {
                const int ix = ox * s.s + kx - s.p;
                if (ix < 0 || ix >= s.w) continue;
                sum += x[(static_cast<std::size_t>(group * cpg + c) * s.h + iy) * s.w + ix] *
                       w[((static_cast<std::size_t>(f) * cpg + c) * s.k + ky) * s.k + kx];
              }
            }
          y[(static_cast<std::size_t>(f) * ho + oy) * wo + ox] = sum;
        }
    }
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["GFLOP/s"] = benchmark::Counter(s.Flops() * state.iterations() * 1e-9, benchmark::Counter::kIsRate);
}

// torch_conv.py times its own convolutions after Python and PyTorch started.
void Torch(benchmark::State& state, Shape s) {
  static std::map<std::string, double> measured;
  const std::string args = std::to_string(s.c) + " " + std::to_string(s.f) + " " + std::to_string(s.h) + " " +
                           std::to_string(s.w) + " " + std::to_string(s.k) + " " + std::to_string(s.g) + " " +
                           std::to_string(s.p) + " " + std::to_string(s.s);
  double& seconds = measured[args];
  if (seconds <= 0) {
    if (access("/usr/bin/python3", X_OK) != 0) {
      state.SkipWithError("needs /usr/bin/python3 with python3-torch (scripts/setup installs it)");
      return;
    }
    const std::string command = "/usr/bin/python3 " NN_GRAPH_BENCH_DIR "/torch_conv.py " + args + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[256] = {};
    if (!pipe || fgets(line, sizeof line, pipe.get()) == nullptr ||
        std::sscanf(line, "{\"seconds\": %lf}", &seconds) != 1 || seconds <= 0) {
      state.SkipWithError("torch_conv.py failed");
      return;
    }
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["GFLOP/s"] = benchmark::Counter(s.Flops() * state.iterations() * 1e-9, benchmark::Counter::kIsRate);
}

void Register(const std::string& base, Shape s, bool reference) {
  const auto unit = benchmark::kMillisecond;
  benchmark::RegisterBenchmark((base + "/qz").c_str(), Layer<D::Real32, D::Real32>, s, 1)->Unit(unit);
  if (reference) {
    benchmark::RegisterBenchmark((base + "/torch").c_str(), Torch, s)->UseManualTime()->Unit(unit);
    benchmark::RegisterBenchmark((base + "/direct").c_str(), Direct, s)->Unit(unit);
  }
  benchmark::RegisterBenchmark((base + "_4threads/qz").c_str(), Layer<D::Real32, D::Real32>, s, 4)->Unit(unit);
}

template <D In, D Out>
void RegisterQuantised(const std::string& base, Shape s) {
  const auto unit = benchmark::kMillisecond;
  benchmark::RegisterBenchmark((base + "/qz").c_str(), Layer<In, Out>, s, 1)->Unit(unit);
  benchmark::RegisterBenchmark((base + "/torch").c_str(), Torch, s)->UseManualTime()->Unit(unit);
  benchmark::RegisterBenchmark((base + "_4threads/qz").c_str(), Layer<In, Out>, s, 4)->Unit(unit);
}

const bool kRegistered = [] {
  Register("conv3x3_c32_32x256", kConv32x256, true);
  Register("conv3x3_c32_64x512", kConv64x512, true);
  Register("depthwise3x3_c32_64x512", kDepthwise, true);
  Register("conv1x1_256to64_32x256", kPointwise, true);
  const auto unit = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("local3x3_b2x2_a2x2_c32_32x256/qz", Layer<D::Real32, D::Real32>, kLocal, 1)->Unit(unit);
  for (const auto& [name, shape] : {std::pair{"32x256", kConv32x256}, std::pair{"64x512", kConv64x512}}) {
    const std::string base = std::string("conv3x3_c32_") + name;
    RegisterQuantised<D::LinQuantU8, D::LinQuantI32>(base + "_u8_i32", shape);
    RegisterQuantised<D::LinQuantU8, D::LinQuantU8>(base + "_u8_u8", shape);
    RegisterQuantised<D::LinQuantS5, D::LinQuantI32>(base + "_s5_i32", shape);
    RegisterQuantised<D::LinQuantS5, D::LinQuantS5>(base + "_s5_s5", shape);
  }
  return true;
}();

}  // namespace
