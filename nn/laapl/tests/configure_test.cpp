// Configuration of the applier: the backend a model path selects, what the
// graph backend derives from a network (input size, outputs, the input-size
// grid, scales, shifts and paddings, alphabets) and its refusals.

#include <gtest/gtest.h>

#include "common/json_document.h"
#include "nn/graph/testing/memory_loader.h"
#include "nn/laapl/tests/applier_support.h"
#include "nn/laapl/tests/test_peer.h"

namespace qz::laapl {
namespace {

using testing::Bundle;
using testing::ErrorOf;
using testing::Fixture;
using testing::Node;

TEST(ApplierConfiguration, GraphGeometryOfAStridedChain) {
  // sbn, relu, max pool 2/2, tanh, avg pool 2/2, logistic, upsample x2,
  // softmax over a 3 x 24 x 32 input.
  Bundle bundle;
  LayerApplier applier;
  EXPECT_FALSE(applier.IsConfigured());
  EXPECT_FALSE(applier.IsNNT());
  EXPECT_EQ(applier.GetOutputScaleX(), 1.0f);
  EXPECT_EQ(applier.ConfigureFromFile(bundle.Path(Fixture("chain_two.json"))), 0);
  EXPECT_TRUE(applier.IsConfigured());
  EXPECT_TRUE(applier.IsNNT());
  EXPECT_EQ(applier.GetInputImgWidth(), 32);
  EXPECT_EQ(applier.GetInputImgHeight(), 24);
  EXPECT_EQ(applier.GetInputImgChannels(), 3);
  EXPECT_EQ(applier.GetOutputLayersV(), (std::vector<std::string>{"sm", "p2"}));
  EXPECT_EQ(applier.GetOutputImgSize().width, 16);
  EXPECT_EQ(applier.GetOutputImgSize().height, 12);
  EXPECT_EQ(applier.GetOutputImgChannels(), 3);
  // Grid: the pools' strides multiply to 4; their 2 x 2 windows give K = 2
  // and 4, and the output "sm" carries the sums of "p2" (its input too), so
  // the offset is (2 + 4) - (2 + 4) = 0: the input sizes two pools halve
  // without a remainder, the model's own 32 x 24 among them.
  EXPECT_TRUE(applier.GetStandartizeImg());
  EXPECT_EQ(applier.GetStrideX(), 4.0f);
  EXPECT_EQ(applier.GetStrideY(), 4.0f);
  EXPECT_EQ(applier.GetStrideOffsetX(), 0);
  EXPECT_EQ(applier.GetStrideOffsetY(), 0);
  // "sm": the upsample doubles, each pool halves and shifts by 0.5 of its
  // scale: 0.5 and 0.5 * 1 + 0.5 * 0.5 = 0.75; "p2": 0.25 and 0.5 * 0.5 +
  // 0.5 * 0.25 = 0.375.
  ASSERT_EQ(applier.GetOutputScales().size(), 2u);
  EXPECT_EQ(applier.GetOutputScales()[0].x, 0.5f);
  EXPECT_EQ(applier.GetOutputShifts()[0].y, 0.75f);
  EXPECT_EQ(applier.GetOutputScales()[1].y, 0.25f);
  EXPECT_EQ(applier.GetOutputShifts()[1].x, 0.375f);
  EXPECT_EQ(applier.GetInputPadding(0).x, 0);
  EXPECT_EQ(applier.GetInputPadding(1).y, 0);
  EXPECT_THROW(applier.GetInputPadding(2), std::out_of_range);
  EXPECT_EQ(applier.GetOutputScaleX(), 0.5f);
  EXPECT_EQ(applier.GetMultScX(), 1.0f);
  EXPECT_EQ(applier.GetAlphabetCount(), 1u);
  EXPECT_EQ(applier.GetAlphabet(0), (std::vector<std::uint16_t>{48, 49, 50}));
  EXPECT_THROW(applier.GetAlphabet(1), std::out_of_range);
  // A thread count of 1 still switches parallel convolutions on.
  EXPECT_TRUE(LayerApplierTestPeer::Parallel(applier));
  EXPECT_EQ(LayerApplierTestPeer::Threads(applier), 1);
}

TEST(ApplierConfiguration, GraphGeometryOfTwoStridedConvolutions) {
  // Two 3 x 3 convolutions with stride 2 and padding 1 to the output "c2":
  // K = 1 and 2, S = 2 and 4, so the grid's stride is 4 and its offset
  // (1 + 2) - 2 = 1; each convolution halves the scale and its window,
  // centred by the padding, does not shift it.
  Bundle bundle;
  LayerApplier applier;
  applier.ConfigureFromFile(bundle.Path(Fixture("convnet.json")));
  EXPECT_EQ(applier.GetStrideX(), 4.0f);
  EXPECT_EQ(applier.GetStrideOffsetX(), 1);
  EXPECT_EQ(applier.GetStrideOffsetY(), 1);
  EXPECT_EQ(applier.GetOutputScales()[0].x, 0.25f);
  EXPECT_EQ(applier.GetOutputShifts()[0].x, 0.0f);
  EXPECT_EQ(applier.GetInputPadding(0).x, 0);
  // "sm" after an upsampling by 2.
  EXPECT_EQ(applier.GetOutputScales()[1].y, 0.5f);
  EXPECT_EQ(applier.GetOutputImgSize().width, 8);
  EXPECT_EQ(applier.GetOutputImgChannels(), 6);
}

TEST(ApplierConfiguration, GridOfPoolsAfterAPaddedConvolution) {
  // A padded 3 x 3 convolution (K = 1) then two 2 x 2 pools (K = 2 and 4,
  // S = 2 and 4): stride 4, offset (1 + 2 + 4) - (1 + 2) = 4, so the model's
  // 20 x 24 input is on the grid. With convolution - relu - pool twice:
  // (1 + 2 + 2 + 4) - (1 + 2 + 2) = 4.
  Bundle bundle;
  for (const char* config : {"pool_twice.json", "conv_pool_twice.json"}) {
    LayerApplier applier;
    applier.ConfigureFromFile(bundle.Path(Fixture(config)));
    EXPECT_TRUE(applier.GetStandartizeImg()) << config;
    EXPECT_EQ(applier.GetStrideX(), 4.0f) << config;
    EXPECT_EQ(applier.GetStrideY(), 4.0f) << config;
    EXPECT_EQ(applier.GetStrideOffsetX(), 4) << config;
    EXPECT_EQ(applier.GetStrideOffsetY(), 4) << config;
  }
}

TEST(ApplierConfiguration, NetworksWithoutAGrid) {
  Bundle bundle;
  // A join of two branches, a path without striding layers, and
  // "standartize_img" false: inputs are taken at their own size.
  for (const char* config : {"branches.json", "identity.json", "chain_flat.json"}) {
    LayerApplier applier;
    applier.ConfigureFromFile(bundle.Path(Fixture(config)));
    EXPECT_FALSE(applier.GetStandartizeImg()) << config;
    EXPECT_EQ(applier.GetStrideX(), 0.0f) << config;
    EXPECT_EQ(applier.GetStrideOffsetY(), 0) << config;
  }
}

TEST(ApplierConfiguration, FindBestAlphabet) {
  const std::string model = R"({"shape_map": {"input": [1, 1, 2]},
      "alphabet": [[65, 66, 67, 68], [65, 66, 67], [66, 65]],
      "layers": [{"name": "out", "type": "neuron", "inputs": "input", "neuron": {"type": "identity"}}]})";
  auto storage = std::make_shared<qz::arch::ComponentStorage>();
  const qz::arch::FilePath dir(std::make_shared<const nnalgebra::testing::MemoryFileLoader>(
                                   std::map<std::string, std::string>{{"m/nn_info.json", model}}),
                               "m", storage, false, true);
  LayerApplier applier;
  const Node node(R"({"nn_path": "nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["out"]}})");
  applier.Configure(node.root, dir);
  EXPECT_EQ(applier.GetAlphabetCount(), 3u);
  EXPECT_EQ(applier.FindBestAlphabet({67, 65, 66}), 1);  // lacks nothing, smaller than 0
  EXPECT_EQ(applier.FindBestAlphabet({65, 65, 66}), 2);  // lacks one code, the smallest of those
  EXPECT_EQ(applier.FindBestAlphabet({65, 67}, {1, 2}), 1);
  EXPECT_EQ(applier.FindBestAlphabet({65, 68}, {1, 2}), 2);  // both lack 68
  EXPECT_EQ(applier.FindBestAlphabet({65}, {5}), -1);
  EXPECT_EQ(applier.FindBestAlphabet({}), 2);
}

TEST(ApplierConfiguration, TheModelPathsExtensionSelectsTheBackend) {
  const std::string recognizer = [] {
    const auto bytes = testing::ReadArray<char>(Fixture("recognizer.pb"));
    return std::string(bytes.begin(), bytes.end());
  }();
  const std::string description = [] {
    const auto bytes = testing::ReadArray<char>(Fixture("identity/nn_info.json"));
    return std::string(bytes.begin(), bytes.end());
  }();
  const std::map<std::string, std::string> files{
      {"recognizer.pb", recognizer}, {"m/recognizer.pb", recognizer}, {"m/model.PB", description},
      {"m/model", description}};
  struct Case {
    const char* path;
    bool nnt;
  };
  for (const Case& c : {Case{"recognizer.pb", false}, Case{":/recognizer.pb", false}, Case{"model.PB", true},
                        Case{"model", true}}) {
    auto storage = std::make_shared<qz::arch::ComponentStorage>();
    const qz::arch::FilePath dir(std::make_shared<const nnalgebra::testing::MemoryFileLoader>(files), "m", storage,
                                 false, true);
    const Node node(std::string(R"({"nn_path": ")") + c.path +
                    R"(", "layers_map": {"inputs": ["input"], "outputs": ["out"]}})");
    LayerApplier applier;
    applier.Configure(node.root, dir);
    EXPECT_EQ(applier.IsNNT(), c.nnt) << c.path;
  }
  Bundle bundle;
  for (const char* archive : {"identity.zip", "identity.bin"}) {
    const Node node(std::string(R"({"nn_path": ")") + archive +
                    R"(", "layers_map": {"inputs": ["input"], "outputs": ["out"]}})");
    LayerApplier applier;
    applier.Configure(node.root, bundle.Path(Fixture("")));
    EXPECT_TRUE(applier.IsNNT()) << archive;
    EXPECT_EQ(applier.GetInputImgWidth(), 128) << archive;
  }
}

TEST(ApplierConfiguration, AppliersOfOnePathShareTheirModel) {
  Bundle bundle;
  LayerApplier a, b;
  a.ConfigureFromFile(bundle.Path(Fixture("chain.json")));
  b.ConfigureFromFile(bundle.Path(Fixture("chain_two.json")));
  EXPECT_EQ(bundle.storage->Size(), 1u);
  // Appliers of one configuration file are shared in turn.
  const auto first = bundle.Path(Fixture("chain.json")).GetComponent<LayerApplier>();
  const auto second = bundle.Path(Fixture("chain.json")).GetComponent<LayerApplier>();
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first->IsConfigured());
  EXPECT_EQ(first->GetOutputLayersV(), std::vector<std::string>{"sm"});
  EXPECT_EQ(bundle.storage->Size(), 2u);
}

TEST(ApplierConfiguration, Refusals) {
  Bundle bundle;
  const qz::arch::FilePath dir = bundle.Path(Fixture(""));
  const auto configure = [&](const std::string& node, const qz::arch::FilePath& where) {
    const Node n(node);
    LayerApplier applier;
    applier.Configure(n.root, where);
  };
  const std::string outputs = R"("layers_map": {"inputs": ["input"], "outputs": ["sm"]})";
  for (const char* device : {"gpu", "gpu:0", "GPU"})
    EXPECT_EQ(ErrorOf([&] {
                configure(std::string(R"({"nn_path": "chain/nn_info.json", "device": ")") + device + "\", " + outputs + "}",
                          dir);
              }),
              "unsupported device type");
  EXPECT_EQ(ErrorOf([&] { configure(R"({"nn_path": "chain/nn_info.json", "device": "cpu", )" + outputs + "}", dir); }),
            "<no exception>");
  // A storage that is gone.
  qz::arch::FilePath orphan;
  {
    auto gone = std::make_shared<qz::arch::ComponentStorage>();
    orphan = qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), Fixture(""), gone, false, true);
  }
  EXPECT_EQ(ErrorOf([&] { configure(R"({"nn_path": "chain/nn_info.json", )" + outputs + "}", orphan); }),
            "FilePath::GetComponent<T>: ComponentStorage is expired or has never been created, make sure it was passed "
            "in FilePath constructor");
  EXPECT_NE(ErrorOf([&] { configure(R"({"nn_path": "chain/nn_info.json"})", dir); }).find("layers_map"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] {
              configure(R"({"nn_path": "chain/nn_info.json", "layers_map": {"inputs": ["input"], "outputs": ["nope"]}})",
                        dir);
            }),
            "Network output \"nope\" is no layer of the network");
  // Configuration files.
  EXPECT_EQ(ErrorOf([&] { LayerApplier().ConfigureFromFile(bundle.Path(Fixture("rgb_37x29.png"))); })
                .rfind("Failed to parse laapl configuration: ", 0),
            0u);
  EXPECT_NE(ErrorOf([&] { LayerApplier().ConfigureFromFile(bundle.Path(Fixture("chain/nn_info.json"))); })
                .find("nn_path"),
            std::string::npos);
}

}  // namespace
}  // namespace qz::laapl
