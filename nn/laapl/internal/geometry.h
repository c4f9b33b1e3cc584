#pragma once
// Geometry that configuration and back-projection both read of a graph.

#include <string>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/abstract_layer.h"
#include "piximg/pix_img.h"

namespace qz::laapl {

// "conv", "pool" and "local": the layers that slide a window.
bool IsConvLike(const std::string& type);

// Output over input extent of an upsampling layer's shapes (the input being
// the first of the entry's inputs in name order); 1 where the shapes do not
// tell.
MinPoint2f UpsampleRatio(const nnalgebra::RuntimeInfo& entry);

// Calls visit(layer) for layer, its first input layer, that one's first
// input layer and so on, up to a layer without inputs or until visit returns
// false.
template <typename Visit>
void WalkFirstInputs(const nnalgebra::AbstractLayer* layer, Visit visit) {
  for (; layer != nullptr; layer = layer->getInputLayers().empty() ? nullptr : layer->getInputLayers().front())
    if (!visit(*layer)) return;
}

// The output pixels per window position of a locally connected layer across
// and down (its "appsX", "appsY"), read from its shapes: the output extent
// over the number of window positions; 1 where the shapes do not tell.
MinPoint2f LocalApplications(const nnalgebra::AbstractLayer& layer, const nnalgebra::AbstractConvLikeLayer& geometry,
                             const nnalgebra::RuntimeInfo& entry);

}  // namespace qz::laapl
