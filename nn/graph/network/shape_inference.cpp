// Shape inference over the application's runtime record, and the choice of
// the layers a pass runs.

#include <cstdio>

#include "nn/graph/vazida_divudad2.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

constexpr int kShapePasses = 6;

bool Resolved(const RuntimeInfo& entry) {
  for (const auto& [name, shape] : entry.inputShapes)
    if (shape->C == 0 || shape->H == 0 || shape->W == 0) return false;
  return true;
}

void PrintResolved(const AbstractLayer& layer, const RuntimeInfo& entry, int pass) {
  std::string line;
  char buffer[96];
  if (pass > 0) {
    std::snprintf(buffer, sizeof buffer, "(%d) ", pass);
    line += buffer;
  }
  line += layer.getName() + ": ";
  const auto extents = [&](const TensorShape& s, const char* format) {
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long>(s.W), static_cast<unsigned long>(s.H),
                  static_cast<unsigned long>(s.C));
    line += buffer;
  };
  for (const std::string& input : layer.getInputNames()) extents(*entry.inputShapes.at(input), "[%lu, %lu, %lu] ");
  extents(entry.outputShape ? *entry.outputShape : TensorShape(), "-> [%lu, %lu, %lu]");
  line += '\n';
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

void VazidaDivudad2::calcShapes(PropagationInfo& context) const {
  NNAssert(context.runtimeInfos != nullptr, "calcShapes");
  context.runtimeInfos->reset(layers.size());
  for (const auto& layer : layers) context.runtimeInfos->emplace(layer->getName());
  runShapePasses(context, !context.isInference);
}

void VazidaDivudad2::calcShapes(PropagationInfo& context, bool print) const {
  NNAssert(context.runtimeInfos != nullptr, "calcShapes");
  runShapePasses(context, print);
}

void VazidaDivudad2::runShapePasses(PropagationInfo& context, bool print) const {
  std::vector<const AbstractLayer*> pending;
  pending.reserve(layers.size());
  for (const auto& layer : layers) pending.push_back(layer.get());
  for (int pass = 0; pass < kShapePasses; ++pass)
    if (calcShapesPass_(context, print, pending, pass)) return;
}

bool VazidaDivudad2::calcShapesPass_(PropagationInfo& context, bool print,
                                     std::vector<const AbstractLayer*>& pending, int pass) const {
  if (pending.empty()) return true;
  std::vector<const AbstractLayer*> taken;
  taken.swap(pending);
  for (const AbstractLayer* layer : taken) {
    RuntimeInfo& entry = context.runtimeInfos->at(layer->getIndex());
    if (!entry.active) continue;
    const bool futureInput = layer->getType() == "future_input";
    for (const std::string& input : layer->getInputNames()) {
      std::shared_ptr<TensorShape>& shape = entry.inputShapes[input];
      shape = GetTensorShape(context, input);
      if (!shape) shape = std::make_shared<TensorShape>(0, 0, 0, 0);
      if (futureInput || context.fixedShapes.count(input) != 0)
        shape->N = static_cast<std::uint64_t>(static_cast<std::int64_t>(context.batchSize));
    }
    layer->calcOutputDims(entry, entry.outputShape, context);
    if (Resolved(entry)) {
      if (print && layer->getType() != "neuron" && layer->getType() != "bn") PrintResolved(*layer, entry, pass);
    } else {
      pending.push_back(layer);
    }
  }
  return pending.empty();
}

void VazidaDivudad2::markActiveLayers(PropagationInfo& context, const std::vector<std::string>& inputs,
                                      const std::vector<std::string>& outputs) const {
  NNAssert(context.runtimeInfos != nullptr, "markActiveLayers");
  for (const auto& layer : layers) context.runtimeInfos->at(layer->getIndex()).active = false;
  std::vector<const AbstractLayer*> selected;
  for (const std::string& output : outputs)
    for (const auto& layer : layers)
      if (layer->getName() == output) selected.push_back(layer.get());
  for (const AbstractLayer* layer : selected) {
    layer->markActive(context, inputs);
    context.runtimeInfos->at(layer->getName()).keep = true;
  }
}

}  // namespace nnalgebra
