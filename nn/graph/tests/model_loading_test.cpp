// Loading networks from folders, ZIP archives and packed containers: the
// description's keys, the layers in order, the graph's links and loops, the
// lookups, and the errors of bad models.

#include <gtest/gtest.h>

#include <thread>

#include "nn/graph/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorOf;
using testing::Fixture;
using testing::LoadModel;
using testing::LoadText;

std::vector<std::string> Names(const VazidaDivudad2& network) {
  std::vector<std::string> names;
  for (const auto& layer : network.getLayers()) names.push_back(layer->getName());
  return names;
}

std::vector<float> ApplyChain(const VazidaDivudad2& network) {
  const auto configured = testing::Configure(network, {"input"}, {"scale"});
  auto outputs = testing::Apply(configured, testing::FloatTensor(TensorShape(2, 3, 5, 1),
                                                                 testing::ReadArray<float>(Fixture("models/convert_input.f32"))));
  EXPECT_EQ(outputs.at("scale").size(), 1u);
  return testing::Values(outputs.at("scale").at(0));
}

TEST(ModelLoading, FolderZipAndPackedContainerGiveTheSameOutputs) {
  const std::vector<float> expected = testing::ReadArray<float>(Fixture("models/chain.expected.f32"));
  for (const char* path : {"models/chain/nn_info.json", "models/chain.zip", "models/chain.bin"}) {
    SCOPED_TRACE(path);
    const auto network = LoadModel(Fixture(path));
    EXPECT_EQ(Names(*network), (std::vector<std::string>{"to_u8", "back", "scale"}));
    EXPECT_EQ(ApplyChain(*network), expected);
  }
}

TEST(ModelLoading, PathForms) {
  // The extension is compared exactly: ".ZIP" names a description, which is
  // then no JSON.
  EXPECT_EQ(ErrorOf([] { LoadModel(Fixture("models/chain.ZIP")); }).substr(0, 2), ": ");
  const qz::arch::FilePath rooted(std::make_shared<const testing::MemoryFileLoader>(
                                      std::map<std::string, std::string>{{":/m.json", "{}"}}),
                                  ":/m.json", {}, false, true);
  EXPECT_EQ(ErrorOf([&] { qz::arch::CreateComponent<VazidaDivudad2>(rooted); }),
            "Assertion failed in CreateComponent<VazidaDivudad2>\n");
  EXPECT_EQ(ErrorOf([] { LoadModel(Fixture("models/absent.zip")); }), "Failed to load " + Fixture("models/absent.zip"));
}

TEST(ModelLoading, DescriptionKeys) {
  const auto u8 = LoadModel(Fixture("models/convert_u8/nn_info.json"));
  EXPECT_EQ(u8->getAlphabets(), (std::vector<VazidaDivudad2::Alphabet>{{65, 66}, {67}}));
  EXPECT_EQ(u8->getMultScX(), 0.5f);
  EXPECT_EQ(u8->getMultPadY(), 2.0f);
  EXPECT_EQ(u8->getMultScY(), 1.0f);
  EXPECT_EQ(u8->getNnName(), "convert_u8");
  EXPECT_EQ(u8->getShapeMap().at("input"), (std::array<std::int64_t, 3>{2, 3, 5}));
  // A flat alphabet is one alphabet; codes keep their low 16 bits.
  const auto s5 = LoadModel(Fixture("models/convert_s5/nn_info.json"));
  EXPECT_EQ(s5->getAlphabets(), (std::vector<VazidaDivudad2::Alphabet>{{65, 66, 65}}));
  EXPECT_EQ(s5->getMultScX(), 1.0f);
  EXPECT_EQ(s5->getNnName(), "");
  const auto empty = LoadModel(Fixture("models/empty/nn_info.json"));
  EXPECT_EQ(empty->getLayersCount(), 0u);
  EXPECT_TRUE(empty->getAlphabets().empty());
}

TEST(ModelLoading, ObjectFormLayersTakeTheNodesOrder) {
  const auto network = LoadModel(Fixture("models/object_layers/nn_info.json"));
  EXPECT_EQ(Names(*network), (std::vector<std::string>{"b", "conv2", "conv10"}));
  EXPECT_EQ(network->getLayerByName("conv10")->getInputIndices(), std::vector<std::size_t>{1});
}

TEST(ModelLoading, GraphLinksAndLookups) {
  const auto network = LoadModel(Fixture("models/two_consumers/nn_info.json"));
  const AbstractLayer* a = network->getLayerByName("a");
  EXPECT_TRUE(a->getInputIndices().empty());  // "input" is no layer
  ASSERT_EQ(a->getConsumers().size(), 2u);
  EXPECT_EQ(a->getConsumers()[1]->getName(), "c");
  EXPECT_EQ(network->getLayerByName("d")->getInputIndices(), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(network->getLayerByName("d")->getInputLayers()[0]->getName(), "b");
  EXPECT_EQ(network->getInputConsumerName("input"), "a");
  EXPECT_EQ(network->getInputConsumerName("b"), "d");
  EXPECT_EQ(network->getInputConsumerName("d"), "");
  EXPECT_EQ(network->findLayerByName("zz"), nullptr);
  EXPECT_EQ(ErrorOf([&] { network->getLayerByName("zz"); }), "Assertion failed in getLayerByName\n");
  // Two layers of one name: both lookups give the first.
  const auto duplicates = LoadModel(Fixture("models/duplicate_names/nn_info.json"));
  EXPECT_EQ(duplicates->getLayerByName("x")->getType(), "test_identity");
  EXPECT_EQ(duplicates->findLayerByName("x")->getIndex(), 0u);
}

TEST(ModelLoading, LoopMembership) {
  const auto network = LoadModel(Fixture("models/loop_repeats/nn_info.json"));
  EXPECT_TRUE(network->getLayerByName("start")->getLoopIds().empty());
  EXPECT_EQ(network->getLayerByName("count")->getLoopIds(), std::vector<std::int32_t>{0});
  EXPECT_EQ(network->getLayerByName("jump")->getLoopIds(), std::vector<std::int32_t>{0});
  EXPECT_TRUE(network->getLayerByName("jump")->isLoopGoto());
  EXPECT_EQ(ErrorOf([] { LoadModel(Fixture("models/goto_missing_target/nn_info.json")); }),
            "Goto layer \"jump\" jumps to \"nowhere\", which is no layer of the network");
}

TEST(ModelLoading, BadDescriptions) {
  EXPECT_EQ(ErrorOf([] { LoadModel(Fixture("models/bad_json/nn_info.json")); }).substr(0, 2), ": ");
  EXPECT_EQ(ErrorOf([] { LoadModel(Fixture("models/bad_type/nn_info.json")); }),
            "Assertion failed in initLayerPrivate_Unknown layer type - Conv\n");
  struct Case {
    const char* description;
    const char* error;
  };
  const Case cases[] = {
      {R"({"layers": []})", "non-object"},
      {R"({"shape_map": {"input": [1, 2]}, "layers": []})", "incorrect index: 2"},
      {R"({"shape_map": {"input": [1, -2, 3]}, "layers": []})", "shape extent out of range"},
      {R"({"shape_map": {}})", "Node::Length()"},
      {R"({"shape_map": {}, "alphabet": [], "layers": []})", "incorrect index: 0"},
      {R"({"shape_map": {}, "alphabet": ["a"], "layers": []})", "trash in array"},
      {R"({"shape_map": {}, "layers": [{"type": "test_identity"}]})", "[name]: node not a string"},
      {R"({"shape_map": {}, "layers": [{"name": "../up", "type": "test_identity"}]})",
       "Layer name \"../up\" cannot name a weights file"},
  };
  for (const Case& c : cases)
    EXPECT_NE(ErrorOf([&] { LoadText(c.description); }).find(c.error), std::string::npos) << c.description;
  // Weights come from "weights/<name>.pb" beside the description.
  const std::string weights = testing::ReadBytes(Fixture("models/chain/weights/scale.pb"));
  const std::string scale = R"({"shape_map": {}, "layers": [{"name": "s", "type": "test_scale", "inputs": "i"}]})";
  EXPECT_EQ(LoadText(scale, {{"m/weights/s.pb", weights}})->getLayersCount(), 1u);
  EXPECT_EQ(ErrorOf([&] { LoadText(scale); }), "Failed to load m/weights/s.pb");
}

TEST(ModelLoading, ConcurrentRequestsShareOneNetwork) {
  testing::RegisterTestLayers();
  const auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath path = testing::LocalPath(Fixture("models/chain.zip"), storage);
  std::vector<std::shared_ptr<VazidaDivudad2>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = path.GetComponent<VazidaDivudad2>(); });
  for (std::thread& t : threads) t.join();
  for (const auto& network : got) EXPECT_EQ(network, got[0]);
  EXPECT_NE(got[0], nullptr);
  EXPECT_EQ(storage->Size(), 1u);
}

}  // namespace
}  // namespace nnalgebra
