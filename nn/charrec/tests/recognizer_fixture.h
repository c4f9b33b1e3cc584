#pragma once
// Recognizers and sessions for the tests, released on every path.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "nn/charrec/char_recognizer.h"
#include "nn/perceptron/recognizer.pb.h"

namespace charrec_testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A model with a grey-grid extractor of the given grid and sigmas 0.
inline pb::Recognizer BaseModel(const std::string& labels, int grid_x = 2, int grid_y = 1,
                                pb::Recognizer_FeatureExtractor_FeatureEngineType engine =
                                    pb::Recognizer_FeatureExtractor_FeatureEngineType_GREY_GRID) {
  pb::Recognizer model;
  auto* extractor = model.mutable_feature_extractor();
  extractor->set_engine_type(engine);
  extractor->set_grid_size_x(grid_x);
  extractor->set_grid_size_y(grid_y);
  extractor->set_presmoothing_sigma_x(0.0f);
  extractor->set_presmoothing_sigma_y(0.0f);
  model.set_class_labels(labels);
  return model;
}

// Appends a float neuron layer over width x height x channels values.
inline pb::Recognizer_NeuralNetworkLayer* AddNeuron(pb::Recognizer& model, int width, int height, int channels,
                                                    pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode code =
                                                        pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_LINEAR) {
  auto* layer = model.add_layers();
  layer->set_name("n" + std::to_string(model.layers_size()));
  layer->set_type(pb::Recognizer_NeuralNetworkLayer_LayerType_NEURON);
  layer->set_neuron_function(code);
  layer->set_channels(channels);
  layer->mutable_input_size()->set_x(width);
  layer->mutable_input_size()->set_y(height);
  return layer;
}

class Recognizer {
 public:
  Recognizer() = default;
  explicit Recognizer(const std::string& bytes) { result = Create(bytes); }
  explicit Recognizer(const pb::Recognizer& model) { result = Create(model.SerializeAsString()); }
  ~Recognizer() {
    MinCharRecogDeleteSession(&session);
    MinCharRecogDelete(&recognizer);
  }
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  int result = -100;
  MinCharRecognizer* recognizer = nullptr;
  MinCharRecogSession* session = nullptr;

 private:
  int Create(const std::string& bytes) {
    const int created = MinCharRecogCreateFromProtobuf(&recognizer, bytes.data(), static_cast<int>(bytes.size()));
    if (created == 0) {
      EXPECT_EQ(MinCharRecogCreateSession(recognizer, &session), 0);
    }
    return created;
  }
};

// An array the interface allocated, freed when the scope ends.
struct FloatArray {
  FloatArray() = default;
  ~FloatArray() { MinCharRecogFreeBuffer(&array); }
  FloatArray(const FloatArray&) = delete;
  FloatArray& operator=(const FloatArray&) = delete;
  MinRecogFloatArray* get() { return &array; }
  MinRecogFloatArray array;
};

}  // namespace charrec_testing
