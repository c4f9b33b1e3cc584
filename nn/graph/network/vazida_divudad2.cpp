// The network object and its lookups.

#include "nn/graph/vazida_divudad2.h"

#include "nn/graph/layer_factory.h"

#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

VazidaDivudad2::VazidaDivudad2() = default;

VazidaDivudad2::~VazidaDivudad2() {
  // In list order, as the layers were built.
  for (auto& layer : layers) layer.reset();
}

AbstractLayer* VazidaDivudad2::findLayerByName(const std::string& name) const {
  const auto found = firstByName_.find(name);
  return found == firstByName_.end() ? nullptr : layers[found->second].get();
}

AbstractLayer* VazidaDivudad2::getLayerByName(const std::string& name) const {
  AbstractLayer* layer = findLayerByName(name);
  NNAssert(layer != nullptr, "getLayerByName");
  return layer;
}

std::string VazidaDivudad2::getInputConsumerName(const std::string& tensor) const {
  for (const auto& layer : layers) {
    const auto& inputs = layer->getInputNames();
    if (!inputs.empty() && inputs.front() == tensor) return layer->getName();
  }
  return std::string();
}

void VazidaDivudad2::initLayerPrivate_(const qz::yajl::Node& description, const std::string& name) {
  NNAssertMsg(layers.size() < ModelLimits::kMaxLayers, "initLayerPrivate_", "too many layers");
  std::unique_ptr<AbstractLayer> layer = CreateLayer(this, description, name);
  const bool cost = layer->getType().compare(0, 5, "cost.") == 0;
  if (cost) costLayers.reserve(costLayers.size() + 1);
  layers.push_back(std::move(layer));
  firstByName_.emplace(name, layers.size() - 1);
  if (cost) costLayers.push_back(layers.back().get());
}

TensorMapGuard::~TensorMapGuard() {
  for (auto& [name, tensor] : tensors_) delete tensor;
  tensors_.clear();
}

}  // namespace nnalgebra
