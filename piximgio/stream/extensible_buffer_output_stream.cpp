#include "piximgio/output_stream.h"

#include "piximg/pix_img.h"

namespace qz::image_io {

int ExtensibleBufferOutputStream::Write(const void* data, int length) {
  if (length == 0) return 0;
  if (length < 0 || data == nullptr) return piximg::CONTRACT_VIOLATION;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The vector's range insertion grows to size + max(size, length), the
  // doubling this buffer promises.
  bytes_.insert(bytes_.end(), bytes, bytes + length);
  return 0;
}

}  // namespace qz::image_io
