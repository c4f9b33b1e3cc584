#pragma once
// The layer factory's table. The network builds every layer of a description
// through it: by the layer's "type" and, for the templated kinds, by the data
// types "dt_src" and "dt_dst" name (both Real32 when "dt_dst" is absent).
//
// Each layer family fills the table with one registration function that
// RegisterNetworkLayers calls, once, before the first layer is built (never
// from static initialisers). A family registers one creator per class:
//
//   void RegisterPoolingLayers() {
//     RegisterLayerType("pool", DataType::Real32, LayerCreatorOf<PoolingLayer<DataType::Real32>>());
//     ...
//   }
//
// The form of a registration is fixed by the type:
//   - "conv", "local", "convert": by data-type pair, RegisterLayerType(type, src, dst, ...);
//     an unregistered pair fails at "CreateConvLayer" / "CreateLocalLayer" /
//     "CreateConvertLayer" with "Error in template <conv|local|convert> layer create. \n";
//   - "neuron", "pool", "crop", "upsample", "concat": by source data type,
//     RegisterLayerType(type, src, ...); an unregistered source type fails at
//     "CreateTemplatedLayer";
//   - types beginning with "cost.": RegisterCostLayerFactory (one creator for
//     all of them, which reads "type" again);
//   - every other type: RegisterLayerType(type, ...), whatever the data types.
// Types the description language has but this system refuses ("fc", "bias",
// "prelu", ...) fail at "initLayerPrivate_" and cannot be registered. A type
// that nothing registered fails at "initLayerPrivate_" with "Unknown layer
// type - <type>".

#include <memory>
#include <string>

#include "common/json_node.h"
#include "nn/graph/abstract_layer.h"
#include "nn/tensor/tensor_shape.h"

namespace nnalgebra {

class VazidaDivudad2;

// Builds one layer from (network, the layer's description object, its name).
using LayerCreator = std::unique_ptr<AbstractLayer> (*)(VazidaDivudad2* network,
                                                         const qz::yajl::Node& description,
                                                         const std::string& name);

template <typename Layer>
LayerCreator LayerCreatorOf() {
  return [](VazidaDivudad2* network, const qz::yajl::Node& description,
            const std::string& name) -> std::unique_ptr<AbstractLayer> {
    return std::make_unique<Layer>(network, description, name);
  };
}

// Each returns false, changing nothing, when the slot is taken; a form that
// does not fit the type (or a refused type) is std::logic_error.
bool RegisterLayerType(const std::string& type, LayerCreator create);
bool RegisterLayerType(const std::string& type, DataType src, LayerCreator create);
bool RegisterLayerType(const std::string& type, DataType src, DataType dst, LayerCreator create);
bool RegisterCostLayerFactory(LayerCreator create);

// Calls every family's registration function, once per process; the network
// calls it before it builds its first layer.
void RegisterNetworkLayers();

// Builds the layer a description object asks for (see above); the network
// appends it. Node errors of "type", "dt_src" and "dt_dst" and the
// constructor's errors pass through.
std::unique_ptr<AbstractLayer> CreateLayer(VazidaDivudad2* network, const qz::yajl::Node& description,
                                           const std::string& name);

}  // namespace nnalgebra
