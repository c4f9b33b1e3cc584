#include "nn/graph/internal/conv_window.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace nnalgebra::internal {

void RefuseLayerKey(const std::string& layer, const std::string& key, const std::string& why) {
  throw std::runtime_error("Layer \"" + layer + "\": key \"" + key + "\" " + why);
}

void CheckConvWindow(const std::string& layer, const AbstractConvLikeLayer& w, const std::string& strideText) {
  const auto atLeast = [&](const char* key, std::int64_t value, std::int64_t least, const std::string& prefix = "") {
    if (value < least)
      throw std::runtime_error("Layer \"" + layer + "\": " + prefix + "key \"" + key + "\" must be at least " +
                               std::to_string(least) + " (got " + std::to_string(value) + ")");
  };
  atLeast("s", std::min(w.getStride()[0], w.getStride()[1]), 1, strideText);
  atLeast("p", std::min(w.getPadding()[0], w.getPadding()[1]), 0);
  atLeast("f", std::min(w.getFilterSize()[0], w.getFilterSize()[1]), 1);
  atLeast("g", w.getGroups(), 1);
  // The filter count is "n" times the groups.
  atLeast("n", w.getFilterCount(), 1);
  const std::int32_t inC = w.getInChannels();
  if (inC == -1) return;
  atLeast("in_c", inC, 1);
  if (inC % w.getGroups() != 0)
    RefuseLayerKey(layer, "in_c", std::to_string(inC) + " is not divisible by the groups (" +
                                      std::to_string(w.getGroups()) + ")");
  const std::int64_t patch = static_cast<std::int64_t>(w.getFilterSize()[0]) * w.getFilterSize()[1] *
                             (inC / w.getGroups());
  if (patch > std::numeric_limits<std::int32_t>::max())
    RefuseLayerKey(layer, "f", "gives a patch of " + std::to_string(patch) + " elements");
}

TensorShape FirstInputShape(const RuntimeInfo& entry, const std::vector<std::string>& inputNames) {
  static const std::string kNone;
  const std::shared_ptr<TensorShape>& shape = entry.inputShapes.at(inputNames.empty() ? kNone : inputNames.front());
  return shape ? *shape : TensorShape();
}

ConvPassGeometry PassGeometry(const AbstractConvLikeLayer& w, const TensorShape& input) {
  ConvPassGeometry g;
  g.channels = static_cast<std::int64_t>(input.C);
  g.height = static_cast<std::int64_t>(input.H);
  g.width = static_cast<std::int64_t>(input.W);
  g.filters = w.getFilterCount();
  g.groups = w.getGroups();
  g.kernelWidth = w.getFilterSize()[0];
  g.kernelHeight = w.getFilterSize()[1];
  g.strideX = w.getStride()[0];
  g.strideY = w.getStride()[1];
  g.padX = w.getPadding()[0];
  g.padY = w.getPadding()[1];
  g.bordersX = w.getBordersX();
  g.bordersY = w.getBordersY();
  g.outHeight = static_cast<std::int64_t>(ConvOutputExtent(input.H, g.padY, g.strideY, g.kernelHeight));
  g.outWidth = static_cast<std::int64_t>(ConvOutputExtent(input.W, g.padX, g.strideX, g.kernelWidth));
  return g;
}

}  // namespace nnalgebra::internal
