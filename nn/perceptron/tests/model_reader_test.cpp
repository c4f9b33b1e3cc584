// Reading model bytes: the generated lite parser under the reader's limits.

#include <gtest/gtest.h>

#include <string>

#include "nn/perceptron/model_reader.h"

namespace {

using Layer = pb::Recognizer_NeuralNetworkLayer;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

pb::Recognizer SmallModel() {
  pb::Recognizer model;
  auto* extractor = model.mutable_feature_extractor();
  extractor->set_engine_type(pb::Recognizer_FeatureExtractor_FeatureEngineType_GREY_GRID);
  extractor->set_grid_size_x(2);
  extractor->set_grid_size_y(1);
  extractor->set_presmoothing_sigma_x(0.0f);
  extractor->set_presmoothing_sigma_y(0.0f);
  model.set_class_labels("ab");
  Layer* layer = model.add_layers();
  layer->set_name("fc");
  layer->set_type(pb::Recognizer_NeuralNetworkLayer_LayerType_FULLY_CONNECTED);
  layer->mutable_weights_size_xy()->set_x(2);
  layer->mutable_weights_size_xy()->set_y(2);
  for (float w : {1.0f, 2.0f, 3.0f, 4.0f}) layer->add_weights(w);
  layer->add_biases(0.5f);
  layer->add_biases(-0.5f);
  return model;
}

bool Parse(const std::string& bytes, pb::Recognizer& model) {
  return Perceptron::ParseRecognizerModel(bytes.data(), static_cast<std::int64_t>(bytes.size()), model);
}

TEST(ModelReader, SmallestModelParses) {
  // Feature extractor of engine type 1 and grid 0 x 0, empty labels.
  pb::Recognizer model;
  ASSERT_TRUE(Parse(Bytes({0x0A, 0x06, 0x08, 0x01, 0x10, 0x00, 0x18, 0x00, 0x1A, 0x00}), model));
  EXPECT_EQ(model.feature_extractor().engine_type(), 1);
  EXPECT_FALSE(model.feature_extractor().has_presmoothing_sigma_x());
  EXPECT_TRUE(model.has_class_labels());
  EXPECT_EQ(model.layers_size(), 0);
}

TEST(ModelReader, MissingRequiredFieldsFail) {
  pb::Recognizer model;
  // No class labels.
  EXPECT_FALSE(Parse(Bytes({0x0A, 0x06, 0x08, 0x01, 0x10, 0x00, 0x18, 0x00}), model));
  // No feature extractor.
  EXPECT_FALSE(Parse(Bytes({0x1A, 0x00}), model));
  // An engine type out of range (12) is dropped, so the required field is missing.
  EXPECT_FALSE(Parse(Bytes({0x0A, 0x06, 0x08, 0x0C, 0x10, 0x00, 0x18, 0x00, 0x1A, 0x00}), model));
  // A shifter without its mode.
  EXPECT_FALSE(Parse(Bytes({0x0A, 0x06, 0x08, 0x01, 0x10, 0x00, 0x18, 0x00, 0x1A, 0x00, 0x2A, 0x00}), model));
  // A size pair without its y.
  pb::Recognizer with_layer = SmallModel();
  with_layer.mutable_layers(0)->mutable_input_size()->set_x(3);
  std::string bytes = with_layer.SerializePartialAsString();
  EXPECT_FALSE(Parse(bytes, model));
  with_layer.mutable_layers(0)->mutable_input_size()->set_y(1);
  EXPECT_TRUE(Parse(with_layer.SerializeAsString(), model));
}

TEST(ModelReader, OptionalEnumerationsOutOfRangeReadAsAbsent) {
  const std::string base = Bytes({0x0A, 0x08, 0x08, 0x01, 0x10, 0x00, 0x18, 0x00, 0x48, 0x03, 0x1A, 0x00});
  pb::Recognizer model;
  // grid_mode 3 is dropped, feature_layout 2 too.
  ASSERT_TRUE(Parse(base + Bytes({0x10, 0x02}), model));
  EXPECT_FALSE(model.feature_extractor().has_grid_mode());
  EXPECT_FALSE(model.has_feature_layout());
  // In-range values that name nothing are kept: data type 5, layer type 12.
  pb::Recognizer small = SmallModel();
  small.mutable_layers(0)->set_input_data_type(pb::Recognizer_NeuralNetworkLayer_DataType_DATA_TYPE_5);
  small.mutable_layers(0)->set_type(pb::Recognizer_NeuralNetworkLayer_LayerType_LAYER_TYPE_12);
  ASSERT_TRUE(Parse(small.SerializeAsString(), model));
  EXPECT_EQ(model.layers(0).input_data_type(), 5);
  EXPECT_EQ(model.layers(0).type(), 12);
}

TEST(ModelReader, UnknownFieldsAreSkippedAndRepeatedFieldsReadInBothForms) {
  pb::Recognizer model;
  std::string bytes = SmallModel().SerializeAsString();
  // Field 10 of the model (a varint) is not in the schema.
  ASSERT_TRUE(Parse(bytes + Bytes({0x50, 0x07}), model));
  // One more layer whose biases come one per tag (wire type 5) and whose
  // integer weights are an unpacked zigzag varint (-3 -> 5).
  std::string layer = Bytes({0x0A, 0x01, 'x', 0x10, 0x00, 0x75, 0x00, 0x00, 0x80, 0x3F, 0x75, 0x00, 0x00, 0x00,
                             0x40, 0x88, 0x01, 0x05});
  std::string field = Bytes({0x22, static_cast<int>(layer.size())}) + layer;
  ASSERT_TRUE(Parse(bytes + field, model));
  ASSERT_EQ(model.layers_size(), 2);
  ASSERT_EQ(model.layers(1).biases_size(), 2);
  EXPECT_EQ(model.layers(1).biases(0), 1.0f);
  EXPECT_EQ(model.layers(1).biases(1), 2.0f);
  ASSERT_EQ(model.layers(1).weights_int_size(), 1);
  EXPECT_EQ(model.layers(1).weights_int(0), -3);
}

TEST(ModelReader, RepeatedFeatureExtractorsMerge) {
  pb::Recognizer model;
  const std::string first = Bytes({0x0A, 0x06, 0x08, 0x01, 0x10, 0x02, 0x18, 0x03});
  const std::string second = Bytes({0x0A, 0x02, 0x10, 0x05});
  ASSERT_TRUE(Parse(first + second + Bytes({0x1A, 0x00}), model));
  EXPECT_EQ(model.feature_extractor().grid_size_x(), 5);
  EXPECT_EQ(model.feature_extractor().grid_size_y(), 3);
}

TEST(ModelReader, EveryTruncationFails) {
  // The labels, a required field, come last: no proper prefix is a model.
  pb::Recognizer source = SmallModel();
  source.clear_class_labels();
  std::string bytes = source.SerializePartialAsString() + Bytes({0x1A, 0x02, 'a', 'b'});
  pb::Recognizer model;
  ASSERT_TRUE(Parse(bytes, model));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::string prefix = bytes.substr(0, n);
    EXPECT_FALSE(Parse(prefix, model)) << n;
  }
}

TEST(ModelReader, NestingBeyondTheLimitFails) {
  // Unknown groups nested inside a layer: a few levels are skipped, more than
  // the recursion limit allows fail the parse.
  auto model_with_groups = [](int depth) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += Bytes({0xFB, 0x03});  // field 63, start group
    for (int i = 0; i < depth; ++i) nested += Bytes({0xFC, 0x03});  // field 63, end group
    const std::string layer = Bytes({0x0A, 0x01, 'x', 0x10, 0x00}) + nested;
    return Bytes({0x0A, 0x06, 0x08, 0x01, 0x10, 0x00, 0x18, 0x00, 0x1A, 0x00, 0x22,
                  static_cast<int>(layer.size())}) +
           layer;
  };
  pb::Recognizer model;
  EXPECT_TRUE(Parse(model_with_groups(2), model));
  EXPECT_FALSE(Parse(model_with_groups(Perceptron::kModelRecursionLimit + 1), model));
}

TEST(ModelReader, BadArgumentsFail) {
  pb::Recognizer model;
  EXPECT_FALSE(Perceptron::ParseRecognizerModel(nullptr, 0, model));
  const char byte = 0;
  EXPECT_FALSE(Perceptron::ParseRecognizerModel(&byte, -1, model));
}

}  // namespace
