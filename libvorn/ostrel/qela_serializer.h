#pragma once
// One QELA processor as an EEPROM record. Multi-byte fields little-endian:
//   0  u16 record length (header and samples)
//   2  u8  layout: 0 map only, 1 map and band
//   3  u8  light          4  u8 QELA type
//   5  u8  map pixel format (7, Gray16)
//   6  u8  black level
//   7  u16 stored map width     9  u16 stored map height
//   layout 1 only: 11 u16 band width, 13 u16 band height,
//                  15 u8 band top percent, 16 u8 band height percent
//   then the reduced map (and for layout 1 the reduced band), u16 samples
//   row by row.
// The band is a horizontal strip of the map stored a second time at its own
// resolution; on loading it replaces that strip of the enlarged map.

#include <cstddef>
#include <cstdint>

#include "libvorn/ostrel/eeprom_interface.h"
#include "libvorn/ostrel/light.h"
#include "libvorn/ostrel/qela_ip.h"

namespace Ostrel::QELA {

struct Serializer {
  uint32_t ipType = 0;
  Light light{};
  Type qelaType{};
  size_t mapWidth = 0;
  size_t mapHeight = 0;
  size_t bandWidth = 0;
  size_t bandHeight = 0;
  size_t bandTopPercent = 0;
  size_t bandHeightPercent = 0;

  // The record of the processor: its map reduced to mapWidth x mapHeight
  // (layout 1: and the band reduced to bandWidth x bandHeight).
  // std::runtime_error "Unknown type of IP" for another layout, and for
  // parameters that do not fit the record's fields.
  MemBuf save(const IP& ip) const;

  // Fills the processor from the record at `record`, of which `bytesLeft`
  // bytes may be read: the black level, the stored map enlarged to the
  // processor's map size, for layout 1 with the band laid over its strip.
  // Returns the record's length. A record whose sizes reach past `bytesLeft`,
  // or a processor without a map, throws std::runtime_error and leaves the
  // processor as it was.
  size_t load(IP& ip, const uint8_t* record, size_t bytesLeft);
};

}  // namespace Ostrel::QELA
