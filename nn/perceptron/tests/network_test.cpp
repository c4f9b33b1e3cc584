// The network: assembly from a model, shape and range propagation, and the
// application of layer ranges on one work buffer.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "nn/perceptron/internal/layer_common.h"
#include "nn/perceptron/model_reader.h"
#include "nn/perceptron/network.h"
#include "nn/perceptron/tests/layer_messages.h"

namespace {

using namespace Perceptron;
using namespace perceptron_testing;
using Type = pb::Recognizer_NeuralNetworkLayer_LayerType;
using DataType = pb::Recognizer_NeuralNetworkLayer_DataType;

constexpr auto kTanh = pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_TANH;
constexpr auto kRelu = pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_RELU;

pb::Recognizer ModelOf(std::initializer_list<Layer> layers) {
  pb::Recognizer model;
  for (const Layer& layer : layers) *model.add_layers() = layer;
  return model;
}

Layer Typed(Layer layer, DataType input) {
  layer.set_input_data_type(input);
  return layer;
}

Layer Ranged(Layer layer, int begin, int end) {
  layer.set_span_begin(begin);
  layer.set_span_end(end);
  return layer;
}

// The layer table as the recognizer's interface makes it.
std::vector<MinRecogLayerInfo> Infos(const Network& network) {
  std::vector<MinRecogLayerInfo> infos(static_cast<std::size_t>(network.GetLayerCount()));
  for (int i = 0; i < network.GetLayerCount(); ++i) {
    infos[i].type = network.GetLayerType(i);
    infos[i].input_size = network.GetInputSize(i, nullptr);
    infos[i].output_size = network.GetOutputSize(i, nullptr);
    network.FillLayerInfo(infos[i].info, i);
  }
  return infos;
}

// A float layer for the run tests: multiplies its input by `factor`, records
// where it read and wrote, or fails with `result`.
class Probe final : public AbstractLayer {
 public:
  Probe(int width, float factor = 1.0f, int result = 0, int input_bytes = 4)
      : AbstractLayer(input_bytes, 4), factor_(factor), result_(result) {
    input_width = output_width = width;
    input_height = output_height = input_channels = output_channels = 1;
  }
  int Load(const Layer&, const std::string&, int, bool) override { return 0; }
  int Configure(const LayerParameters&) override { return -3; }
  int Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info, float) const override {
    read = static_cast<const std::uint8_t*>(in);
    written = static_cast<std::uint8_t*>(out);
    if (result_ != 0) return result_;
    ComputeOutputShape(*info);
    const int n = GetInputSize(*info);
    for (int i = 0; i < n; ++i) static_cast<float*>(out)[i] = static_cast<const float*>(in)[i] * factor_;
    return 0;
  }
  void ComputeOutputShape(AdditionalInfo& info) const override {
    info.output_width = info.input_width;
    info.output_height = info.input_height;
    info.output_channels = info.input_channels;
  }
  void FillInfo(AdditionalInfo& info) const override { internal::FillNonSpatialInfo(*this, info); }
  int GetType() const override { return MRLT_NEURON; }

  mutable const std::uint8_t* read = nullptr;
  mutable std::uint8_t* written = nullptr;

 private:
  float factor_;
  int result_;
};

Network NetworkOf(std::vector<std::unique_ptr<AbstractLayer>> layers) {
  Network network;
  network.layers = std::move(layers);
  network.layer_count = static_cast<int>(network.layers.size());
  return network;
}

std::vector<std::unique_ptr<AbstractLayer>> Probes(std::initializer_list<Probe*> probes) {
  std::vector<std::unique_ptr<AbstractLayer>> layers;
  for (Probe* p : probes) layers.emplace_back(p);
  return layers;
}

TEST(NetworkLoad, ConvertersStandWhereTheElementTypeChanges) {
  Network network;
  const Layer neuron = Typed(NeuronMessage(kRelu, 4, 2, 3), pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANT8);
  ASSERT_EQ(network.LoadModel(ModelOf({neuron}), "/dev/null"), 0);
  ASSERT_EQ(network.GetLayerCount(), 3);
  EXPECT_EQ(network.GetLayerType(0), MRLT_CONVERT);
  EXPECT_EQ(network.GetLayerType(1), MRLT_NEURON);
  EXPECT_EQ(network.GetLayerType(2), MRLT_CONVERT);
  EXPECT_EQ(network.GetLayerName(0), "convert_layer");
  EXPECT_EQ(network.GetLayerName(1), "act");
  EXPECT_TRUE(network.GetLayer(0).inputs.empty());
  EXPECT_EQ(network.GetLayer(1).inputs, std::vector<std::int32_t>{0});
  EXPECT_EQ(network.GetLayer(2).inputs, std::vector<std::int32_t>{1});
  EXPECT_EQ(network.GetLayer(0).input_channels, 3);
  EXPECT_EQ(network.GetLayer(2).output_width, 4);
  EXPECT_EQ(network.GetLayer(0).GetOutputElementBytes(), 1);
  EXPECT_EQ(network.input_count, 24);
  EXPECT_EQ(network.output_count, 24);

  Network floats;
  ASSERT_EQ(floats.LoadModel(ModelOf({NeuronMessage(kTanh, 4, 2, 3), NeuronMessage(kRelu, 4, 2, 3)}), ""), 0);
  EXPECT_EQ(floats.GetLayerCount(), 2);
}

TEST(NetworkLoad, ModelsWithoutALayerClassAreRefused) {
  Layer fc = Message("fc", pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED);
  SetSize(fc.mutable_weights_size_xy(), 1, 1);
  fc.add_weights(1.0f);
  fc.add_biases(0.0f);
  const Layer relu = NeuronMessage(kRelu, 1, 1, 1);
  const struct {
    const char* what;
    pb::Recognizer model;
    int result;
  } cases[] = {
      {"type 5", ModelOf({Message("x", pb::Recognizer_NeuralNetworkLayer_LayerType_LAYER_TYPE_5)}), -1},
      {"type 6", ModelOf({Message("x", pb::Recognizer_NeuralNetworkLayer_LayerType_LAYER_TYPE_6)}), -1},
      {"type 9", ModelOf({Message("x", pb::Recognizer_NeuralNetworkLayer_LayerType_LAYER_TYPE_9)}), -1},
      {"type 12", ModelOf({Message("x", pb::Recognizer_NeuralNetworkLayer_LayerType_LAYER_TYPE_12)}), -1},
      {"fully connected over linquant8", ModelOf({Typed(fc, pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANT8)}),
       -1},
      {"data type 5", ModelOf({Typed(relu, pb::Recognizer_NeuralNetworkLayer_DataType_DATA_TYPE_5)}), -1},
      {"linquantS5 input", ModelOf({Typed(relu, pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANTS5)}), -1},
      {"convolution without an output type",
       ModelOf({Message("c", pb::Recognizer_NeuralNetworkLayer_LayerType_CONVOLUTION)}), -1},
      {"no type", ModelOf({[] { Layer l = NeuronMessage(kRelu, 1, 1, 1); l.clear_type(); return l; }()}), -1},
      {"an input outside the layers",
       ModelOf({relu, [] { Layer l = NeuronMessage(kRelu, 1, 1, 1); l.set_inputs("0,2"); return l; }()}), -1},
      {"a negative input", ModelOf({relu, [] { Layer l = NeuronMessage(kRelu, 1, 1, 1); l.set_inputs("-1"); return l; }()}),
       -1},
      {"a layer's own refusal", ModelOf({PoolingMessage(4, 4, 1, 2, 2, 0, 1)}), -1},
      {"no layers", ModelOf({}), -4},
      {"no sizes", ModelOf({Message("n", pb::Recognizer_NeuralNetworkLayer_LayerType_SUM)}), -1},
  };
  for (const auto& c : cases) {
    Network network;
    testing::internal::CaptureStderr();
    EXPECT_EQ(network.LoadModel(c.model, ""), c.result) << c.what;
    testing::internal::GetCapturedStderr();
  }
}

TEST(NetworkLoad, SizesAreSettledFromNeighbours) {
  // A linquant32 fully connected layer states no channels or input size: its
  // converter takes the layer's input shape.
  Layer fc = Typed(Message("fc", pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED),
                   pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANT32);
  SetSize(fc.mutable_weights_size_xy(), 3, 2);
  for (int i = 0; i < 6; ++i) fc.add_weights(1.0f);
  fc.add_biases(0.0f);
  fc.add_biases(0.0f);
  // A neuron without a shape takes the output of the layer before.
  Layer shapeless = Message("n", pb::Recognizer_NeuralNetworkLayer_LayerType_NEURON);
  shapeless.set_neuron_function(kTanh);
  shapeless.set_input_data_type(pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANT32);
  Network network;
  ASSERT_EQ(network.LoadModel(ModelOf({fc, shapeless}), ""), 0);
  ASSERT_EQ(network.GetLayerCount(), 4);
  EXPECT_EQ(network.GetLayer(0).input_width, 3);
  EXPECT_EQ(network.GetLayer(0).output_width, 3);
  EXPECT_EQ(network.GetLayer(2).input_width, 2);
  EXPECT_EQ(network.GetLayer(2).input_channels, 1);
  EXPECT_EQ(network.GetLayer(3).input_width, 2);
  EXPECT_EQ(network.input_count, 3);
  EXPECT_EQ(network.output_count, 2);

  // A layer without an output shape but with the range 10..30 produces 20.
  Layer ranged = shapeless;
  ranged.clear_input_data_type();
  Network spans;
  ASSERT_EQ(spans.LoadModel(ModelOf({Ranged(ranged, 10, 30)}), ""), 0);
  EXPECT_EQ(spans.output_count, 20);
  EXPECT_EQ(spans.max_buffer_count, 30);
}

TEST(NetworkLoad, QuantisedOutputsMakeInputsSequentialAndMultipliersDefaultToOne) {
  Layer listed = NeuronMessage(kRelu, 2, 1, 1);
  listed.set_inputs("0");
  Layer declares = NeuronMessage(kRelu, 2, 1, 1);
  declares.set_output_data_type(pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANT8);
  Network network;
  pb::Recognizer model = ModelOf({NeuronMessage(kRelu, 2, 1, 1), declares, listed});
  model.set_mult_sc_x(0.0f);
  model.set_mult_pad_y(1.5f);
  ASSERT_EQ(network.LoadModel(model, ""), 0);
  EXPECT_TRUE(network.sequential_inputs);
  EXPECT_EQ(network.GetLayer(2).inputs, std::vector<std::int32_t>{1});
  EXPECT_EQ(network.GetLayerCount(), 3);
  EXPECT_EQ(network.GetScaleMultiplierX(), 0.0f);
  EXPECT_EQ(network.GetScaleMultiplierY(), 1.0f);
  EXPECT_EQ(network.GetPaddingMultiplierY(), 1.5f);
}

TEST(NetworkPrepare, ANewInputSizeKeepsWholeRangesWholeAndPlaneCounts) {
  Network network;
  ASSERT_EQ(network.LoadModel(ModelOf({NeuronMessage(kTanh, 8, 4, 4), Ranged(NeuronMessage(kRelu, 8, 4, 2), 0, 64)}),
                              ""),
            0);
  std::vector<MinRecogLayerInfo> infos = Infos(network);
  infos[0].info.input_width = 16;
  EXPECT_EQ(network.PrepareRange(0, 1, infos.data(), true), 128);
  EXPECT_EQ(infos[0].input_size, 256);
  EXPECT_EQ(infos[0].info.range_begin, 0);
  EXPECT_EQ(infos[0].info.range_end, 256);
  EXPECT_EQ(infos[1].info.input_width, 16);
  EXPECT_EQ(infos[1].info.range_begin, 0);
  EXPECT_EQ(infos[1].info.range_end, 128);  // still 2 of the 4 planes
  EXPECT_EQ(infos[1].info.buffer_size, 256);
}

TEST(NetworkPrepare, ARangeBeforeItsInputsRangeIsStrange) {
  Network network;
  ASSERT_EQ(network.LoadModel(ModelOf({Ranged(NeuronMessage(kTanh, 10, 1, 1), 10, 20),
                                       Ranged(NeuronMessage(kRelu, 10, 1, 1), 5, 15)}),
                              ""),
            0);
  std::vector<MinRecogLayerInfo> infos = Infos(network);
  try {
    network.PrepareRange(0, 1, infos.data(), true);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Strange architecture of ANN");
  }
  // A first layer whose range starts inside the buffer relates to nothing.
  infos = Infos(network);
  EXPECT_THROW(network.PrepareRange(0, 0, infos.data(), true), std::invalid_argument);
  infos = Infos(network);
  EXPECT_EQ(network.PrepareRange(1, 0, infos.data(), true), -1);
  EXPECT_EQ(network.PrepareRange(0, 2, infos.data(), true), -1);
}

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

TEST(NetworkPrepare, APartialRangePassesTheRestOfTheBufferOn) {
  // Layer 1 pools elements 0..99 of a 300-element buffer into 50 values and
  // passes the other 200 on: the next record's buffer holds 250.
  const std::vector<char> bytes = ReadFile(QZ_SOURCE_DIR "/nn/testdata/perceptron/range_pass.pb");
  pb::Recognizer model;
  ASSERT_TRUE(ParseRecognizerModel(bytes.data(), static_cast<std::int64_t>(bytes.size()), model));
  Network network;
  ASSERT_EQ(network.LoadModel(model, ""), 0);
  std::vector<MinRecogLayerInfo> infos = Infos(network);
  EXPECT_EQ(network.PrepareRange(0, 2, infos.data(), true), 50);
  EXPECT_EQ(infos[1].info.buffer_size, 300);
  EXPECT_EQ(infos[1].info.range_begin, 0);
  EXPECT_EQ(infos[1].info.range_end, 100);
  EXPECT_EQ(infos[1].output_size, 50);
  EXPECT_EQ(infos[2].info.buffer_size, 250);
}

TEST(NetworkApply, BlockCountsFollowTheParallelLayers) {
  Network network = NetworkOf(Probes({new Probe(4), new Probe(4)}));
  std::vector<MinRecogLayerInfo> infos = Infos(network);
  EXPECT_EQ(network.GetScratchBlockCount(0, 1, nullptr), 9u);
  EXPECT_EQ(network.GetScratchBlockCount(0, 1, infos.data()), 9u);
  infos[1].info.parallel = true;
  infos[1].info.thread_count = 4;
  EXPECT_EQ(network.GetScratchBlockCount(0, 1, infos.data()), 15u);
  infos[1].info.thread_count = 1000000;
  EXPECT_EQ(network.GetScratchBlockCount(0, 1, infos.data()), 2u * kMaxLayerThreads + 7u);
  infos[1].info.thread_count = -5;
  EXPECT_EQ(network.GetScratchBlockCount(0, 1, infos.data()), 9u);
}

TEST(NetworkApply, OutputsAlternateBetweenTheEndAndTheStartOfTheWorkBuffer) {
  auto* first = new Probe(10, 2.0f);
  auto* second = new Probe(10, 3.0f);
  Network network = NetworkOf(Probes({first, second}));
  const std::size_t size = network.GetWorkBufferSize(0, 1, 10, 16, nullptr);
  EXPECT_GE(size, 40u + 15u + 40u);
  std::vector<float> in(10), out(10);
  for (int i = 0; i < 10; ++i) in[i] = static_cast<float>(i);
  ASSERT_EQ(network.ApplyRange(0, 1, in.data(), out.data(), 10, -1.0f, nullptr, 10), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 6.0f * static_cast<float>(i));
  const std::uint8_t* start = first->read;
  EXPECT_EQ(first->written - start, static_cast<std::ptrdiff_t>((size - 40) / 16 * 16));
  EXPECT_EQ(second->read, first->written);
  EXPECT_EQ(second->written, start);

  // One layer: its output lies at the end and is copied out.
  Network single = NetworkOf(Probes({new Probe(10, -1.0f)}));
  ASSERT_EQ(single.ApplyRange(0, 0, in.data(), out.data(), 10, -1.0f, nullptr, 10), 0);
  EXPECT_EQ(out[9], -9.0f);
}

TEST(NetworkApply, AMiddleRangePassesTheBufferAroundItThrough) {
  // Layer 0 negates elements 100..199 of 300; layer 1 copies all 300.
  auto* middle = new Probe(100, -1.0f);
  middle->range_begin = 100;
  middle->range_end = 200;
  auto* whole = new Probe(300);
  Network network = NetworkOf(Probes({middle, whole}));
  std::vector<MinRecogLayerInfo> infos = Infos(network);
  infos[0].info.buffer_size = 300;
  std::vector<float> in(300), out(300);
  for (int i = 0; i < 300; ++i) in[i] = static_cast<float>(i + 1);
  ASSERT_EQ(network.ApplyRange(0, 1, in.data(), out.data(), 300, -1.0f, infos.data(), 300), 0);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(out[i], (i >= 100 && i < 200 ? -1.0f : 1.0f) * static_cast<float>(i + 1)) << i;
  // It wrote its 100 values 100 elements into its region.
  EXPECT_EQ(middle->written, whole->read + 400);
}

TEST(NetworkApply, FailuresLeaveTheOutputUntouched) {
  Network failing = NetworkOf(Probes({new Probe(4), new Probe(4, 1.0f, -5)}));
  const std::vector<float> in(4, 1.0f);
  std::vector<float> out(4, 7.0f);
  EXPECT_EQ(failing.ApplyRange(0, 1, in.data(), out.data(), 4, -1.0f, nullptr, 4), -5);
  EXPECT_EQ(out, std::vector<float>(4, 7.0f));

  Network network = NetworkOf(Probes({new Probe(4), new Probe(4)}));
  EXPECT_EQ(network.ApplyRange(1, 0, in.data(), out.data(), 4, -1.0f, nullptr, 4), -1);
  EXPECT_EQ(network.ApplyRange(0, 2, in.data(), out.data(), 4, -1.0f, nullptr, 4), -1);
  EXPECT_EQ(network.ApplyRange(-1, 0, in.data(), out.data(), 4, -1.0f, nullptr, 4), -1);
  EXPECT_EQ(network.ApplyRange(0, 1, in.data(), nullptr, 4, -1.0f, nullptr, 4), -1);
  EXPECT_EQ(network.ApplyRange(0, 1, in.data(), out.data(), 3, -1.0f, nullptr, 4), -1);  // input too short
  EXPECT_EQ(network.ApplyRange(0, 1, in.data(), out.data(), 4, -1.0f, nullptr, 3), -1);  // output too small
  // Records that claim more than the buffers hold are refused, not followed.
  std::vector<MinRecogLayerInfo> infos = Infos(network);
  infos[1].info.input_width = 1 << 20;
  EXPECT_EQ(network.ApplyRange(0, 1, in.data(), out.data(), 4, -1.0f, infos.data(), 1 << 20), -1);
  EXPECT_EQ(out, std::vector<float>(4, 7.0f));

  // A sub-range of a buffer of 1-byte elements cannot be passed through.
  auto* bytes = new Probe(2, 1.0f, 0, 1);
  bytes->range_begin = 1;
  bytes->range_end = 3;
  Network narrow = NetworkOf(Probes({bytes}));
  EXPECT_EQ(narrow.ApplyRange(0, 0, in.data(), out.data(), 4, -1.0f, nullptr, 4), -8);
}

}  // namespace
