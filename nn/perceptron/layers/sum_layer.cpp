#include "nn/perceptron/sum_layer.h"

#include "nn/perceptron/internal/layer_common.h"
#include "piximg/copy.h"
#include "piximg/merge_image.h"
#include "piximg/record.h"

namespace Perceptron {

namespace {

// length / size when length is a whole number of blocks (a remainder of 0 or
// less), else -1.
std::int64_t CountBlocks(std::int64_t length, std::int64_t size) {
  if (size < 1) return -1;
  return length % size <= 0 ? length / size : -1;
}

}  // namespace

int SumLayerBase::Load(const pb::Recognizer_NeuralNetworkLayer& message, const std::string&, int layer_index,
                       bool sequential_inputs) {
  if (!message.has_name()) return -1;
  name = message.name();
  internal::LoadInputs(*this, message, layer_index, sequential_inputs);
  if (!message.has_channels() || !message.has_input_size()) return -1;
  internal::LoadShapePreservingShape(*this, message);
  if (input_channels < 1 || input_width < 1 || input_height < 1) return -1;
  const int size = ShapeElements(input_width, input_height, input_channels);
  if (size < 0) return -4;
  internal::LoadRange(*this, message);
  if (!message.has_span_begin() && !message.has_span_end()) {
    input_count = 0;
    return 0;
  }
  const std::int64_t blocks = CountBlocks(std::int64_t{range_end} - range_begin, size);
  if (blocks < 0) return -1;
  input_count = static_cast<std::int32_t>(blocks);
  return 0;
}

int SumLayerBase::Configure(const LayerParameters&) { return -3; }

int SumLayerBase::GetInputSize(const AdditionalInfo& info) const {
  const int block = AbstractLayer::GetInputSize(info);
  if (block < 0) return block;
  const std::int64_t total = std::int64_t{block} * input_count;
  return total > INT32_MAX ? -1 : static_cast<int>(total);
}

void SumLayerBase::ComputeOutputShape(AdditionalInfo& info) const { internal::KeepShape(info); }

void SumLayerBase::FillInfo(AdditionalInfo& info) const { internal::FillNonSpatialInfo(*this, info); }

int SumLayerBase::GetType() const { return MRLT_SUM; }

template <typename T>
int LayerSum<T>::Apply(const void* in, void* out, BlockStorage&, AdditionalInfo* info, float) const {
  if constexpr (!std::is_same_v<T, float>) {
    return -3;
  } else {
    if (in == nullptr || out == nullptr || info == nullptr) return -1;
    ComputeOutputShape(*info);
    const std::int64_t size = AbstractLayer::GetInputSize(*info);
    if (size < 1) return -1;
    if (CountBlocks(std::int64_t{info->range_end} - info->range_begin, size) != input_count) return -1;
    const int width = info->input_width;
    const int height = info->input_height;
    const int channels = info->input_channels;
    PixImg sum{};
    int result = piximg::WrapSolidBuffer(sum, static_cast<float*>(out), width, height, channels);
    if (result < 0) return result;
    result = piximg::ZeroFill<float>(sum);
    if (result < 0) return result;
    const float* block = static_cast<const float*>(in);
    for (std::int32_t i = 0; i < input_count; ++i, block += size) {
      PixImg part{};
      result = piximg::WrapSolidBuffer(part, const_cast<float*>(block), width, height, channels);
      if (result < 0) return result;
      result = MergeImage(&sum, &sum, &part, BIOP_ADD);
      if (result < 0) return result;
    }
    return 0;
  }
}

template class LayerSum<float>;
template class LayerSum<linquant8>;
template class LayerSum<linquant32>;

}  // namespace Perceptron
