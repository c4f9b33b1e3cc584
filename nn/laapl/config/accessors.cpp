// What the configured applier tells its owner.

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "nn/graph/vazida_divudad2.h"
#include "nn/laapl/layer_applier.h"

namespace qz::laapl {

namespace {

void RequireConfigured(bool configured, const char* what) {
  if (!configured) throw std::logic_error(std::string("LayerApplier::") + what + " before configuration");
}

}  // namespace

const nnalgebra::TensorShape& LayerApplier::InputShapeNNT() const {
  const std::string& input = input_layers_.at(0);
  const nnalgebra::RuntimeInfo& entry = runtime_infos_.at(nn_->getInputConsumerName(input));
  const std::shared_ptr<nnalgebra::TensorShape>& shape = entry.inputShapes.at(input);
  if (!shape) throw std::out_of_range("map::at");
  return *shape;
}

const nnalgebra::RuntimeInfo& LayerApplier::OutputEntryNNT() const {
  const nnalgebra::RuntimeInfo& entry = runtime_infos_.at(output_layers_.at(0));
  if (!entry.outputShape) throw std::out_of_range("map::at");
  return entry;
}

const MinRecogLayerInfo& LayerApplier::RecordMRXT(std::int32_t i) const {
  if (layers_info_->layers == nullptr || i < 0 || i >= layers_info_->count)
    throw std::out_of_range("LayerApplier: no layer " + std::to_string(i));
  return layers_info_->layers[i];
}

int LayerApplier::GetInputImgHeight() const {
  RequireConfigured(is_configured_, "GetInputImgHeight");
  return is_nnt_ ? static_cast<int>(InputShapeNNT().H) : RecordMRXT(0).info.input_height;
}

int LayerApplier::GetInputImgWidth() const {
  RequireConfigured(is_configured_, "GetInputImgWidth");
  return is_nnt_ ? static_cast<int>(InputShapeNNT().W) : RecordMRXT(0).info.input_width;
}

int LayerApplier::GetInputImgChannels() const {
  RequireConfigured(is_configured_, "GetInputImgChannels");
  return is_nnt_ ? static_cast<int>(InputShapeNNT().C) : RecordMRXT(0).info.input_channels;
}

const MinPoint2i& LayerApplier::GetInputPadding(std::size_t i) const { return paddings_.at(i); }

const std::vector<std::string>& LayerApplier::GetOutputLayersV() const {
  static const std::vector<std::string> kNone;
  return is_nnt_ ? output_layers_ : kNone;
}

MinSize LayerApplier::GetOutputImgSize() const {
  RequireConfigured(is_configured_, "GetOutputImgSize");
  if (is_nnt_) {
    const nnalgebra::TensorShape& s = *OutputEntryNNT().outputShape;
    return MinSize{static_cast<std::int32_t>(s.W), static_cast<std::int32_t>(s.H)};
  }
  const auto& last = RecordMRXT(layers_info_->count - 1).info;
  return MinSize{last.output_width, last.output_height};
}

int LayerApplier::GetOutputImgChannels() const {
  RequireConfigured(is_configured_, "GetOutputImgChannels");
  if (is_nnt_) return static_cast<int>(OutputEntryNNT().outputShape->C);
  return RecordMRXT(layers_info_->count - 1).info.output_channels;
}

float LayerApplier::GetMultScX() const {
  RequireConfigured(is_configured_, "GetMultScX");
  return is_nnt_ ? nn_->getMultScX() : mult_sc_x_;
}

float LayerApplier::GetMultPadY() const {
  RequireConfigured(is_configured_, "GetMultPadY");
  return is_nnt_ ? nn_->getMultPadY() : mult_pad_y_;
}

const std::vector<std::uint16_t>& LayerApplier::GetAlphabet(std::size_t i) const { return alphabets_.at(i); }

std::size_t LayerApplier::GetAlphabetCount() const { return is_nnt_ ? alphabets_.size() : 1; }

int LayerApplier::FindBestAlphabet(const std::vector<std::uint16_t>& alphabet,
                                   const std::vector<std::size_t>& candidates) const {
  std::vector<std::uint16_t> request(alphabet);
  std::sort(request.begin(), request.end());
  int best = -1;
  std::size_t bestMissing = std::numeric_limits<std::size_t>::max();
  std::size_t bestSize = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < alphabets_.size(); ++i) {
    if (!candidates.empty() && std::find(candidates.begin(), candidates.end(), i) == candidates.end()) continue;
    std::vector<std::uint16_t> codes(alphabets_[i]);
    std::sort(codes.begin(), codes.end());
    std::size_t matches = 0;
    for (std::size_t a = 0, b = 0; a < request.size() && b < codes.size();) {
      if (request[a] == codes[b]) {
        ++matches, ++a, ++b;
      } else if (request[a] < codes[b]) {
        ++a;
      } else {
        ++b;
      }
    }
    const std::size_t missing = request.size() - matches;
    if (missing < bestMissing || (missing == bestMissing && codes.size() < bestSize)) {
      best = static_cast<int>(i);
      bestMissing = missing;
      bestSize = codes.size();
    }
  }
  return best;
}

}  // namespace qz::laapl
