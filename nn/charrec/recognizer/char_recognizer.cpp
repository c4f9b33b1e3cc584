#include "nn/charrec/char_recognizer.h"

#include <algorithm>
#include <exception>
#include <new>

#include "common/utf_conversions.h"
#include "nn/charrec/internal/recognizer.h"
#include "nn/perceptron/model_reader.h"
#include "piximg/record.h"

namespace {

// The text the network assembly hands to every layer's Load; no layer reads it.
constexpr const char* kLayerContext = "/dev/null";

// Strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF, no
// cut sequence) to one UTF-16 unit per output; false for anything else.
bool DecodeLabels(const std::string& text, MinCharRecogLabels& labels) {
  std::wstring units;
  try {
    units = qz::common::Utf8ToWide(text);
  } catch (const std::exception&) {
    return false;
  }
  labels.labels.assign(units.begin(), units.end());
  std::map<std::int32_t, std::int32_t> classes;
  labels.output_to_class.clear();
  for (const std::int32_t unit : labels.labels) {
    const auto found = classes.emplace(unit, static_cast<std::int32_t>(classes.size())).first;
    labels.output_to_class.push_back(found->second);
  }
  labels.class_count = static_cast<std::int32_t>(classes.size());
  return true;
}

int Build(MinCharRecognizer& recognizer, const pb::Recognizer& model) {
  if (!model.has_feature_extractor()) return -1;
  recognizer.engine = CreateFeatureEngine(model.feature_extractor());
  if (recognizer.engine == nullptr) return -1;
  recognizer.network = std::make_unique<Perceptron::Network>();
  const int loaded = recognizer.network->LoadModel(model, kLayerContext);
  if (loaded < 0) return loaded;
  if (!model.has_class_labels()) return -1;
  recognizer.labels = std::make_unique<MinCharRecogLabels>();
  if (!DecodeLabels(model.class_labels(), *recognizer.labels)) return -1;
  recognizer.feature_layout =
      model.has_feature_layout() && model.feature_layout() == pb::Recognizer::CHANNEL_MAJOR ? 1 : 0;
  return 0;
}

const Perceptron::Network* NetworkOf(const MinCharRecogSession* session) {
  return session->recognizer != nullptr ? session->recognizer->network.get() : nullptr;
}

// A layer table edited by the caller must still have one record per layer.
int CheckLayerTable(const MinRecogMLPLayersInfo* info, const Perceptron::Network& network) {
  return info->layers != nullptr && info->count == network.GetLayerCount() ? 0 : -1;
}

}  // namespace

int MinCharRecogCreateFromProtobuf(MinCharRecognizer** recognizer, const void* data, std::int32_t size) {
  if (recognizer == nullptr || data == nullptr || size < 0) return -1;
  pb::Recognizer model;
  if (!Perceptron::ParseRecognizerModel(data, size, model)) return -1;
  auto built = std::make_unique<MinCharRecognizer>();
  const int result = Build(*built, model);
  if (result < 0) return result;
  *recognizer = built.release();
  return 0;
}

int MinCharRecogDelete(MinCharRecognizer** recognizer) {
  if (recognizer == nullptr || *recognizer == nullptr) return -1;
  delete *recognizer;
  *recognizer = nullptr;
  return 0;
}

int MinCharRecogCreateSession(const MinCharRecognizer* recognizer, MinCharRecogSession** session) {
  if (recognizer == nullptr || session == nullptr) return -1;
  auto created = std::make_unique<MinCharRecogSession>();
  created->recognizer = recognizer;
  if (recognizer->engine != nullptr) created->features = recognizer->engine->CreateSession();
  *session = created.release();
  return 0;
}

int MinCharRecogDeleteSession(MinCharRecogSession** session) {
  if (session == nullptr || *session == nullptr) return -1;
  delete *session;
  *session = nullptr;
  return 0;
}

int MinCharRecogBindFeaturesImage(MinCharRecogSession* session, const PixImg* image) {
  if (session == nullptr) return -1;
  if (session->features == nullptr) return -7;
  if (image == nullptr || piximg::AssureImageIsAllocated(*image) != 0) return -1;
  return session->features->SetImage(*image);
}

int MinCharRecogApply(MinRecogFloatArray* features, const MinRect* window, const MinCharRecogSession* session) {
  if (session == nullptr || features == nullptr || features->data != nullptr || window == nullptr) return -1;
  if (session->features == nullptr) return -7;
  std::vector<float> values;
  const int result = session->features->ComputeFeatures(*window, values, session->recognizer->feature_layout);
  if (result < 0) return result;
  features->data = new float[values.size()];
  std::copy(values.begin(), values.end(), features->data);
  features->count = static_cast<std::int32_t>(values.size());
  return 0;
}

int MinCharRecogApplyLayers(MinRecogFloatArray* outputs, const MinRecogFloatArray* inputs, std::int32_t layer_from,
                            std::int32_t layer_to, const MinCharRecogSession* session,
                            MinRecogMLPLayersInfo* layers_info, float scale) {
  if (session == nullptr || outputs == nullptr || inputs == nullptr || outputs->data != nullptr ||
      inputs->data == nullptr || inputs->count < 0) {
    return -1;
  }
  const Perceptron::Network* network = NetworkOf(session);
  if (network == nullptr) return -7;
  if (layer_from < 0 || layer_from > layer_to || layer_to >= network->GetLayerCount()) return -1;
  int count;
  MinRecogLayerInfo* infos = nullptr;
  if (layers_info != nullptr) {
    if (CheckLayerTable(layers_info, *network) != 0) return -1;
    infos = layers_info->layers;
    count = network->PrepareRange(layer_from, layer_to, infos, true);
    // The first layer reads what its prepared record describes.
    if (inputs->count < network->GetInputSize(layer_from, &infos[layer_from].info)) return -1;
  } else {
    if (inputs->count != network->GetInputSize(layer_from, nullptr)) return -1;
    count = network->GetRangeOutputSize(layer_from, layer_to, nullptr);
  }
  if (count <= 0) return -1;
  // The sizes the records describe must fit the inputs before the outputs
  // are allocated.
  const int checked = network->CheckRange(layer_from, layer_to, inputs->count, infos, count);
  if (checked < 0) return checked;
  outputs->data = new float[static_cast<std::size_t>(count)];
  outputs->count = count;
  const int result =
      network->ApplyRange(layer_from, layer_to, inputs->data, outputs->data, inputs->count, scale, infos, count);
  return result < 0 ? result : 0;
}

int MinCharRecogGetAlternatives(MinOcrCell* cell, const MinRecogFloatArray* outputs,
                                const MinCharRecogSession* session) {
  if (session == nullptr || outputs == nullptr || outputs->data == nullptr || cell == nullptr ||
      session->recognizer == nullptr || session->recognizer->labels == nullptr) {
    return -1;
  }
  const MinCharRecogLabels& labels = *session->recognizer->labels;
  if (cell->count != labels.class_count || (cell->count > 0 && cell->alternatives == nullptr) ||
      outputs->count != static_cast<std::int32_t>(labels.labels.size())) {
    return -1;
  }
  for (std::int32_t c = 0; c < cell->count; ++c) cell->alternatives[c].confidence = -1.0e10f;
  for (std::int32_t i = 0; i < outputs->count; ++i) {
    MinOcrAlternative& alternative = cell->alternatives[labels.output_to_class[i]];
    alternative.code = labels.labels[i];
    if (!(alternative.confidence > outputs->data[i])) alternative.confidence = outputs->data[i];
  }
  return 0;
}

int MinCharRecogGetClassCount(const MinCharRecogSession* session) {
  if (session == nullptr || session->recognizer == nullptr || session->recognizer->labels == nullptr) return -1;
  return session->recognizer->labels->class_count;
}

int MinCharRecogGetClassLabel(const MinCharRecogSession* session, std::int32_t index) {
  if (session == nullptr || session->recognizer == nullptr || session->recognizer->labels == nullptr) return -1;
  const MinCharRecogLabels& labels = *session->recognizer->labels;
  return index >= 0 && index < labels.class_count ? labels.labels[index] : -1;
}

int MinCharRecogGetLayersInfo(MinRecogMLPLayersInfo* info, const MinCharRecogSession* session) {
  if (session == nullptr || info == nullptr || info->layers != nullptr) return -1;
  const Perceptron::Network* network = NetworkOf(session);
  if (network == nullptr) return -7;
  const int count = network->GetLayerCount();
  info->layers = count > 0 ? new MinRecogLayerInfo[static_cast<std::size_t>(count)] : nullptr;
  info->count = count;
  for (int i = 0; i < count; ++i) {
    MinRecogLayerInfo& record = info->layers[i];
    record.type = network->GetLayerType(i);
    record.input_size = network->GetInputSize(i, nullptr);
    record.output_size = network->GetOutputSize(i, nullptr);
    network->FillLayerInfo(record.info, i);
  }
  return 0;
}

int MinCharRecogFreeLayersInfo(MinRecogMLPLayersInfo* info) {
  if (info == nullptr) return -1;
  delete[] info->layers;
  info->layers = nullptr;
  info->count = 0;
  return 0;
}

namespace {

// Marks parallel every layer for which threads_of gives a thread count.
template <typename ThreadsOf>
int SetParallel(MinRecogMLPLayersInfo* info, const MinCharRecogSession* session, bool have_threads,
                ThreadsOf threads_of) {
  if (info == nullptr || session == nullptr || info->layers == nullptr) return -1;
  const Perceptron::Network* network = NetworkOf(session);
  if (network == nullptr) return -7;
  if (!have_threads || CheckLayerTable(info, *network) != 0) return -1;
  for (int i = 0; i < network->GetLayerCount(); ++i) {
    std::int32_t threads = 0;
    if (!threads_of(*network, i, threads)) continue;
    info->layers[i].info.parallel = true;
    info->layers[i].info.thread_count = threads;
  }
  return 0;
}

}  // namespace

int MinCharRecogSetParallelLayers(MinRecogMLPLayersInfo* info, const std::map<std::string, std::int32_t>* threads,
                                  const MinCharRecogSession* session) {
  return SetParallel(info, session, threads != nullptr,
                     [threads](const Perceptron::Network& network, int i, std::int32_t& count) {
                       const auto found = threads->find(network.GetLayerName(i));
                       if (found == threads->end()) return false;
                       count = found->second;
                       return true;
                     });
}

int MinCharRecogSetParallelConvThreads(MinRecogMLPLayersInfo* info, std::int32_t threads,
                                       const MinCharRecogSession* session) {
  return SetParallel(info, session, true, [threads](const Perceptron::Network& network, int i, std::int32_t& count) {
    count = threads;
    return network.GetLayerType(i) == MRLT_CONVOLUTION;
  });
}

int MinCharRecogFreeBuffer(MinRecogFloatArray* array) {
  if (array == nullptr) return -1;
  delete[] array->data;
  array->data = nullptr;
  array->count = 0;
  return 0;
}

float MinCharRecogGetMultScX(const MinCharRecogSession* session) {
  const Perceptron::Network* network = session != nullptr ? NetworkOf(session) : nullptr;
  return network != nullptr ? network->GetScaleMultiplierX() : -1.0f;
}

float MinCharRecogGetMultScY(const MinCharRecogSession* session) {
  const Perceptron::Network* network = session != nullptr ? NetworkOf(session) : nullptr;
  return network != nullptr ? network->GetScaleMultiplierY() : -1.0f;
}

float MinCharRecogGetMultPadY(const MinCharRecogSession* session) {
  const Perceptron::Network* network = session != nullptr ? NetworkOf(session) : nullptr;
  return network != nullptr ? network->GetPaddingMultiplierY() : -1.0f;
}
