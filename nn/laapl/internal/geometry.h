#pragma once
// Geometry that configuration and back-projection both read of a graph.

#include <string>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/abstract_layer.h"
#include "piximg/pix_img.h"

namespace qz::laapl {

// "conv", "pool" and "local": the layers that slide a window.
bool IsConvLike(const std::string& type);

// The output pixels per window position of a locally connected layer across
// and down (its "appsX", "appsY"), read from its shapes: the output extent
// over the number of window positions; 1 where the shapes do not tell.
MinPoint2f LocalApplications(const nnalgebra::AbstractLayer& layer, const nnalgebra::AbstractConvLikeLayer& geometry,
                             const nnalgebra::RuntimeInfo& entry);

}  // namespace qz::laapl
