#pragma once
// Reading a character-recognizer model (one serialized pb.Recognizer) from
// bytes that come from outside: the parser runs under explicit limits, never
// the protobuf library's defaults.

#include <cstdint>

#include "nn/perceptron/recognizer.pb.h"

namespace Perceptron {

// The deepest message nesting a model may have. The schema nests three levels
// (model, layer, size pair); anything deeper is not a model.
inline constexpr int kModelRecursionLimit = 8;

// Parses `size` bytes at `data` into `model` (cleared first). The total-bytes
// limit is size + 1, so a model of any size that fits the buffer is accepted.
// False for a null pointer, a negative size, malformed or truncated bytes and
// a missing required field anywhere in the message.
bool ParseRecognizerModel(const void* data, std::int64_t size, pb::Recognizer& model);

}  // namespace Perceptron
