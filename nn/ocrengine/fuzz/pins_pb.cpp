// Any bytes as a pins message, read with float and with byte components:
// reading never crashes, overreads or allocates beyond what the bytes hold,
// and either refuses the bytes with std::runtime_error or gives pins whose
// components the message really carries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/ocrengine/pin_info.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::int32_t type : {qz::ocr::kRealDescriptors, qz::ocr::kByteDescriptors}) {
    try {
      const std::vector<qz::ocr::PinInfo> pins = qz::ocr::ReadPinsMessage(bytes, type, "fuzz.pb");
      std::size_t components = 0;
      for (const qz::ocr::PinInfo& pin : pins) {
        Require(pin.type_ == type);
        components += type == qz::ocr::kRealDescriptors ? pin.descriptors_.size() : pin.uint_descriptors_.size();
      }
      // Every component came from the message: 4 bytes per float, 1 per byte.
      Require(components <= size);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
