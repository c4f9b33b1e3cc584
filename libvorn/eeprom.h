#pragma once
// The camera's EEPROM for the light-compensation code (CX3Eeprom), over the
// EEPROM interface of the image library (MemBuf, EepromInterface,
// EepromBase, crc32).

#include <cstddef>
#include <cstdint>

#include "libvorn/ostrel/eeprom_interface.h"

// The camera's EEPROM: reads land at the start of the cache buffer (which is
// returned itself); writes go to the camera in pages. Camera failures are
// not reported: a failed read leaves the cache as it was, and a failed page
// ends a write. LastError keeps the first failed command's code for callers
// that must not report such a write as done.
class CX3Eeprom : public Ostrel::EepromBase {
 public:
  CX3Eeprom(int32_t did, Ostrel::MemBuf cache) : EepromBase(std::move(cache)), did_(did) {}
  Ostrel::MemBuf Read(size_t pos, size_t len) override;
  void Write(size_t pos, const uint8_t* data, size_t len) override;
  int32_t LastError() const { return last_error_; }

 private:
  void Note(int32_t code) {
    if (last_error_ == 0) last_error_ = code;
  }

  int32_t did_;
  int32_t last_error_ = 0;
};
