#include "nn/graph/abstract_conv_like_layer.h"

#include <cstdint>
#include <limits>

#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

AbstractConvLikeLayer::AbstractConvLikeLayer(const qz::yajl::Node& description) {
  if (!description.HasChild("fparams")) return;
  const qz::yajl::Node fp = description.Child("fparams");
  if (fp.HasChild("p")) {
    const qz::yajl::Node p = fp.Child("p");
    const std::size_t n = p.Length();
    if (n == 2) {
      padding = {p.At(0).AsInt(), p.At(1).AsInt()};
    } else if (n == 4) {
      padding = {p.At(0).AsInt(), p.At(2).AsInt()};
    } else {
      NNAssertMsg(false, "AbstractConvLikeLayer", "problems with padding node");
    }
  }
  if (fp.HasChild("s")) {
    const qz::yajl::Node s = fp.Child("s");
    stride = {s.At(0).AsInt(), s.At(1).AsInt()};
  }
  const qz::yajl::Node f = fp.MaybeChild("f");
  filterSize = {f.At(0).AsInt(), f.At(1).AsInt()};
  groups = fp.MaybeChild("g").AsInt(1);
  const std::int64_t count = static_cast<std::int64_t>(fp.MaybeChild("n").AsInt()) * groups;
  NNAssertMsg(count >= std::numeric_limits<std::int32_t>::min() && count <= std::numeric_limits<std::int32_t>::max(),
              "AbstractConvLikeLayer", "filter count n x g out of range");
  filterCount = static_cast<std::int32_t>(count);
  inChannels = fp.MaybeChild("in_c").AsInt(-1);
  bordersX = description.MaybeChild("bordersX").AsInt(0);
  bordersY = description.MaybeChild("bordersY").AsInt(0);
}

AbstractConvLikeLayer::~AbstractConvLikeLayer() = default;

void AbstractConvLikeLayer::emitConvLikeParams(qz::yajl::Emitter& emitter) const {
  const auto pair = [&](const char* key, const std::array<std::int32_t, 2>& v) {
    emitter.Key(key);
    emitter.OpenArray();
    emitter.Int(v[0]);
    emitter.Int(v[1]);
    emitter.CloseArray();
  };
  emitter.Key("fparams");
  emitter.OpenObject();
  pair("p", padding);
  pair("s", stride);
  pair("f", filterSize);
  emitter.Field("g", groups);
  emitter.Field("n", groups != 0 ? filterCount / groups : filterCount);
  emitter.Field("in_c", inChannels);
  emitter.CloseObject();
  emitter.Field("bordersX", bordersX);
  emitter.Field("bordersY", bordersY);
}

}  // namespace nnalgebra
