#pragma once
// What the convolution and locally connected layers share: the refusal of
// windows their passes cannot compute, the shape of the first input, and the
// pass geometry of a window over an input.

#include <cstdint>
#include <string>
#include <vector>

#include "nn/conv/patch_convolution.h"
#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/runtime_info.h"

// Calls X(Tin, Tout) for the seven pairs of the convolution layer (names of
// DataType's values), for explicit instantiations of members defined in
// separate files.
#define QZ_CONV_PAIRS(X)       \
  X(Real32, Real32)            \
  X(LinQuantU8, LinQuantI32)   \
  X(LinQuantU8, LinQuantU8)    \
  X(LinQuantU8, LinQuantS5)    \
  X(LinQuantS5, LinQuantI32)   \
  X(LinQuantS5, LinQuantS5)    \
  X(LinQuantS5, LinQuantU8)

namespace nnalgebra::internal {

// std::runtime_error "Layer "<layer>": key "<key>" <why>".
[[noreturn]] void RefuseLayerKey(const std::string& layer, const std::string& key, const std::string& why);

// Strides, filter size, groups and filter count of at least 1, no negative
// padding, "in_c" -1 or at least 1 and divisible by the groups, and a patch
// (kw x kh x in_c / g) within 32 bits. strideText prefixes the stride's
// message.
void CheckConvWindow(const std::string& layer, const AbstractConvLikeLayer& window,
                     const std::string& strideText = "");

// The shape of the first input name in the entry; std::out_of_range
// "map::at" when it has none (also without input names).
TensorShape FirstInputShape(const RuntimeInfo& entry, const std::vector<std::string>& inputNames);

// The window over an input of C x H x W (grid extents by ConvOutputExtent).
ConvPassGeometry PassGeometry(const AbstractConvLikeLayer& window, const TensorShape& input);

}  // namespace nnalgebra::internal
