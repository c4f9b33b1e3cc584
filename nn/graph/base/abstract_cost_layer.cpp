#include "nn/graph/abstract_cost_layer.h"

namespace nnalgebra {

AbstractCostLayer::AbstractCostLayer(VazidaDivudad2* network_, const qz::yajl::Node& description,
                                     const std::string& name_)
    : AbstractLayer(network_, description, name_) {
  coef = description.MaybeChild("coef").AsFloat(1.0f);
  order = description.MaybeChild("order").AsInt(1);
  powParam = description.MaybeChild("pow_param").AsFloat(2.0f);
}

AbstractCostLayer::~AbstractCostLayer() = default;

std::unique_ptr<std::vector<float>> AbstractCostLayer::getCostValues(const std::vector<float>* values) const {
  return std::make_unique<std::vector<float>>(values != nullptr ? *values : costValues);
}

}  // namespace nnalgebra
