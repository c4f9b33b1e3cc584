#pragma once
// The base of the training losses (types beginning with "cost."): three loss
// parameters and the loss values a cost layer collects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/graph/abstract_layer.h"

namespace nnalgebra {

class AbstractCostLayer : public AbstractLayer {
 public:
  // After the common keys: "coef" (1.0), "order" (1), "pow_param" (2.0). The
  // written description holds the common keys only.
  AbstractCostLayer(VazidaDivudad2* network, const qz::yajl::Node& description, const std::string& name);
  ~AbstractCostLayer() override;

  // A copy of values, or of the layer's own loss values when values is null.
  virtual std::unique_ptr<std::vector<float>> getCostValues(const std::vector<float>* values) const;

  float getCoef() const { return coef; }
  float getPowParam() const { return powParam; }
  std::int32_t getOrder() const { return order; }

 protected:
  std::vector<float> costValues;
  float coef = 1.0f;
  float powParam = 2.0f;
  std::int32_t order = 1;
};

}  // namespace nnalgebra
