#pragma once
// What the applier tests read and set of an applier beyond its interface,
// and a character recognizer of the tests' own making behind the
// MinCharRecog functions: a fixed layer table and recorded calls, each
// function failing on request.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nn/laapl/internal/recognizer_functions.h"
#include "nn/laapl/layer_applier.h"

namespace qz::laapl {

struct LayerApplierTestPeer {
  static void UseFunctions(LayerApplier& a, const RecognizerFunctions& f) { a.recognizer_functions_ = &f; }
  static bool Parallel(const LayerApplier& a) { return a.parallel_conv_; }
  static std::int32_t Threads(const LayerApplier& a) { return a.parallel_conv_threads_; }
  static const MinRecogMLPLayersInfo& Layers(const LayerApplier& a) { return *a.layers_info_; }
  static void SetGrid(LayerApplier& a, std::int32_t stride, std::int32_t offset) {
    a.standartize_img_ = true;
    a.stride_x_ = a.stride_y_ = stride;
    a.stride_offset_x_ = a.stride_offset_y_ = offset;
  }
  static int Prepare(const LayerApplier& a, PixImg& dst, const PixImg& src) { return a.PrepareInputImage(dst, src); }
};

namespace testing {

// The recognizer the fake functions answer for. Its network echoes its input:
// the last layer's output is the first layer's input.
struct FakeRecognizer {
  std::vector<MinRecogLayerInfo> layers;
  std::vector<int> labels{65, 66, 0x10041};
  float multScX = 0.5f, multScY = 0.75f, multPadY = 1.25f;
  // Functions that fail: "create", "layers", "parallel", "bind", "apply".
  std::map<std::string, bool> fail;
  // The output array is this much shorter than the layers say.
  std::int32_t shortOutput = 0;
  int sessions = 0;
  std::vector<std::int32_t> appliedRange;
  std::vector<bool> appliedParallel;
  std::map<std::string, std::int32_t> parallelLayers;
  std::int32_t convThreads = 0;
};

inline FakeRecognizer& Fake() {
  static FakeRecognizer fake;
  return fake;
}

inline MinRecogLayerInfo Layer(std::int32_t type, std::int32_t kernel, std::int32_t pad, std::int32_t stride,
                               std::int32_t first_input) {
  MinRecogLayerInfo r;
  r.type = type;
  r.info.kernel_width = r.info.kernel_height = kernel;
  r.info.pad_x = r.info.pad_y = pad;
  r.info.stride_x = r.info.stride_y = stride;
  r.info.subpixel_x = r.info.subpixel_y = 1;
  r.info.first_input = first_input;
  if (first_input >= 0) r.info.inputs = {first_input};
  r.info.input_width = 8, r.info.input_height = 6, r.info.input_channels = 2;
  r.info.output_width = 8, r.info.output_height = 6, r.info.output_channels = 2;
  r.info.thread_count = 1;
  return r;
}

inline const RecognizerFunctions& FakeFunctions() {
  static MinCharRecogSession* const kSession = reinterpret_cast<MinCharRecogSession*>(&Fake());
  static const RecognizerFunctions functions{
      [](const MinCharRecognizer*, MinCharRecogSession** s) {
        if (Fake().fail["create"]) return -1;
        ++Fake().sessions;
        *s = kSession;
        return 0;
      },
      [](MinCharRecogSession** s) {
        --Fake().sessions;
        *s = nullptr;
        return 0;
      },
      [](MinRecogMLPLayersInfo* info, const MinCharRecogSession*) {
        if (Fake().fail["layers"] || info->layers != nullptr) return -1;
        const auto& layers = Fake().layers;
        info->layers = layers.empty() ? nullptr : new MinRecogLayerInfo[layers.size()];
        info->count = static_cast<std::int32_t>(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) info->layers[i] = layers[i];
        return 0;
      },
      [](MinRecogMLPLayersInfo* info, std::int32_t threads, const MinCharRecogSession*) {
        if (Fake().fail["parallel"]) return -1;
        Fake().convThreads = threads;
        for (std::int32_t i = 0; i < info->count; ++i)
          if (info->layers[i].type == MRLT_CONVOLUTION) info->layers[i].info.parallel = true;
        return 0;
      },
      [](MinRecogMLPLayersInfo*, const std::map<std::string, std::int32_t>* threads, const MinCharRecogSession*) {
        if (Fake().fail["parallel"]) return -1;
        Fake().parallelLayers = *threads;
        return 0;
      },
      [](const MinCharRecogSession*) { return static_cast<int>(Fake().labels.size()); },
      [](const MinCharRecogSession*, std::int32_t i) { return Fake().labels.at(static_cast<std::size_t>(i)); },
      [](const MinCharRecogSession*) { return Fake().multScX; },
      [](const MinCharRecogSession*) { return Fake().multScY; },
      [](const MinCharRecogSession*) { return Fake().multPadY; },
      [](MinCharRecogSession*, const PixImg* image) {
        return Fake().fail["bind"] || image == nullptr || image->width == 0 ? -1 : 0;
      },
      [](MinRecogFloatArray* out, const MinRecogFloatArray* in, std::int32_t from, std::int32_t to,
         const MinCharRecogSession*, MinRecogMLPLayersInfo* info, float) {
        FakeRecognizer& f = Fake();
        if (f.fail["apply"] || out->data != nullptr) return -1;
        f.appliedRange = {from, to};
        f.appliedParallel.clear();
        if (info != nullptr) {
          for (std::int32_t i = 0; i < info->count; ++i) f.appliedParallel.push_back(info->layers[i].info.parallel);
          auto& first = info->layers[0].info;
          auto& last = info->layers[info->count - 1].info;
          last.output_width = first.input_width;
          last.output_height = first.input_height;
          last.output_channels = first.input_channels;
        }
        out->count = in->count - f.shortOutput;
        out->data = new float[static_cast<std::size_t>(out->count)];
        std::memcpy(out->data, in->data, static_cast<std::size_t>(out->count) * sizeof(float));
        return 0;
      },
  };
  return functions;
}

// Fresh fake state with the given layers.
inline void ResetFake(std::vector<MinRecogLayerInfo> layers) {
  Fake() = FakeRecognizer{};
  Fake().layers = std::move(layers);
}

}  // namespace testing
}  // namespace qz::laapl
