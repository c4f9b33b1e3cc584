#pragma once
// The perceptron network of one character-recognizer model: its layers in
// application order (with the convert layers the loader inserts where the
// element type changes), the queries the recognizer's interface makes, the
// propagation of a new input size through a range of layers, and the
// application of a range on one work buffer whose layers write their outputs
// alternately at its end and at its start.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/perceptron/abstract_layer.h"
#include "nn/perceptron/recognizer.pb.h"

namespace Perceptron {

// Thread counts read from layer records are limited to this range.
inline constexpr int kMaxLayerThreads = 64;
int ClampThreadCount(std::int64_t threads);

class Network {
 public:
  Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  Network(Network&&) = default;
  Network& operator=(Network&&) = default;

  // Fills an empty network from a model's layer messages: -1 for a message
  // without a type, a kind or data-type pair without a layer class, a type
  // change without a converter, an input index outside the layer list or a
  // layer whose output size cannot be settled; -4 for a model without layers
  // or sizes; a layer's negative Load code as it is. `context` is handed to
  // every Load.
  int LoadModel(const pb::Recognizer& model, const std::string& context);

  int GetLayerCount() const { return layer_count; }
  int GetLayerType(int i) const;
  const std::string& GetLayerName(int i) const;
  const AbstractLayer& GetLayer(int i) const { return *layers[static_cast<std::size_t>(i)]; }
  float GetScaleMultiplierX() const { return scale_multiplier_x; }
  float GetScaleMultiplierY() const { return scale_multiplier_y; }
  float GetPaddingMultiplierY() const { return padding_multiplier_y; }
  int GetOutputCount() const { return output_count; }

  // The sizes of layer i on the given info, or without one on a fresh record
  // the layer has filled with FillInfo.
  int GetInputSize(int i, const AdditionalInfo* info) const;
  int GetOutputSize(int i, const AdditionalInfo* info) const;
  std::int64_t GetOutputBufferSize(int i, AdditionalInfo* info) const;
  void FillLayerInfo(AdditionalInfo& info, int i) const;
  // Output elements of layer `to` when layers from..to run: without a record,
  // layer to's own; with one, a copy passed through the layers' output shapes.
  int GetRangeOutputSize(int from, int to, const AdditionalInfo* info) const;

  // Recomputes the records of layers from..to (infos: one per layer of the
  // network, indexed by layer) for the input size now in record `from`:
  // input sizes, ranges (whole channel planes keep their count), output
  // shapes and running buffer sizes. Returns layer to's output elements, -1
  // for indices outside the network. Throws std::invalid_argument "Strange
  // architecture of ANN" when a range cannot be mapped.
  int PrepareRange(int from, int to, MinRecogLayerInfo* infos, bool use_layer_ranges) const;

  // Bytes of one work buffer that holds the input and the output of every
  // layer of the range at once, with alignment - 1 bytes of slack.
  std::size_t GetWorkBufferSize(int from, int to, std::int64_t input_count, std::size_t alignment,
                                const MinRecogLayerInfo* infos) const;
  // The largest storage need of the layers from..to.
  std::size_t GetWorkspaceSize(int from, int to, const MinRecogLayerInfo* infos) const;
  // Blocks of the pass's storage: 2 x the largest thread count of a parallel
  // record + 7 with infos (9 when none is parallel), 9 without.
  std::size_t GetScratchBlockCount(int from, int to, const MinRecogLayerInfo* infos) const;

  // Whether ApplyRange can run layers from..to on input_count floats into
  // out_count floats with these records: 0, or the code ApplyRange would
  // give before running any layer. Nothing is allocated.
  int CheckRange(int from, int to, std::int64_t input_count, const MinRecogLayerInfo* infos,
                 std::int64_t out_count) const;
  // Runs layers from..to on input_count floats at `in` and copies the last
  // layer's output to `out`, which holds out_count floats. With infos the
  // layers work on the caller's records (their output shapes and quantisation
  // stay there). 0; -1 for a null pointer, indices outside the network,
  // from > to, an input shorter than the first layer needs, records whose
  // sizes or ranges do not fit the buffers, or an output larger than
  // out_count; -8 for a sub-range over a buffer of 1-byte elements; the
  // storage's reservation code; or the first negative code of a layer.
  int ApplyRange(int from, int to, const float* in, float* out, std::int64_t input_count, float softmax_scale,
                 MinRecogLayerInfo* infos, std::int64_t out_count) const;

  std::int32_t layer_count = 0;
  std::int32_t input_count = -1;
  std::int32_t output_count = -1;
  std::int32_t max_buffer_count = 0;
  bool sequential_inputs = false;
  float scale_multiplier_x = 1.0f;
  float scale_multiplier_y = 1.0f;
  float padding_multiplier_y = 1.0f;
  std::vector<std::unique_ptr<AbstractLayer>> layers;

 private:
  bool ValidRange(int from, int to) const { return from >= 0 && from <= to && to < layer_count; }
  // The size pass after loading: settles the shapes of convert layers and of
  // layers the model leaves open, and the network's counts.
  int SettleSizes();
};

}  // namespace Perceptron
