#include "libvorn/ostrel/eeprom_interface.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Ostrel {
namespace {

bool Beyond(size_t pos, size_t len, size_t size) { return pos > size || len > size - pos; }

}  // namespace

MemBuf::MemBuf(size_t n) {
  auto block = std::make_shared<Block>();
  block->data = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
  if (block->data == nullptr) throw std::bad_alloc();
  block->length = n;
  block->release = std::free;
  block_ = std::move(block);
}

MemBuf EepromBase::Read(size_t pos, size_t len) {
  if (Beyond(pos, len, image_.size())) throw std::overflow_error("EEPROM error: attempt to read out of bounds");
  MemBuf copy(len);
  if (len != 0) std::memcpy(copy.data(), image_.data() + pos, len);
  return copy;
}

void EepromBase::Write(size_t pos, const uint8_t* data, size_t len) {
  if (Beyond(pos, len, image_.size())) throw std::overflow_error("EEPROM error: attempt to write out of bounds");
  if (len != 0) std::memcpy(image_.data() + pos, data, len);
}

}  // namespace Ostrel
