// The character recognizer per window and its network beside OpenCV's DNN
// module running the same networks (ONNX exports of the test-model script),
// and the fully connected layer beside OpenBLAS's sgemv; single-threaded.
//
//   DigitWindow       features of a 24 x 32 window, the digit network and
//                     the alternatives (OpenCV: area resize to the grid,
//                     forward, best class)
//   MlpApplyRange     ApplyRange over 32 x 32 inputs: fully connected 1024 to
//                     256, tanh, 256 to 100, softmax
//   FullyConnected    the 1024 to 256 layer alone
//   ApplyRangeReserve the storage reservation ApplyRange makes on every call

#include <benchmark/benchmark.h>
#include <openblas-pthread/cblas.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

#include "nn/charrec/char_recognizer.h"
#include "nn/perceptron/fully_connected_layer.h"
#include "nn/perceptron/model_reader.h"
#include "nn/perceptron/network.h"
#include "piximg/record.h"

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream file(std::string(QZ_SOURCE_DIR) + "/nn/testdata/charrec/" + name, std::ios::binary);
  if (!file) throw std::runtime_error("missing " + name);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<float> Input(std::size_t n) {
  std::vector<float> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>((i * 37) % 101) / 101.0f;
  return values;
}

cv::dnn::Net OpenCvNet(const std::string& name) {
  cv::setNumThreads(1);
  const std::string bytes = ReadFile(name);
  cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

struct DigitStrip {
  DigitStrip() {
    const std::string bytes = ReadFile("digits_strip.f32");
    std::int32_t size[2];
    std::memcpy(size, bytes.data(), 8);
    mat = cv::Mat(size[1], size[0], CV_32F);
    std::memcpy(mat.data, bytes.data() + 8, static_cast<std::size_t>(size[0]) * size[1] * 4);
    piximg::WrapSolidBuffer(image, mat.ptr<float>(), size[0], size[1], 1);
  }
  cv::Mat mat;
  PixImg image{};
};

// A recognizer per window: features, every layer, the alternatives.
void DigitWindowQz(benchmark::State& state, const char* name) {
  const std::string model = ReadFile(name);
  MinCharRecognizer* recognizer = nullptr;
  MinCharRecogSession* session = nullptr;
  if (MinCharRecogCreateFromProtobuf(&recognizer, model.data(), static_cast<int>(model.size())) != 0 ||
      MinCharRecogCreateSession(recognizer, &session) != 0) {
    state.SkipWithError("model");
    return;
  }
  MinRecogMLPLayersInfo table;
  MinCharRecogGetLayersInfo(&table, session);
  const int last = table.count - 1;
  MinCharRecogFreeLayersInfo(&table);
  DigitStrip strip;
  MinCharRecogBindFeaturesImage(session, &strip.image);
  std::vector<MinOcrAlternative> alternatives(10);
  MinOcrCell cell{alternatives.data(), 10};
  int k = 0;
  for (auto _ : state) {
    const MinRect window{24 * k, 0, 24, 32};
    k = (k + 1) % 20;
    MinRecogFloatArray features, outputs;
    MinCharRecogApply(&features, &window, session);
    MinCharRecogApplyLayers(&outputs, &features, 0, last, session, nullptr, -1.0f);
    MinCharRecogGetAlternatives(&cell, &outputs, session);
    benchmark::DoNotOptimize(alternatives.data());
    MinCharRecogFreeBuffer(&features);
    MinCharRecogFreeBuffer(&outputs);
  }
  state.SetItemsProcessed(state.iterations());
  MinCharRecogDeleteSession(&session);
  MinCharRecogDelete(&recognizer);
}

void DigitWindowOpenCv(benchmark::State& state) {
  cv::dnn::Net net = OpenCvNet("digits.onnx");
  DigitStrip strip;
  cv::Mat grid(16, 16, CV_32F);
  int k = 0;
  for (auto _ : state) {
    cv::resize(strip.mat(cv::Rect(24 * k, 0, 24, 32)), grid, grid.size(), 0, 0, cv::INTER_AREA);
    k = (k + 1) % 20;
    net.setInput(grid.reshape(1, 1));
    cv::Mat out = net.forward();
    cv::Point best;
    cv::minMaxLoc(out, nullptr, nullptr, nullptr, &best);
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations());
}

void ConvDigitWindowOpenCv(benchmark::State& state) {
  cv::dnn::Net net = OpenCvNet("digits_conv.onnx");
  DigitStrip strip;
  cv::Mat grid(16, 16, CV_32F);
  int k = 0;
  for (auto _ : state) {
    cv::resize(strip.mat(cv::Rect(24 * k, 0, 24, 32)), grid, grid.size(), 0, 0, cv::INTER_AREA);
    k = (k + 1) % 20;
    net.setInput(cv::dnn::blobFromImage(grid));
    cv::Mat out = net.forward();
    cv::Point best;
    cv::minMaxLoc(out.reshape(1, 1), nullptr, nullptr, nullptr, &best);
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations());
}

Perceptron::Network LoadNetwork(const std::string& name) {
  const std::string bytes = ReadFile(name);
  pb::Recognizer model;
  Perceptron::Network network;
  if (!Perceptron::ParseRecognizerModel(bytes.data(), static_cast<std::int64_t>(bytes.size()), model) ||
      network.LoadModel(model, "") != 0) {
    throw std::runtime_error("cannot load " + name);
  }
  return network;
}

void MlpApplyRangeQz(benchmark::State& state) {
  const Perceptron::Network network = LoadNetwork("bench_mlp.pb");
  const std::vector<float> in = Input(1024);
  std::vector<float> out(100);
  const int last = network.GetLayerCount() - 1;
  for (auto _ : state) {
    network.ApplyRange(0, last, in.data(), out.data(), 1024, -1.0f, nullptr, 100);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void MlpApplyRangeOpenCv(benchmark::State& state) {
  cv::dnn::Net net = OpenCvNet("bench_mlp.onnx");
  std::vector<float> in = Input(1024);
  const cv::Mat input(1, 1024, CV_32F, in.data());
  for (auto _ : state) {
    net.setInput(input);
    cv::Mat out = net.forward();
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations());
}

void FullyConnectedQz(benchmark::State& state) {
  const Perceptron::Network network = LoadNetwork("bench_mlp.pb");
  const Perceptron::AbstractLayer& layer = network.GetLayer(0);
  Perceptron::AdditionalInfo info;
  layer.FillInfo(info);
  const std::vector<float> in = Input(1024);
  std::vector<float> out(256);
  BlockStorage storage;
  for (auto _ : state) {
    layer.Apply(in.data(), out.data(), storage, &info, -1.0f);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["GFLOP/s"] =
      benchmark::Counter(2.0 * 1024 * 256 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate,
                         benchmark::Counter::kIs1000);
}

void FullyConnectedOpenBlas(benchmark::State& state) {
  openblas_set_num_threads(1);
  const Perceptron::Network network = LoadNetwork("bench_mlp.pb");
  const auto& layer = static_cast<const Perceptron::LayerFullyConnected<float>&>(network.GetLayer(0));
  // Row-major outputs x inputs, as sgemv reads it.
  std::vector<float> weights(256 * 1024);
  for (int o = 0; o < 256; ++o) {
    for (int i = 0; i < 1024; ++i) weights[o * 1024 + i] = *layer.weights.At(o, i);
  }
  const std::vector<float> in = Input(1024);
  std::vector<float> out(256);
  for (auto _ : state) {
    std::memcpy(out.data(), layer.biases.data, 256 * sizeof(float));
    cblas_sgemv(CblasRowMajor, CblasNoTrans, 256, 1024, 1.0f, weights.data(), 1024, in.data(), 1, 1.0f, out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["GFLOP/s"] =
      benchmark::Counter(2.0 * 1024 * 256 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate,
                         benchmark::Counter::kIs1000);
  state.SetLabel(openblas_get_corename());
}

void ApplyRangeReserveQz(benchmark::State& state) {
  const Perceptron::Network network = LoadNetwork("bench_mlp.pb");
  const int last = network.GetLayerCount() - 1;
  const std::size_t bytes = network.GetWorkspaceSize(0, last, nullptr);
  const std::size_t blocks = network.GetScratchBlockCount(0, last, nullptr);
  for (auto _ : state) {
    BlockStorage storage;
    benchmark::DoNotOptimize(storage.Reserve(bytes, blocks, 32));
  }
  state.SetLabel(std::to_string(bytes + blocks * 32) + " bytes");
}

}  // namespace

BENCHMARK_CAPTURE(DigitWindowQz, mlp, "digits.pb")->Name("DigitWindow/qz");
BENCHMARK(DigitWindowOpenCv)->Name("DigitWindow/opencv");
BENCHMARK_CAPTURE(DigitWindowQz, conv, "digits_conv.pb")->Name("ConvDigitWindow/qz");
BENCHMARK(ConvDigitWindowOpenCv)->Name("ConvDigitWindow/opencv");
BENCHMARK_CAPTURE(DigitWindowQz, conv_u8, "digits_conv_u8.pb")->Name("ConvDigitWindowU8/qz");
BENCHMARK(ConvDigitWindowOpenCv)->Name("ConvDigitWindowU8/opencv");
BENCHMARK(MlpApplyRangeQz)->Name("MlpApplyRange/qz");
BENCHMARK(MlpApplyRangeOpenCv)->Name("MlpApplyRange/opencv");
BENCHMARK(FullyConnectedQz)->Name("FullyConnected1024x256/qz");
BENCHMARK(FullyConnectedOpenBlas)->Name("FullyConnected1024x256/openblas");
BENCHMARK(ApplyRangeReserveQz)->Name("ApplyRangeReserve/qz");
