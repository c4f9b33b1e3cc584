// The layer factory: which descriptions become which layers, and the texts of
// the types and data-type pairs it refuses.

#include <gtest/gtest.h>

#include "nn/graph/convert_layer.h"
#include "nn/graph/layer_factory.h"
#include "nn/graph/tests/test_support.h"

namespace nnalgebra {
namespace {

using testing::ErrorOf;
using testing::Json;

using Stub = testing::NullLayer<AbstractLayer>;

// The templated and pair kinds are known to the table once a family
// registers one of their classes. These stubs take data types that no family
// supports, so the real families are not displaced.
void RegisterStubs() {
  RegisterNetworkLayers();
  testing::RegisterTestLayers();
  static const bool done = [] {
    const DataType none = static_cast<DataType>(-1);
    RegisterLayerType("conv", none, none, LayerCreatorOf<Stub>());
    RegisterLayerType("local", none, none, LayerCreatorOf<Stub>());
    RegisterLayerType("pool", none, LayerCreatorOf<Stub>());
    return true;
  }();
  (void)done;
}

std::string Build(VazidaDivudad2& network, const std::string& description) {
  const Json json(description);
  return ErrorOf([&] { network.initLayerPrivate_(json.root, "x"); });
}

TEST(LayerFactory, RefusedAndUnknownTypes) {
  RegisterStubs();
  VazidaDivudad2 network;
  for (const char* type : {"fc", "bias", "prelu", "layernorm", "extra_token", "fgsm"})
    EXPECT_EQ(Build(network, std::string(R"({"type": ")") + type + "\"}"), "Assertion failed in initLayerPrivate_\n")
        << type;
  EXPECT_EQ(Build(network, R"({"type": "Conv"})"), "Assertion failed in initLayerPrivate_Unknown layer type - Conv\n");
  EXPECT_EQ(Build(network, R"({"type": "cost"})"), "Assertion failed in initLayerPrivate_Unknown layer type - cost\n");
  EXPECT_NE(Build(network, R"({"name": "x"})").find("node not a string"), std::string::npos);
  EXPECT_EQ(network.getLayersCount(), 0u);
}

TEST(LayerFactory, DataTypePairs) {
  RegisterStubs();
  VazidaDivudad2 network;
  EXPECT_EQ(Build(network, R"({"type": "conv", "dt_src": "LinQuantI32", "dt_dst": "Real32"})"),
            "Assertion failed in CreateConvLayerError in template conv layer create. \n\n");
  // Names are compared exactly: "real32" is no data type.
  EXPECT_EQ(Build(network, R"({"type": "conv", "dt_src": "real32", "dt_dst": "Real32"})"),
            "Assertion failed in CreateConvLayerError in template conv layer create. \n\n");
  EXPECT_EQ(Build(network, R"({"type": "local", "dt_src": "Real32", "dt_dst": "LinQuantU8"})"),
            "Assertion failed in CreateLocalLayerError in template local layer create. \n\n");
  EXPECT_EQ(Build(network, R"({"type": "convert", "dt_src": "Real32", "dt_dst": "Real32"})"),
            "Assertion failed in CreateConvertLayerError in template convert layer create. \n\n");
  EXPECT_EQ(Build(network, R"({"type": "pool", "dt_src": "LinQuantS5", "dt_dst": "LinQuantS5"})"),
            "Assertion failed in CreateTemplatedLayer\n");
  // "dt_dst" without "dt_src" fails in the factory itself; "dt_src" without
  // "dt_dst" reaches the common constructor, which needs both.
  EXPECT_NE(Build(network, R"({"type": "convert", "dt_dst": "LinQuantU8"})").find("[dt_src]: node not a string"),
            std::string::npos);
  EXPECT_NE(Build(network, R"({"type": "test_identity", "dt_src": "LinQuantU8"})").find("[dt_dst]: node not a string"),
            std::string::npos);
  EXPECT_EQ(network.getLayersCount(), 0u);
}

TEST(LayerFactory, BuildsAndAppends) {
  RegisterStubs();
  testing::RegisterTestLayers();
  VazidaDivudad2 network;
  const std::string ok = Build(network, R"({"type": "convert", "dt_src": "Real32", "dt_dst": "LinQuantU8"})");
  EXPECT_EQ(ok, "<no exception>");
  ASSERT_EQ(network.getLayersCount(), 1u);
  const AbstractLayer& layer = *network.getLayers()[0];
  using ToU8 = ConvertLayer<DataType::Real32, DataType::LinQuantU8>;
  EXPECT_NE(dynamic_cast<const ToU8*>(&layer), nullptr);
  EXPECT_EQ(layer.getType(), "convert");
  EXPECT_EQ(layer.getIndex(), 0u);
  // A type that takes any data types ignores them.
  EXPECT_EQ(Build(network, R"({"type": "test_identity", "dt_src": "LinQuantS5", "dt_dst": "Real32"})"),
            "<no exception>");
  EXPECT_EQ(network.getLayers()[1]->getIndex(), 1u);
  EXPECT_TRUE(network.getCostLayers().empty());
}

TEST(LayerFactory, RegistrationForms) {
  RegisterStubs();
  const LayerCreator stub = LayerCreatorOf<Stub>();
  EXPECT_THROW(RegisterLayerType("conv", stub), std::logic_error);
  EXPECT_THROW(RegisterLayerType("neuron", DataType::Real32, DataType::Real32, stub), std::logic_error);
  EXPECT_THROW(RegisterLayerType("softmax", DataType::Real32, stub), std::logic_error);
  EXPECT_THROW(RegisterLayerType("fc", stub), std::logic_error);
  EXPECT_THROW(RegisterLayerType("cost.l2", stub), std::logic_error);
  // The first registration of a slot wins.
  EXPECT_FALSE(RegisterLayerType("convert", DataType::Real32, DataType::LinQuantU8, stub));
}

}  // namespace
}  // namespace nnalgebra
