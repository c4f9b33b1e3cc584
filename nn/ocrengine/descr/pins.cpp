// Reading pins from a descriptor message or a JSON object.

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "nn/ocrengine/pin_info.h"
#include "nn/ocrengine/proto/descr_features.pb.h"

namespace qz::ocr {
namespace {

// Float to int32 toward zero; NaN and values beyond int32 give INT32_MIN.
std::int32_t TruncToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Double to float; numbers beyond float's range become infinities of their
// sign rather than an undefined narrowing.
float ToFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::infinity();
  if (value < -kLargest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

[[noreturn]] void Refuse(const std::string& name, const std::string& what) {
  throw std::runtime_error("Pins file " + name + ": " + what);
}

}  // namespace

std::vector<PinInfo> ReadPinsMessage(const std::string& bytes, std::int32_t type, const std::string& name) {
  pb::DescrFeatures message;
  {
    google::protobuf::io::CodedInputStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                  static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
    // The message has no nested messages: its whole size and no recursion.
    stream.SetTotalBytesLimit(static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
    stream.SetRecursionLimit(1);
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX) || !message.MergePartialFromCodedStream(&stream) ||
        !stream.ConsumedEntireMessage()) {
      Refuse(name, "not a valid descriptor message (malformed or truncated)");
    }
  }
  const std::uint64_t length = message.descriptor_length();
  const std::uint64_t count = message.pin_count();
  const bool quantised = message.has_quant_scale() && message.quant_offsets_size() > 0;
  if (count > 0) {
    if (type == kRealDescriptors && !quantised && message.real32_descriptors_size() == 0) {
      throw std::runtime_error("No real32 descriptors in .pb found\n");
    }
    if ((type == kByteDescriptors || quantised) && !message.has_uint8_descriptors()) {
      throw std::runtime_error("No uint8 descriptors in .pb found\n");
    }
  }
  // Every array must hold what the pins need before any pin is made: a count
  // of a billion pins over a few bytes allocates nothing.
  const std::uint64_t components = count * length;  // both below 2^32
  if (static_cast<std::uint64_t>(message.codes_size()) < count) {
    Refuse(name, std::to_string(message.codes_size()) + " codes for " + std::to_string(count) + " pins");
  }
  if (type == kRealDescriptors && !quantised &&
      static_cast<std::uint64_t>(message.real32_descriptors_size()) < components) {
    Refuse(name, std::to_string(message.real32_descriptors_size()) + " float components for " +
                     std::to_string(count) + " pins of " + std::to_string(length));
  }
  if ((type == kByteDescriptors || quantised) && message.uint8_descriptors().size() < components) {
    Refuse(name, std::to_string(message.uint8_descriptors().size()) + " byte components for " +
                     std::to_string(count) + " pins of " + std::to_string(length));
  }
  if (type == kRealDescriptors && quantised && count > 0 &&
      static_cast<std::uint64_t>(message.quant_offsets_size()) < length) {
    Refuse(name, std::to_string(message.quant_offsets_size()) + " offsets for descriptors of " +
                     std::to_string(length));
  }

  std::vector<PinInfo> pins;
  pins.reserve(count);
  const std::string& bytes_of_pins = message.uint8_descriptors();
  for (std::uint64_t i = 0; i < count; ++i) {
    PinInfo pin;
    pin.code_ = static_cast<std::uint16_t>(message.codes(static_cast<int>(i)));
    pin.type_ = type;
    const std::uint64_t first = i * length;
    if (type == kRealDescriptors) {
      pin.descriptors_.resize(length);
      for (std::uint64_t j = 0; j < length; ++j) {
        if (quantised) {
          const auto byte = static_cast<std::uint8_t>(bytes_of_pins[first + j]);
          pin.descriptors_[j] =
              (static_cast<float>(byte) - message.quant_offsets(static_cast<int>(j))) / message.quant_scale();
        } else {
          pin.descriptors_[j] = message.real32_descriptors(static_cast<int>(first + j));
        }
      }
    } else {
      pin.uint_descriptors_.assign(bytes_of_pins.begin() + static_cast<std::ptrdiff_t>(first),
                                   bytes_of_pins.begin() + static_cast<std::ptrdiff_t>(first + length));
    }
    pins.push_back(std::move(pin));
  }
  return pins;
}

std::vector<PinInfo> ReadPinsJson(const yajl::Node& root, std::int32_t type) {
  std::vector<std::string> keys;
  root.GetKeys(keys);
  // Shorter keys first, keys of one length by their bytes: numeric order for
  // plain decimal codes, whatever order the file lists them in.
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::vector<PinInfo> pins;
  pins.reserve(keys.size());
  std::vector<double> numbers;
  for (const std::string& key : keys) {
    const auto code = static_cast<std::uint16_t>(std::stoul(key));
    const yajl::Node descriptors = root.Child(key);
    const std::size_t count = descriptors.Length();
    for (std::size_t i = 0; i < count; ++i) {
      descriptors.At(i).ToVector(numbers);
      PinInfo pin;
      pin.code_ = code;
      pin.type_ = type;
      if (type == kRealDescriptors) {
        pin.descriptors_.resize(numbers.size());
        for (std::size_t j = 0; j < numbers.size(); ++j) pin.descriptors_[j] = ToFloat(numbers[j]);
      } else {
        pin.uint_descriptors_.resize(numbers.size());
        for (std::size_t j = 0; j < numbers.size(); ++j) {
          pin.uint_descriptors_[j] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(TruncToInt32(numbers[j])));
        }
      }
      pins.push_back(std::move(pin));
    }
  }
  return pins;
}

}  // namespace qz::ocr
