// The flat interface: creation, labels and classes, the layer table, layer
// ranges, alternatives and the refusals of bad calls.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "nn/charrec/tests/recognizer_fixture.h"

namespace {

using namespace charrec_testing;

TEST(CharRecognizer, LabelsDecodeToUtf16UnitsAndClassesByFirstAppearance) {
  // "AA€𝄞": A, A, U+20AC, and U+1D11E as two surrogates.
  pb::Recognizer model = BaseModel("AA\xE2\x82\xAC\xF0\x9D\x84\x9E", 5, 1);
  AddNeuron(model, 5, 1, 1);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(MinCharRecogGetClassCount(r.session), 4);
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 0), 'A');
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 1), 'A');
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 2), 0x20AC);
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 3), 0xD834);
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 4), -1);
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, -1), -1);

  std::vector<float> values = {0.1f, 0.7f, 0.2f, 0.3f, 0.4f};
  const MinRecogFloatArray outputs{values.data(), 5};
  std::vector<MinOcrAlternative> alternatives(4);
  MinOcrCell cell{alternatives.data(), 4};
  ASSERT_EQ(MinCharRecogGetAlternatives(&cell, &outputs, r.session), 0);
  EXPECT_EQ(alternatives[0].code, 'A');
  EXPECT_EQ(alternatives[0].confidence, 0.7f);
  EXPECT_EQ(alternatives[1].code, 0x20AC);
  EXPECT_EQ(alternatives[1].confidence, 0.2f);
  EXPECT_EQ(alternatives[2].code, 0xD834);
  EXPECT_EQ(alternatives[3].code, 0xDD1E);
  EXPECT_EQ(alternatives[3].confidence, 0.4f);
}

TEST(CharRecognizer, AlternativesCarryTheLargestOutputOfTheirClass) {
  pb::Recognizer model = BaseModel("AAB", 3, 1);
  AddNeuron(model, 3, 1, 1);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(MinCharRecogGetClassCount(r.session), 2);
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 1), 'A');
  EXPECT_EQ(MinCharRecogGetClassLabel(r.session, 2), -1);
  std::vector<float> values = {0.25f, 0.5f, -2e10f};
  const MinRecogFloatArray outputs{values.data(), 3};
  std::vector<MinOcrAlternative> alternatives(2, MinOcrAlternative{7, 7.0f});
  MinOcrCell cell{alternatives.data(), 2};
  ASSERT_EQ(MinCharRecogGetAlternatives(&cell, &outputs, r.session), 0);
  EXPECT_EQ(alternatives[0].code, 'A');
  EXPECT_EQ(alternatives[0].confidence, 0.5f);
  EXPECT_EQ(alternatives[1].code, 'B');
  EXPECT_EQ(alternatives[1].confidence, -1.0e10f);  // no output reached it

  // A cell or an output array of the wrong count is refused and left as it was.
  MinOcrCell small{alternatives.data(), 1};
  EXPECT_EQ(MinCharRecogGetAlternatives(&small, &outputs, r.session), -1);
  const MinRecogFloatArray short_outputs{values.data(), 2};
  EXPECT_EQ(MinCharRecogGetAlternatives(&cell, &short_outputs, r.session), -1);
  MinOcrCell without{nullptr, 2};
  EXPECT_EQ(MinCharRecogGetAlternatives(&without, &outputs, r.session), -1);
  EXPECT_EQ(alternatives[1].confidence, -1.0e10f);
}

TEST(CharRecognizer, EmptyLabelsGiveNoClasses) {
  pb::Recognizer model = BaseModel("", 1, 1);
  AddNeuron(model, 1, 1, 1);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(MinCharRecogGetClassCount(r.session), 0);
  const MinRecogFloatArray outputs{reinterpret_cast<float*>(&r), 0};
  MinOcrCell cell{nullptr, 0};
  EXPECT_EQ(MinCharRecogGetAlternatives(&cell, &outputs, r.session), 0);
}

TEST(CharRecognizer, BadModelsAreRefused) {
  pb::Recognizer good = BaseModel("ab", 2, 1);
  AddNeuron(good, 2, 1, 1);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"labels with a lone continuation byte", [&] { pb::Recognizer m = good; m.set_class_labels("a\x80"); return m.SerializeAsString(); }()},
      {"labels with an overlong form", [&] { pb::Recognizer m = good; m.set_class_labels("\xC0\xAF"); return m.SerializeAsString(); }()},
      {"labels with a surrogate", [&] { pb::Recognizer m = good; m.set_class_labels("\xED\xA0\x80"); return m.SerializeAsString(); }()},
      {"labels above U+10FFFF", [&] { pb::Recognizer m = good; m.set_class_labels("\xF4\x90\x80\x80"); return m.SerializeAsString(); }()},
      {"labels cut in a character", [&] { pb::Recognizer m = good; m.set_class_labels("a\xE2\x82"); return m.SerializeAsString(); }()},
      {"no sigma x", [&] { pb::Recognizer m = good; m.mutable_feature_extractor()->clear_presmoothing_sigma_x(); return m.SerializeAsString(); }()},
      {"engine type 2", [&] { pb::Recognizer m = good; m.mutable_feature_extractor()->set_engine_type(pb::Recognizer_FeatureExtractor_FeatureEngineType_ENGINE_TYPE_2); return m.SerializeAsString(); }()},
      {"grid of width 0", [&] { pb::Recognizer m = good; m.mutable_feature_extractor()->set_grid_size_x(0); return m.SerializeAsString(); }()},
      {"grid of 2^23 cells", [&] { pb::Recognizer m = good; m.mutable_feature_extractor()->set_grid_size_x(1 << 12); m.mutable_feature_extractor()->set_grid_size_y(1 << 11); return m.SerializeAsString(); }()},
      {"garbage", std::string("\x0A\xFF\xFF\xFF", 4)},
      {"smallest model without sigmas", std::string("\x0A\x06\x08\x01\x10\x00\x18\x00\x1A\x00", 10)},
  };
  for (const auto& c : cases) {
    MinCharRecognizer* recognizer = reinterpret_cast<MinCharRecognizer*>(0x1);
    EXPECT_EQ(MinCharRecogCreateFromProtobuf(&recognizer, c.bytes.data(), static_cast<int>(c.bytes.size())), -1)
        << c.what;
    EXPECT_EQ(recognizer, reinterpret_cast<MinCharRecognizer*>(0x1)) << c.what;  // not written
  }
  // The network's own codes pass through.
  pb::Recognizer no_layers = BaseModel("ab", 2, 1);
  Recognizer empty(no_layers);
  EXPECT_EQ(empty.result, -4);
  const std::string bytes = good.SerializeAsString();
  MinCharRecognizer* recognizer = nullptr;
  EXPECT_EQ(MinCharRecogCreateFromProtobuf(nullptr, bytes.data(), 4), -1);
  EXPECT_EQ(MinCharRecogCreateFromProtobuf(&recognizer, nullptr, 4), -1);
  EXPECT_EQ(MinCharRecogCreateFromProtobuf(&recognizer, bytes.data(), -1), -1);
  EXPECT_EQ(MinCharRecogDelete(&recognizer), -1);
  EXPECT_EQ(MinCharRecogDelete(nullptr), -1);
}

TEST(CharRecognizer, EveryTruncationOfAModelIsRefused) {
  // A script model with its labels, a required field, moved to the end of
  // the bytes: no proper prefix is a model.
  const std::string original = ReadFile(QZ_SOURCE_DIR "/nn/testdata/perceptron/fc_chain.pb");
  pb::Recognizer model;
  ASSERT_TRUE(model.ParseFromString(original));
  const std::string labels = model.class_labels();
  model.clear_class_labels();
  std::string bytes = model.SerializePartialAsString();
  bytes += '\x1A';
  bytes += static_cast<char>(labels.size());
  bytes += labels;
  Recognizer whole(bytes);
  ASSERT_EQ(whole.result, 0);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    MinCharRecognizer* recognizer = nullptr;
    ASSERT_EQ(MinCharRecogCreateFromProtobuf(&recognizer, bytes.data(), static_cast<int>(n)), -1) << n;
    ASSERT_EQ(recognizer, nullptr);
  }
}

TEST(CharRecognizer, TheLayerTableReportsConvertersAroundAQuantisedNeuron) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1)->set_input_data_type(pb::Recognizer_NeuralNetworkLayer_DataType_LINQUANT8);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  ASSERT_EQ(table.get()->count, 3);
  EXPECT_EQ(table.get()->layers[0].type, 8);
  EXPECT_EQ(table.get()->layers[1].type, 2);
  EXPECT_EQ(table.get()->layers[2].type, 8);
  EXPECT_EQ(table.get()->layers[1].input_size, 2);
  EXPECT_EQ(table.get()->layers[1].output_size, 2);
  EXPECT_EQ(table.get()->layers[1].info.activation, 2);
  EXPECT_EQ(table.get()->layers[1].info.first_input, 0);
  // A table is filled only when it comes in empty.
  EXPECT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), -1);
  EXPECT_EQ(MinCharRecogFreeLayersInfo(table.get()), 0);
  EXPECT_EQ(table.get()->layers, nullptr);
  EXPECT_EQ(MinCharRecogFreeLayersInfo(table.get()), 0);
  EXPECT_EQ(MinCharRecogFreeLayersInfo(nullptr), -1);
}

TEST(CharRecognizer, ParallelSettingsMarkTheNamedLayers) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1);
  AddNeuron(model, 2, 1, 1);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  const std::map<std::string, std::int32_t> threads = {{"n2", 4}, {"absent", 8}};
  ASSERT_EQ(MinCharRecogSetParallelLayers(table.get(), &threads, r.session), 0);
  EXPECT_FALSE(table.get()->layers[0].info.parallel);
  EXPECT_TRUE(table.get()->layers[1].info.parallel);
  EXPECT_EQ(table.get()->layers[1].info.thread_count, 4);
  EXPECT_EQ(MinCharRecogSetParallelLayers(table.get(), nullptr, r.session), -1);
  EXPECT_EQ(MinCharRecogSetParallelConvThreads(table.get(), 3, r.session), 0);  // no convolutions here
  EXPECT_EQ(table.get()->layers[0].info.thread_count, 1);
  MinRecogMLPLayersInfo short_table{table.get()->layers, 1};
  EXPECT_EQ(MinCharRecogSetParallelLayers(&short_table, &threads, r.session), -1);
  MinRecogMLPLayersInfo no_table;
  EXPECT_EQ(MinCharRecogSetParallelConvThreads(&no_table, 3, r.session), -1);
}

TEST(CharRecognizer, ApplyLayersRefusesBadCallsAndAllocatesNothing) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1, pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_TANH);
  AddNeuron(model, 2, 1, 1, pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_SOFTMAX);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  std::vector<float> values = {0.5f, -0.5f};
  const MinRecogFloatArray inputs{values.data(), 2};
  FloatArray outputs;
  ASSERT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, 1, r.session, nullptr, -1.0f), 0);
  ASSERT_EQ(outputs.array.count, 2);
  EXPECT_NEAR(outputs.array.data[0] + outputs.array.data[1], 1.0f, 1e-6f);
  float* kept = outputs.array.data;
  // An output that already holds data.
  EXPECT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, 1, r.session, nullptr, -1.0f), -1);
  EXPECT_EQ(outputs.array.data, kept);
  MinCharRecogFreeBuffer(outputs.get());
  EXPECT_EQ(outputs.array.count, 0);

  const MinRecogFloatArray one{values.data(), 1};
  const MinRecogFloatArray none{nullptr, 2};
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  MinRecogMLPLayersInfo short_table{table.get()->layers, 1};
  const struct {
    const char* what;
    const MinRecogFloatArray* inputs;
    int from, to;
    MinRecogMLPLayersInfo* table;
  } cases[] = {{"inputs of another size", &one, 0, 1, nullptr},
               {"inputs shorter than the table's first layer", &one, 0, 1, table.get()},
               {"no input data", &none, 0, 1, nullptr},
               {"from after to", &inputs, 1, 0, nullptr},
               {"to past the last layer", &inputs, 0, 2, nullptr},
               {"a negative from", &inputs, -1, 1, nullptr},
               {"a table of another length", &inputs, 0, 1, &short_table}};
  for (const auto& c : cases) {
    EXPECT_EQ(MinCharRecogApplyLayers(outputs.get(), c.inputs, c.from, c.to, r.session, c.table, -1.0f), -1)
        << c.what;
    EXPECT_EQ(outputs.array.data, nullptr) << c.what;
  }
  EXPECT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, 1, nullptr, nullptr, -1.0f), -1);
  EXPECT_EQ(MinCharRecogApplyLayers(nullptr, &inputs, 0, 1, r.session, nullptr, -1.0f), -1);
}

TEST(CharRecognizer, ALayerThatClaimsMoreThanItsInputHoldsAllocatesNothing) {
  // The second layer states 10^9 channels and no size: it would read far
  // more than the first layer writes.
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1);
  auto* greedy = model.add_layers();
  greedy->set_name("greedy");
  greedy->set_type(pb::Recognizer_NeuralNetworkLayer_LayerType_NEURON);
  greedy->set_neuron_function(pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_TANH);
  greedy->set_channels(1000000000);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  std::vector<float> values = {1.0f, 2.0f};
  const MinRecogFloatArray inputs{values.data(), 2};
  FloatArray outputs;
  EXPECT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, 1, r.session, nullptr, -1.0f), -1);
  EXPECT_EQ(outputs.array.data, nullptr);
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  EXPECT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, 1, r.session, table.get(), -1.0f), -1);
  EXPECT_EQ(outputs.array.data, nullptr);
}

TEST(CharRecognizer, ApplyLayersFollowsANewInputSizeInTheTable) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1, pb::Recognizer_NeuralNetworkLayer_NeuronFunctionCode_ABS);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  table.get()->layers[0].info.input_width = 5;
  std::vector<float> values = {-1, 2, -3, 4, -5, 99};  // one more than the layer reads
  const MinRecogFloatArray inputs{values.data(), 6};
  FloatArray outputs;
  ASSERT_EQ(MinCharRecogApplyLayers(outputs.get(), &inputs, 0, 0, r.session, table.get(), -1.0f), 0);
  EXPECT_EQ(std::vector<float>(outputs.array.data, outputs.array.data + outputs.array.count),
            (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(table.get()->layers[0].output_size, 5);
}

TEST(CharRecognizer, AStrangeRangeThrows) {
  pb::Recognizer model = BaseModel("ab", 10, 1);
  auto* first = AddNeuron(model, 10, 1, 1);
  first->set_span_begin(10);
  first->set_span_end(20);
  auto* second = AddNeuron(model, 10, 1, 1);
  second->set_span_begin(5);
  second->set_span_end(15);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  MinRecogMLPLayersInfoGuard table;
  ASSERT_EQ(MinCharRecogGetLayersInfo(table.get(), r.session), 0);
  std::vector<float> values(30, 1.0f);
  const MinRecogFloatArray inputs{values.data(), 30};
  FloatArray outputs;
  try {
    MinCharRecogApplyLayers(outputs.get(), &inputs, 1, 1, r.session, table.get(), -1.0f);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Strange architecture of ANN");
  }
}

TEST(CharRecognizer, MultipliersDefaultToOne) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1);
  model.set_mult_sc_y(0.0f);
  model.set_mult_pad_y(1.25f);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(MinCharRecogGetMultScX(r.session), 1.0f);
  EXPECT_EQ(MinCharRecogGetMultScY(r.session), 0.0f);
  EXPECT_EQ(MinCharRecogGetMultPadY(r.session), 1.25f);
  EXPECT_EQ(MinCharRecogGetMultScX(nullptr), -1.0f);
  EXPECT_EQ(MinCharRecogGetClassCount(nullptr), -1);
}

TEST(CharRecognizer, SessionsComeAndGo) {
  pb::Recognizer model = BaseModel("ab", 2, 1);
  AddNeuron(model, 2, 1, 1);
  Recognizer r(model);
  ASSERT_EQ(r.result, 0);
  MinCharRecogSession* session = nullptr;
  ASSERT_EQ(MinCharRecogCreateSession(r.recognizer, &session), 0);
  EXPECT_EQ(MinCharRecogDeleteSession(&session), 0);
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(MinCharRecogDeleteSession(&session), -1);
  EXPECT_EQ(MinCharRecogCreateSession(nullptr, &session), -1);
  EXPECT_EQ(MinCharRecogCreateSession(r.recognizer, nullptr), -1);
  EXPECT_EQ(MinCharRecogFreeBuffer(nullptr), -1);
  MinRecogFloatArray empty;
  EXPECT_EQ(MinCharRecogFreeBuffer(&empty), 0);
}

}  // namespace
