// What configuration derives from the network's layers: the scale, shift and
// padding of every output against the input, and the input-size grid.

#include <map>
#include <stdexcept>

#include "nn/graph/abstract_conv_like_layer.h"
#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/internal/geometry.h"
#include "nn/laapl/layer_applier.h"

namespace qz::laapl {

namespace {

// The four pairs of the grid analysis of one layer.
struct Footprint {
  MinPoint2i K{0, 0};
  MinPoint2i S{0, 0};
  MinPoint2i sumK{0, 0};
  MinPoint2i sumS{0, 0};
};

// Half away from zero, in single precision.
std::int32_t RoundHalfAway(float v) { return static_cast<std::int32_t>(v > 0.0f ? v + 0.5f : v - 0.5f); }

// The footprint of a window layer of that extent (window - 2 * padding) and
// stride; the first window layer of the path (before null) starts the sums.
Footprint Window(const Footprint* before, MinPoint2i extent, MinPoint2i stride) {
  Footprint v;
  if (before == nullptr) {
    v.K = extent;
    v.S = stride;
    v.sumK = v.K;
    v.sumS = v.S;
    return v;
  }
  v.K = MinPoint2i{extent.x * before->S.x, extent.y * before->S.y};
  v.S = MinPoint2i{stride.x * before->S.x, stride.y * before->S.y};
  v.sumK = MinPoint2i{before->sumK.x + v.K.x, before->sumK.y + v.K.y};
  v.sumS = MinPoint2i{before->sumS.x + v.S.x, before->sumS.y + v.S.y};
  return v;
}

// The grid of the output layer O whose first input is I. A path without
// striding layers has no grid: inputs are then taken as they are. The grid
// is written only while standardisation is on.
void SetGrid(const Footprint& O, const Footprint& I, bool& standartize, std::int32_t& strideX, std::int32_t& offsetX,
             std::int32_t& strideY, std::int32_t& offsetY) {
  if (O.S.x < 1 || O.S.y < 1) {
    standartize = false;
    return;
  }
  if (!standartize) return;
  strideX = O.S.x;
  offsetX = O.sumK.x - I.sumS.x;
  strideY = O.S.y;
  offsetY = O.sumK.y - I.sumS.y;
}

}  // namespace

MinPoint2f UpsampleRatio(const nnalgebra::RuntimeInfo& entry) {
  MinPoint2f ratio{1.0f, 1.0f};
  if (!entry.outputShape || entry.inputShapes.empty() || !entry.inputShapes.begin()->second) return ratio;
  const nnalgebra::TensorShape& in = *entry.inputShapes.begin()->second;
  const nnalgebra::TensorShape& out = *entry.outputShape;
  if (in.W != 0) ratio.x = static_cast<float>(out.W) / static_cast<float>(in.W);
  if (in.H != 0) ratio.y = static_cast<float>(out.H) / static_cast<float>(in.H);
  return ratio;
}

bool IsConvLike(const std::string& type) { return type == "conv" || type == "pool" || type == "local"; }

MinPoint2f LocalApplications(const nnalgebra::AbstractLayer& layer, const nnalgebra::AbstractConvLikeLayer& geometry,
                             const nnalgebra::RuntimeInfo& entry) {
  MinPoint2f apps{1.0f, 1.0f};
  const std::vector<std::string>& inputs = layer.getInputNames();
  if (inputs.empty() || !entry.outputShape || entry.inputShapes.count(inputs.front()) == 0) return apps;
  const nnalgebra::TensorShape& in = *entry.inputShapes.at(inputs.front());
  const nnalgebra::TensorShape& out = *entry.outputShape;
  const auto grid = [](std::uint64_t extent, std::int32_t pad, std::int32_t stride, std::int32_t filter) -> std::int64_t {
    if (stride < 1) return 0;
    return (static_cast<std::int64_t>(extent) + 2 * pad + stride - filter) / stride;
  };
  const std::int64_t gx = grid(in.W, geometry.getPadding()[0], geometry.getStride()[0], geometry.getFilterSize()[0]);
  const std::int64_t gy = grid(in.H, geometry.getPadding()[1], geometry.getStride()[1], geometry.getFilterSize()[1]);
  if (gx > 0 && out.W % static_cast<std::uint64_t>(gx) == 0) apps.x = static_cast<float>(out.W / static_cast<std::uint64_t>(gx));
  if (gy > 0 && out.H % static_cast<std::uint64_t>(gy) == 0) apps.y = static_cast<float>(out.H / static_cast<std::uint64_t>(gy));
  return apps;
}

void LayerApplier::ComputeOutputGeometryNNT() {
  std::vector<const nnalgebra::AbstractLayer*> outputs;
  for (const std::string& name : output_layers_)
    for (const auto& layer : nn_->getLayers())
      if (layer->getName() == name) outputs.push_back(layer.get());
  scales_.assign(outputs.size(), MinPoint2f{1.0f, 1.0f});
  shifts_.assign(outputs.size(), MinPoint2f{0.0f, 0.0f});
  paddings_.assign(outputs.size(), MinPoint2i{0, 0});
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    MinPoint2f& scale = scales_[k];
    MinPoint2f& shift = shifts_[k];
    WalkFirstInputs(outputs[k], [&](const nnalgebra::AbstractLayer& L) {
      const nnalgebra::RuntimeInfo& entry = runtime_infos_.at(L.getName());
      const std::string& type = L.getType();
      const auto* geometry = dynamic_cast<const nnalgebra::AbstractConvLikeLayer*>(&L);
      if ((type == "conv" || type == "pool" || type == "local") && geometry != nullptr) {
        if (!entry.active) return false;
        const bool local = type == "local";
        // Windows of pooling layers count as 0; locally connected layers
        // give several outputs per position and shift the other way.
        const MinPoint2f apps = local ? LocalApplications(L, *geometry, entry) : MinPoint2f{1.0f, 1.0f};
        const auto& pad = geometry->getPadding();
        const auto& stride = geometry->getStride();
        const auto& f = geometry->getFilterSize();
        const float fx = type == "pool" ? 0.0f : static_cast<float>(f[0]);
        const float fy = type == "pool" ? 0.0f : static_cast<float>(f[1]);
        const float sign = local ? -1.0f : 1.0f;
        if (!L.getFullImageX()) {
          scale.x = local ? scale.x * (apps.x / static_cast<float>(stride[0]))
                          : (1.0f / static_cast<float>(stride[0])) * scale.x;
          shift.x = shift.x + (sign * static_cast<float>(pad[0]) - (fx - 1.0f) * 0.5f) * scale.x;
        }
        if (!L.getFullImageY()) {
          scale.y = local ? scale.y * (apps.y / static_cast<float>(stride[1]))
                          : (1.0f / static_cast<float>(stride[1])) * scale.y;
          shift.y = shift.y + (sign * static_cast<float>(pad[1]) - (fy - 1.0f) * 0.5f) * scale.y;
        }
      } else if (type == "upsample") {
        const MinPoint2f ratio = UpsampleRatio(entry);
        scale.x = scale.x * ratio.x;
        scale.y = scale.y * ratio.y;
      }
      return true;
    });
    const std::int32_t by = RoundHalfAway(shift.y / scale.y);
    const std::int32_t bx = RoundHalfAway(shift.x / scale.x);
    paddings_[k] = MinPoint2i{bx < 0 ? -bx : 0, by < 0 ? -by : 0};
  }
}

void LayerApplier::ComputeGridNNT() {
  std::map<std::string, Footprint> values;
  bool firstConv = true;
  int withoutInputs = 0;
  bool abandoned = output_layers_.empty();
  for (const auto& layer : nn_->getLayers()) {
    if (abandoned) break;
    if (!runtime_infos_.at(layer->getIndex()).active) continue;
    const std::vector<std::string>& inputs = layer->getInputNames();
    if (layer->getType() == "fc" || inputs.size() >= 2) {
      abandoned = true;
      break;
    }
    if (layer->getInputLayers().empty() && ++withoutInputs > 1) {
      abandoned = true;
      break;
    }
    const Footprint before = inputs.empty() ? Footprint{} : values[inputs.front()];
    Footprint& v = values[layer->getName()];
    const auto* geometry = dynamic_cast<const nnalgebra::AbstractConvLikeLayer*>(layer.get());
    if (IsConvLike(layer->getType()) && geometry != nullptr) {
      // A pooling window covers input as a filter does: counting it as 0
      // put the grid off the sizes the chain maps exactly (two 2 x 2 pools
      // after a padded 3 x 3 convolution gave offset -2 instead of 4), and
      // the mirror extension to the next grid size then changed the
      // convolution's border. A window spanning the whole input has no
      // size here and still counts as 0.
      const bool pool = layer->getType() == "pool";
      const auto& f = geometry->getFilterSize();
      const auto& p = geometry->getPadding();
      const auto& s = geometry->getStride();
      const std::int32_t fx = pool && layer->getFullImageX() ? 0 : f[0];
      const std::int32_t fy = pool && layer->getFullImageY() ? 0 : f[1];
      v = Window(firstConv ? nullptr : &before, MinPoint2i{fx - 2 * p[0], fy - 2 * p[1]}, MinPoint2i{s[0], s[1]});
      firstConv = false;
    } else {
      v = before;
    }
  }
  if (abandoned) {
    standartize_img_ = false;
    return;
  }
  const nnalgebra::AbstractLayer* output = nn_->findLayerByName(output_layers_.front());
  const std::vector<std::string>& inputs = output->getInputNames();
  const Footprint O = values[output->getName()];
  const Footprint I = inputs.empty() ? Footprint{} : values[inputs.front()];
  SetGrid(O, I, standartize_img_, stride_x_, stride_offset_x_, stride_y_, stride_offset_y_);
}

void LayerApplier::ComputeGridMRXT() {
  const std::int32_t count = layers_info_->count;
  std::vector<Footprint> values(static_cast<std::size_t>(count), Footprint{{1, 1}, {1, 1}, {0, 0}, {0, 0}});
  const auto at = [&](std::int32_t i) { return i >= 0 && i < count ? values[static_cast<std::size_t>(i)] : Footprint{}; };
  if (layer_to_ < 1) {
    standartize_img_ = false;
    return;
  }
  for (std::int32_t i = layer_from_; i < layer_to_; ++i) {
    const MinRecogLayerInfo& r = layers_info_->layers[i];
    const auto& a = r.info;
    if (r.type == MRLT_FULLY_CONNECTED || a.inputs.size() >= 2) {
      standartize_img_ = false;
      return;
    }
    Footprint& v = values[static_cast<std::size_t>(i)];
    const bool hasInput = a.first_input >= 0;
    if (r.type == MRLT_CONVOLUTION || r.type == MRLT_POOLING || r.type == MRLT_LOCAL) {
      const Footprint before = at(a.first_input);
      v = Window(hasInput ? &before : nullptr, MinPoint2i{a.kernel_width - 2 * a.pad_x, a.kernel_height - 2 * a.pad_y},
                 MinPoint2i{a.stride_x, a.stride_y});
    } else if (hasInput) {
      v = at(a.first_input);
    }
  }
  const std::int32_t first = layers_info_->layers[layer_to_ - 1].info.first_input;
  SetGrid(values[static_cast<std::size_t>(layer_to_ - 1)], first >= 0 ? at(first) : Footprint{}, standartize_img_,
          stride_x_, stride_offset_x_, stride_y_, stride_offset_y_);
}

}  // namespace qz::laapl
