#pragma once
// The window geometry of layers that slide a filter over their input
// (convolution, locally connected and pooling layers), read from the
// description's "fparams" and written back. It is a second base beside the
// layer's main one. Index 0 of a pair is the horizontal axis, 1 the vertical.
//
// Absent "p" means no padding and absent "s" a stride of 1. Without "fparams"
// the filter size is 0 and filterCount and inChannels are -1: layers that
// need a window check it themselves.

#include <array>
#include <cstdint>

#include "common/json_emitter.h"
#include "common/json_node.h"

namespace nnalgebra {

class AbstractConvLikeLayer {
 public:
  // "p" of 2 or 4 elements (x, y or x, _, y, _; any other length fails at
  // "AbstractConvLikeLayer" with "problems with padding node"), "s", "f"
  // (required), "g" (1), "n" (required, stored times g), "in_c" (-1); then
  // "bordersX" and "bordersY" (0) of the layer's own object.
  explicit AbstractConvLikeLayer(const qz::yajl::Node& description);
  virtual ~AbstractConvLikeLayer();

  // "fparams" {"p", "s", "f", "g", "n" (per group), "in_c"}, then "bordersX"
  // and "bordersY", into the object the caller opened.
  void emitConvLikeParams(qz::yajl::Emitter& emitter) const;

  const std::array<std::int32_t, 2>& getPadding() const { return padding; }
  const std::array<std::int32_t, 2>& getStride() const { return stride; }
  const std::array<std::int32_t, 2>& getFilterSize() const { return filterSize; }
  std::int32_t getFilterCount() const { return filterCount; }
  std::int32_t getInChannels() const { return inChannels; }
  std::int32_t getGroups() const { return groups; }
  std::int32_t getBordersX() const { return bordersX; }
  std::int32_t getBordersY() const { return bordersY; }

 protected:
  std::array<std::int32_t, 2> padding{0, 0};
  std::array<std::int32_t, 2> stride{1, 1};
  std::array<std::int32_t, 2> filterSize{0, 0};
  std::int32_t filterCount = -1;
  std::int32_t inChannels = -1;
  std::int32_t groups = 1;
  std::int32_t bordersX = 0;
  std::int32_t bordersY = 0;
};

}  // namespace nnalgebra
