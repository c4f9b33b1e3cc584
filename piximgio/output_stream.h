#pragma once
// The byte sink the in-memory encoders write into, and its one implementation,
// a growable buffer whose bytes are then taken out as one block (for Base64
// export of images).

#include <cstdint>
#include <vector>

namespace qz::image_io {

class OutputStreamInterface {
 public:
  virtual ~OutputStreamInterface() = default;
  // 0 when all length bytes were taken, any other value on failure.
  virtual int Write(const void* data, int length) = 0;
};

class ExtensibleBufferOutputStream : public OutputStreamInterface {
 public:
  // Appends; 0, or -1 for a negative length or null data. Storage at least
  // doubles when it grows; exhausted memory throws std::bad_alloc.
  int Write(const void* data, int length) override;

  // The first byte written, null while nothing has been written. Valid until
  // the next Write.
  const std::uint8_t* GetData() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::int64_t GetSize() const { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace qz::image_io
