// Single-threaded convolution forward passes at character-network shapes,
// beside OpenCV's DNN module running the same convolution with the same
// weights; the threaded float pass at 2, 4 and 8 workers.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <random>
#include <vector>

#include "nn/perceptron/convolution_layer.h"
#include "nn/perceptron/recognizer.pb.h"

namespace {

using namespace Perceptron;

struct Shape {
  int channels, size, filters, stride;
};

// 1 x 32 x 32 to 16 filters; 16 x 16 x 16 to 32 filters at strides 1 and 2;
// all 3 x 3 with padding 1.
constexpr Shape kShapes[] = {{1, 32, 16, 1}, {16, 16, 32, 1}, {16, 16, 32, 2}};

std::vector<float> Uniform(std::size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float& v : values) v = value(engine);
  return values;
}

// Weights in the model's table order (value p of filter f at p x F + f)
// from PyTorch's (F, C, kh, kw) order.
pb::Recognizer_NeuralNetworkLayer Message(const Shape& s, const std::vector<float>& torch_weights,
                                          const std::vector<float>& biases, int input_type, int output_type) {
  pb::Recognizer_NeuralNetworkLayer layer;
  layer.set_name("conv");
  layer.set_type(pb::Recognizer_NeuralNetworkLayer_LayerType_CONVOLUTION);
  layer.set_channels(s.channels);
  layer.set_filters_per_group(s.filters);
  auto set = [](pb::Recognizer_NeuralNetworkLayer_Size* size, int x, int y) {
    size->set_x(x);
    size->set_y(y);
  };
  set(layer.mutable_padding(), 1, 1);
  set(layer.mutable_stride(), s.stride, s.stride);
  set(layer.mutable_input_size(), s.size, s.size);
  set(layer.mutable_filter_size(), 3, 3);
  const int depth = s.channels * 9;
  set(layer.mutable_weights_size_xy(), s.filters, depth);
  for (int p = 0; p < depth; ++p) {
    for (int f = 0; f < s.filters; ++f) layer.add_weights(torch_weights[static_cast<std::size_t>(f * depth + p)]);
  }
  for (const float b : biases) layer.add_biases(b);
  layer.set_input_data_type(static_cast<pb::Recognizer_NeuralNetworkLayer_DataType>(input_type));
  layer.set_output_data_type(static_cast<pb::Recognizer_NeuralNetworkLayer_DataType>(output_type));
  return layer;
}

template <typename In, typename Out>
void RunQz(benchmark::State& state, const Shape& s, int input_type, int output_type, int threads) {
  const std::vector<float> weights = Uniform(static_cast<std::size_t>(s.filters * s.channels * 9), 1);
  const std::vector<float> biases = Uniform(static_cast<std::size_t>(s.filters), 2);
  LayerConvolution<In, Out> layer;
  if (layer.Load(Message(s, weights, biases, input_type, output_type), "", 0, false) != 0) {
    state.SkipWithError("load failed");
    return;
  }
  AdditionalInfo info;
  info.input_width = info.input_height = s.size;
  info.input_channels = s.channels;
  info.thread_count = threads;
  info.quant_scale = 1.0f / 127.0f;
  info.quant_zero_point = 127;
  const std::size_t count = static_cast<std::size_t>(s.channels) * s.size * s.size;
  std::vector<CodeOf<In>> in(count);
  const std::vector<float> values = Uniform(count, 3);
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<In, float>) {
      in[i] = values[i];
    } else {
      in[i] = static_cast<CodeOf<In>>(127 + static_cast<int>(values[i] * 120));
    }
  }
  AdditionalInfo shape = info;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(layer.GetOutputBufferSize(shape)));
  BlockStorage storage;
  storage.Reserve(layer.GetWorkspaceSize(info), 40, 32);
  for (auto _ : state) {
    storage.Clear();
    AdditionalInfo pass = info;
    if (layer.Apply(in.data(), out.data(), storage, &pass, 1.0f) != 0) state.SkipWithError("apply failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void RunOpenCv(benchmark::State& state, const Shape& s) {
  cv::setNumThreads(1);
  std::vector<float> weights = Uniform(static_cast<std::size_t>(s.filters * s.channels * 9), 1);
  std::vector<float> biases = Uniform(static_cast<std::size_t>(s.filters), 2);
  cv::dnn::LayerParams params;
  params.name = "conv";
  params.type = "Convolution";
  params.set("kernel_h", 3);
  params.set("kernel_w", 3);
  params.set("stride_h", s.stride);
  params.set("stride_w", s.stride);
  params.set("pad_h", 1);
  params.set("pad_w", 1);
  params.set("num_output", s.filters);
  params.set("group", 1);
  params.set("bias_term", true);
  const int weight_shape[] = {s.filters, s.channels, 3, 3};
  params.blobs.push_back(cv::Mat(4, weight_shape, CV_32F, weights.data()).clone());
  params.blobs.push_back(cv::Mat(1, s.filters, CV_32F, biases.data()).clone());
  cv::dnn::Net net;
  net.addLayerToPrev(params.name, params.type, params);
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  const int input_shape[] = {1, s.channels, s.size, s.size};
  std::vector<float> values = Uniform(static_cast<std::size_t>(s.channels) * s.size * s.size, 3);
  const cv::Mat input(4, input_shape, CV_32F, values.data());
  net.setInput(input);
  net.forward();  // the first pass sets the network up
  for (auto _ : state) {
    net.setInput(input);
    cv::Mat out = net.forward();
    benchmark::DoNotOptimize(out.data);
  }
}

void Register() {
  for (const Shape& s : kShapes) {
    const std::string base = "Conv" + std::to_string(s.channels) + "x" + std::to_string(s.size) + "to" +
                             std::to_string(s.filters) + "s" + std::to_string(s.stride);
    benchmark::RegisterBenchmark((base + "/qz").c_str(), [s](benchmark::State& st) {
      RunQz<float, float>(st, s, LDT_FLOAT, LDT_FLOAT, 1);
    });
    benchmark::RegisterBenchmark((base + "/opencv").c_str(), [s](benchmark::State& st) { RunOpenCv(st, s); });
    benchmark::RegisterBenchmark((base + "U8toU8/qz").c_str(), [s](benchmark::State& st) {
      RunQz<linquant8, linquant8>(st, s, LDT_LINQUANT8, LDT_LINQUANT8, 1);
    });
    benchmark::RegisterBenchmark((base + "U8toU8/float").c_str(), [s](benchmark::State& st) {
      RunQz<float, float>(st, s, LDT_FLOAT, LDT_FLOAT, 1);
    });
    benchmark::RegisterBenchmark((base + "U8toI32/qz").c_str(), [s](benchmark::State& st) {
      RunQz<linquant8, linquant32>(st, s, LDT_LINQUANT8, LDT_LINQUANT32, 1);
    });
    benchmark::RegisterBenchmark((base + "U8toI32/float").c_str(), [s](benchmark::State& st) {
      RunQz<float, float>(st, s, LDT_FLOAT, LDT_FLOAT, 1);
    });
    for (const int threads : {2, 4, 8}) {
      benchmark::RegisterBenchmark((base + "Threads" + std::to_string(threads) + "/qz").c_str(),
                                   [s, threads](benchmark::State& st) {
                                     RunQz<float, float>(st, s, LDT_FLOAT, LDT_FLOAT, threads);
                                   })
          ->UseRealTime();
      benchmark::RegisterBenchmark((base + "Threads" + std::to_string(threads) + "/single").c_str(),
                                   [s](benchmark::State& st) { RunQz<float, float>(st, s, LDT_FLOAT, LDT_FLOAT, 1); })
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
