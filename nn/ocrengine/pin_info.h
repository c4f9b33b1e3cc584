#pragma once
// The reference descriptors ("pins") of the descriptor cell interpreter and
// the two files they come from:
//   - a serialized pb.DescrFeatures message (proto/descr_features.proto):
//     descriptor length L, pin count N, the components of all pins (floats,
//     bytes, or bytes with a scale and per-component offsets that turn them
//     into floats) and one code per pin;
//   - a JSON object whose keys are character codes in decimal and whose
//     values are arrays of descriptors (arrays of numbers): {"48": [[...],
//     [...]]} gives two pins of the digit zero. Keys are taken shortest
//     first, keys of one length by their bytes (numeric order for plain
//     numbers), descriptors in array order.

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_node.h"

namespace qz::ocr {

// The kinds of components.
inline constexpr std::int32_t kRealDescriptors = 1;
inline constexpr std::int32_t kByteDescriptors = 2;

struct PinInfo {
  std::uint16_t code_ = 0;
  std::int32_t type_ = kRealDescriptors;
  std::vector<float> descriptors_;             // kRealDescriptors
  std::vector<std::uint8_t> uint_descriptors_;  // kByteDescriptors
};

// The pins of a message's bytes with components of the given kind. Throws
// std::runtime_error: "No real32 descriptors in .pb found\n" or "No uint8
// descriptors in .pb found\n" when the components the kind needs are absent
// (and there is at least one pin); "Pins file <name>: ..." for bytes that do
// not parse and for arrays shorter than the pins, codes or offsets they
// declare, found before any pin is made. Missing length or count fields read
// as 0.
std::vector<PinInfo> ReadPinsMessage(const std::string& bytes, std::int32_t type, const std::string& name);

// The pins of a JSON object. A key that is not a number throws
// std::invalid_argument "stoul", one out of range std::out_of_range
// "stoul"; codes keep their low 16 bits. Byte components keep the low 8 bits
// of each number truncated toward zero (300 gives 44, -1 gives 255; NaN and
// numbers beyond 32 bits give 0).
std::vector<PinInfo> ReadPinsJson(const yajl::Node& root, std::int32_t type);

}  // namespace qz::ocr
