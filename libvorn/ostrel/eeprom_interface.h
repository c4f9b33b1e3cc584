#pragma once
// EEPROM access for the light-compensation code: the shared byte block
// MemBuf, the EEPROM interface, an EEPROM image held in memory (EepromBase)
// and the CRC-32 of its records. The camera's own EEPROM (CX3Eeprom) is in
// libvorn/eeprom.h.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ostrel {

// A shared handle to one byte block allocated with malloc; copies share the
// block, which is freed with the last handle.
class MemBuf {
 public:
  MemBuf() = default;
  // Allocates n bytes (std::bad_alloc when that fails).
  explicit MemBuf(size_t n);

  uint8_t* data() const { return block_ ? block_->data : nullptr; }
  size_t size() const { return block_ ? block_->length : 0; }

 private:
  struct Block {
    uint8_t* data = nullptr;
    size_t length = 0;
    void (*release)(void*) = nullptr;
    ~Block() {
      if (data != nullptr && release != nullptr) release(data);
    }
  };
  std::shared_ptr<Block> block_;
};

class EepromInterface {
 public:
  virtual ~EepromInterface() = default;
  virtual size_t GetSize() const = 0;
  virtual MemBuf Read(size_t pos, size_t len) = 0;
  virtual void Write(size_t pos, const uint8_t* data, size_t len) = 0;
  virtual void Flush() = 0;
  virtual void InvalidateCache() = 0;
};

// An EEPROM image in memory. Reads and writes beyond it raise
// std::overflow_error.
class EepromBase : public EepromInterface {
 public:
  explicit EepromBase(MemBuf image) : image_(std::move(image)) {}
  size_t GetSize() const override { return image_.size(); }
  MemBuf Read(size_t pos, size_t len) override;
  void Write(size_t pos, const uint8_t* data, size_t len) override;
  void Flush() override {}
  void InvalidateCache() override {}

 protected:
  MemBuf image_;
};

// CRC-32 (IEEE 802.3, reflected 0xEDB88320) continued from `crc`.
uint32_t crc32(uint32_t crc, const void* data, size_t n);

}  // namespace Ostrel
