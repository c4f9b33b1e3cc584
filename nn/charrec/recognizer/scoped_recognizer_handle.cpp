#include "nn/charrec/scoped_recognizer_handle.h"

#include <climits>
#include <stdexcept>
#include <string>

#include "piximg/result_codes.h"

namespace qz::arch {

template <>
std::shared_ptr<ScopedRecognizerHandle> CreateComponent<ScopedRecognizerHandle>(const FilePath& file) {
  const std::string bytes = file.GetBinaryFileContentAsString();
  auto handle = std::make_shared<ScopedRecognizerHandle>();
  // A file the interface's 32-bit size cannot describe is refused whole,
  // never cut to a prefix.
  const int result = bytes.size() > static_cast<std::size_t>(INT32_MAX)
                         ? -1
                         : MinCharRecogCreateFromProtobuf(&handle->recognizer, bytes.data(),
                                                          static_cast<std::int32_t>(bytes.size()));
  if (result < 0) {
    throw std::runtime_error(piximg::FormatFailedCall("MinCharRecogCreateFromProtobuf", __PRETTY_FUNCTION__,
                                                      __LINE__, CoreResultToString(result)) +
                             ". Extra info: Failed to initialize recognizer from path: " + file.GetPath());
  }
  return handle;
}

}  // namespace qz::arch
