#include "libvorn/eeprom.h"

#include <stdexcept>

#include "libvorn/camera_table.h"
#include "libvorn/eeprom_access.h"

Ostrel::MemBuf CX3Eeprom::Read(size_t pos, size_t len) {
  if (len > image_.size()) throw std::overflow_error("EEPROM error: attempt to read out of bounds");
  int32_t code = 0;
  if (std::shared_ptr<vorn::Camera> camera = vorn::CommandTarget(did_, &code)) {
    const int32_t r =
        vorn::DumpRegionEEPROM32(*camera, static_cast<uint32_t>(pos), static_cast<uint32_t>(len), image_.data());
    Note(r < 0 ? -r : r);
  } else {
    Note(code);
  }
  return image_;
}

void CX3Eeprom::Write(size_t pos, const uint8_t* data, size_t len) {
  int32_t code = 0;
  if (std::shared_ptr<vorn::Camera> camera = vorn::CommandTarget(did_, &code))
    Note(vorn::WriteRegionEEPROM32(*camera, static_cast<uint32_t>(pos), data, len));
  else
    Note(code);
}
