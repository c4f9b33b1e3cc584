#pragma once
// What every layer kind shares when it reads its model message and describes
// itself, and the conversion of float results to integer codes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nn/perceptron/abstract_layer.h"
#include "nn/perceptron/recognizer.pb.h"
#include "piximg/warp_support.h"

namespace Perceptron::internal {

using LayerMessage = pb::Recognizer_NeuralNetworkLayer;

// Every float-to-code conversion of the layers: truncation toward zero, and a
// NaN or a value outside the int32 range gives -2147483648 (the processor's
// own conversion, so the vector paths agree lane by lane); the callers then
// apply their code limits.
using piximg_warp::TruncToInt32;

inline std::uint8_t ClampToByte(std::int64_t v) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// The comma-separated layer indices of a model's inputs text. A piece runs up
// to the next comma after its first character, and reads as a decimal number
// with leading blanks and a sign (0 without digits; saturated to int32), so
// "4,7" gives 4 and 7, "4," gives 4, ",4" gives 0 and "4,,7" gives 4 and 0.
std::vector<std::int32_t> ParseInputsText(const std::string& text);

// The common reading of a layer message: inputs from the inputs text unless
// sequential_inputs is set or the text is absent, else the layer before
// (none at index 0).
void LoadInputs(AbstractLayer& layer, const LayerMessage& message, int layer_index, bool sequential_inputs);
// range_begin and range_end, -1 when absent.
void LoadRange(AbstractLayer& layer, const LayerMessage& message);
// The input channels and input size fields (-1 when absent), copied to the
// output shape: the reading of the kinds that keep their shape.
void LoadShapePreservingShape(AbstractLayer& layer, const LayerMessage& message);

// The output shape of the kinds that keep their shape: the info's input
// width, height and channels.
void KeepShape(AdditionalInfo& info);

// The fields every kind writes: shapes, channels, range, buffer_size,
// parallel off, one thread, first_input and inputs.
void FillCommonInfo(const AbstractLayer& layer, AdditionalInfo& info);
// The common fields plus the geometry of a kind without spatial parameters
// (padding and kernel 0, strides, sub-pixels and regions 1) and cleared
// quantisation fields.
void FillNonSpatialInfo(const AbstractLayer& layer, AdditionalInfo& info);

// The number of values the message's weight encoding holds, -1 when its bytes
// lack their zero point. Checked before anything is sized by the declared
// shape, so a model cannot make a layer reserve more than its file holds.
std::int64_t AvailableWeights(const LayerMessage& message);
// The first count values of the weight table as floats (integers over their
// divisor, bytes less their zero point times the scale, or the floats), or
// false when the encoding holds fewer or lacks the zero point of its bytes.
bool DecodeFloatWeights(const LayerMessage& message, std::int64_t count, std::vector<float>& values);

// Writes `message` and a line end to the standard error stream and flushes.
void ReportLoadError(const std::string& message);

}  // namespace Perceptron::internal
