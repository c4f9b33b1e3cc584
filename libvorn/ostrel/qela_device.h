#pragma once
// The QELA processors of a device, and the EEPROM block that keeps their
// maps. Block layout (multi-byte fields little-endian):
//   0   8 bytes zero (anything else is an older, unsupported layout)
//   8   u16 magic 0xEE01
//   10  4 bytes zero
//   14  i64 time of the last write, seconds since 1970-01-01 UTC
//   22  the records (qela_serializer.h), one per (light, type), lights in
//       ascending order and, within a light, types in ascending order.
// No checksum is stored; each record's CRC-32 is printed when it is read or
// written.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "libvorn/ostrel/eeprom_interface.h"
#include "libvorn/ostrel/light.h"
#include "libvorn/ostrel/qela_ip.h"
#include "libvorn/ostrel/qela_serializer.h"

namespace Ostrel {

inline constexpr unsigned long kQelaEepromMagic = 0xEE01;
inline constexpr size_t kQelaBlockHeader = 22;

class QelaDeviceInterface {
 public:
  virtual std::set<Light> GetLightTypes() const = 0;
  virtual std::vector<QELA::Type> GetQelaTypes(Light light) const = 0;
  virtual QELA::IP& GetQelaIp(Light light, QELA::Type type) = 0;
  virtual std::vector<uint32_t> GetLightPatterns(Light light, QELA::Type type) const = 0;

 protected:
  ~QelaDeviceInterface() = default;
};

class QelaEnabledBase : public QelaDeviceInterface {
 public:
  std::set<Light> GetLightTypes() const override;
  std::vector<QELA::Type> GetQelaTypes(Light light) const override;
  // std::out_of_range ("map::at") for a light or type the device lacks.
  QELA::IP& GetQelaIp(Light light, QELA::Type type) override;

 protected:
  ~QelaEnabledBase() = default;

  std::map<Light, std::map<QELA::Type, QELA::IP>> processors;
};

class EepromSettingsProvider {
 public:
  virtual size_t GetEepromSettingsAddress() const = 0;
  virtual size_t GetEepromSettingsSize() const = 0;

 protected:
  ~EepromSettingsProvider() = default;
};

class QelaEepromEnabledBase : public QelaEnabledBase, public EepromSettingsProvider {
 public:
  QelaEepromEnabledBase();

  // Loads every processor from the block. std::runtime_error "LEGACY EEPROM
  // FORMAT NOT SUPPORTED YET" or "Wrong EEPROM magic" before any processor
  // is touched; a bad record ends the reading there.
  virtual void ReadSettings(EepromInterface* eeprom);
  // Writes the records of changed processors (and then the header with the
  // time); nothing at all when none changed. std::runtime_error "ip saving
  // error: eeprom too small" when a record does not fit.
  virtual void WriteSettings(EepromInterface* eeprom);
  virtual QELA::Serializer GetSerializer(unsigned long magic, Light light, QELA::Type type) = 0;

  // Whether a processor's map changed since it was read or written.
  bool IsDirty(Light light, QELA::Type type);

 protected:
  ~QelaEepromEnabledBase() = default;

  std::map<Light, std::map<QELA::Type, bool>> dirty;
};

}  // namespace Ostrel
