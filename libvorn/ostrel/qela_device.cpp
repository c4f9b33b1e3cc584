#include "libvorn/ostrel/qela_device.h"

#include <ctime>
#include <stdexcept>

#include "libvorn/ostrel/log_line.h"
#include "libvorn/ostrel/utils.h"

namespace Ostrel {

std::set<Light> QelaEnabledBase::GetLightTypes() const {
  std::set<Light> lights;
  for (const auto& entry : processors) lights.insert(entry.first);
  return lights;
}

std::vector<QELA::Type> QelaEnabledBase::GetQelaTypes(Light light) const {
  std::vector<QELA::Type> types;
  for (const auto& [l, table] : processors)
    if (l == light)
      for (const auto& entry : table) types.push_back(entry.first);
  return types;
}

QELA::IP& QelaEnabledBase::GetQelaIp(Light light, QELA::Type type) { return processors.at(light).at(type); }

QelaEepromEnabledBase::QelaEepromEnabledBase() {
  for (const auto& [light, table] : processors)
    for (const auto& entry : table) dirty[light][entry.first] = false;
}

bool QelaEepromEnabledBase::IsDirty(Light light, QELA::Type type) { return dirty[light][type]; }

void QelaEepromEnabledBase::ReadSettings(EepromInterface* eeprom) {
  const size_t address = GetEepromSettingsAddress();
  const size_t block_size = GetEepromSettingsSize();
  MemBuf block = eeprom->Read(address, block_size);
  const uint8_t* p = block.data();
  // The buffer may be longer than the block (a cache): records never reach
  // past the block itself.
  const size_t length = block.size() < block_size ? block.size() : block_size;
  if (p == nullptr || length < kQelaBlockHeader) throw std::runtime_error("Wrong EEPROM magic");
  uint64_t legacy = 0;
  for (int i = 0; i < 8; ++i) legacy |= uint64_t{p[i]} << (8 * i);
  if (legacy != 0) throw std::runtime_error("LEGACY EEPROM FORMAT NOT SUPPORTED YET");
  if ((p[8] | p[9] << 8) != static_cast<int>(kQelaEepromMagic)) throw std::runtime_error("Wrong EEPROM magic");
  size_t position = kQelaBlockHeader;
  size_t left = length - kQelaBlockHeader;
  for (const Light light : GetLightTypes()) {
    for (const QELA::Type type : GetQelaTypes(light)) {
      QELA::IP& ip = GetQelaIp(light, type);
      QELA::Serializer serializer = GetSerializer(kQelaEepromMagic, light, type);
      const size_t n = serializer.load(ip, p + position, left);
      dirty[light][type] = false;
      LogLine(LogLevel::Info, Utils::Format("load light_type: %d, qela_type: %d, size: %zu, crc32: 0x%08x\n",
                                     static_cast<int>(light), static_cast<int>(type), n, crc32(0, p + position, n)));
      position += n;
      left -= n;
    }
  }
}

void QelaEepromEnabledBase::WriteSettings(EepromInterface* eeprom) {
  const size_t address = GetEepromSettingsAddress();
  const size_t block_size = GetEepromSettingsSize();
  size_t offset = kQelaBlockHeader;
  size_t left = block_size > kQelaBlockHeader ? block_size - kQelaBlockHeader : 0;
  bool written = false;
  for (const Light light : GetLightTypes()) {
    for (const QELA::Type type : GetQelaTypes(light)) {
      QELA::IP& ip = GetQelaIp(light, type);
      const QELA::Serializer serializer = GetSerializer(kQelaEepromMagic, light, type);
      const MemBuf record = serializer.save(ip);
      if (left < record.size()) throw std::runtime_error("ip saving error: eeprom too small");
      if (dirty[light][type]) {
        eeprom->Write(address + offset, record.data(), record.size());
        LogLine(LogLevel::Info, Utils::Format("save light_type: %d, qela_type: %d, size: %zu, crc32: 0x%08x\n",
                                       static_cast<int>(light), static_cast<int>(type), record.size(),
                                       crc32(0, record.data(), record.size())));
        dirty[light][type] = false;
        written = true;
      }
      offset += record.size();
      left -= record.size();
    }
  }
  if (!written) return;
  uint8_t header[kQelaBlockHeader] = {};
  header[8] = static_cast<uint8_t>(kQelaEepromMagic & 0xFF);
  header[9] = static_cast<uint8_t>(kQelaEepromMagic >> 8);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (int i = 0; i < 8; ++i) header[14 + i] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (8 * i));
  eeprom->Write(address, header, sizeof header);
  eeprom->Flush();
}

}  // namespace Ostrel
