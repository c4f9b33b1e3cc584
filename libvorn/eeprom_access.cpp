#include "libvorn/eeprom_access.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "libvorn/api_guard.h"
#include "libvorn/capture_thread.h"
#include "libvorn/commands.h"
#include "libvorn/file_helpers.h"
#include "libvorn/libvorn.h"
#include "libvorn/log_msg.h"
#include "libvorn/settings.h"

namespace vorn {
namespace {

constexpr uint32_t kSerialAddress = 0x300;
constexpr uint16_t kSerialLength = 11;
constexpr uint32_t kProductAddress = 0x310;
constexpr uint16_t kProductLength = 8;
constexpr uint32_t kDeviceIdAddress = 0x10D;
constexpr uint32_t kDeviceVersionAddress = 0x10B;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

int32_t PageCommand(Camera& camera, uint8_t code, uint32_t address, uint8_t length, uint8_t* block) {
  block[0] = code;
  block[1] = static_cast<uint8_t>(address >> 16);
  block[2] = static_cast<uint8_t>(address >> 8);
  block[3] = static_cast<uint8_t>(address);
  block[5] = length;
  return SendCommandOn(camera, block);
}

int32_t ReadPage(Camera& camera, uint32_t address, uint8_t length, uint8_t* out) {
  uint8_t block[kBlockSize] = {};
  const int32_t r = PageCommand(camera, 0xE4, address, length, block);
  if (r == 0) std::memcpy(out, block + 6, length);
  return r;
}

int32_t WritePage(Camera& camera, uint32_t address, uint8_t length, const uint8_t* data) {
  uint8_t block[kBlockSize] = {};
  std::memcpy(block + 6, data, length);
  return PageCommand(camera, 0xE5, address, length, block);
}

// Writes a text field byte by byte (bank 3), blanks after the text's end.
int32_t SetUsbString(int32_t did, const char* text, uint32_t address, uint16_t length, bool serial) {
  print_log_msg(LOG_VERBOSE, serial ? "SetUsbSerialNumber" : "SetUsbProduct");
  if (AccessLevel < kAccessFactory) return KR_FAILED;
  int32_t code = KR_OK;
  std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
  if (!camera) return code;
  if (text == nullptr) return KR_BADARG;
  bool ended = false;
  for (uint16_t i = 0; i < length; ++i) {
    if (!ended && text[i] == '\0') ended = true;
    const uint8_t byte = ended ? ' ' : static_cast<uint8_t>(text[i]);
    const int32_t r = SendCode(*camera, 0xE1, {{1, 3}, {2, static_cast<uint8_t>(address + i)}, {3, byte}});
    if (r != 0) return r;
  }
  if (serial) camera->SetUSBSerial(ToWide(std::string(text, ::strnlen(text, kSerialLength))));
  return KR_OK;
}

}  // namespace

int32_t DumpRegionEEPROM32(Camera& camera, uint32_t address, uint32_t length, uint8_t* out) {
  if (out == nullptr) return -101;
  for (uint32_t offset = 0; offset < length; offset += kPageBytes) {
    const uint32_t piece = length - offset < kPageBytes ? length - offset : kPageBytes;
    const int32_t r = ReadPage(camera, address + offset, static_cast<uint8_t>(piece), out + offset);
    if (r != 0) return -r;
  }
  return 0;
}

int32_t WriteRegionEEPROM32(Camera& camera, uint32_t address, const uint8_t* data, size_t length) {
  for (size_t offset = 0; offset < length; offset += kPageBytes) {
    const size_t piece = length - offset < kPageBytes ? length - offset : kPageBytes;
    const int32_t r =
        WritePage(camera, address + static_cast<uint32_t>(offset), static_cast<uint8_t>(piece), data + offset);
    if (r != 0) return r;
  }
  return 0;
}

int32_t CopyRegionEEPROM(Camera& camera, uint16_t from, uint16_t to) {
  uint8_t piece[kPageBytes];
  for (uint32_t offset = 0; offset < kRegionBytes; offset += kPageBytes) {
    const uint8_t n = static_cast<uint8_t>(kRegionBytes - offset < kPageBytes ? kRegionBytes - offset : kPageBytes);
    int32_t r = ReadPage(camera, from + offset, n, piece);
    if (r != 0) return r;
    r = WritePage(camera, to + offset, n, piece);
    if (r != 0) return r;
  }
  return 0;
}

int32_t GetRegion(EEPROM_REG_DESC* desc, uint16_t region, const uint8_t* image, size_t size) {
  if (size < kImageHeader || image == nullptr || desc == nullptr || region == 0) return -1;
  if ((image[0] | image[1] << 8) != kImageMagic) return -1;
  const uint16_t mask = Be16(image + 2);
  if ((mask & region) == 0) return -1;
  size_t pos = kImageHeader;
  size_t remaining = size - kImageHeader;
  for (int bit = 0; bit < 16; ++bit) {
    const uint16_t value = static_cast<uint16_t>(1u << bit);
    if (!(mask & value)) continue;
    if (remaining < 4) return -1;
    const uint16_t length = Be16(image + pos + 2);
    if (length > remaining - 4) return -1;
    if (value == region) {
      desc->region = region;
      desc->start = Be16(image + pos);
      desc->length = length;
      desc->data = image + pos + 4;
      return 0;
    }
    pos += 4u + length;
    remaining -= 4u + length;
    if (remaining == 0) return -1;
  }
  return -1;
}

int32_t GetUsbString(Camera& camera, char* buf, size_t size, uint16_t address, uint16_t length) {
  std::vector<uint8_t> raw(static_cast<size_t>(length) + 1, 0);
  const int32_t r = DumpRegionEEPROM32(camera, address, length, raw.data());
  if (r != 0) return r < 0 ? r : -r;
  const char* text = reinterpret_cast<const char*>(raw.data());
  size_t end = ::strnlen(text, length);
  size_t begin = 0;
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  const size_t need = end - begin + 1;
  if (buf == nullptr) return static_cast<int32_t>(need);
  if (size < need) return -3;
  std::memcpy(buf, text + begin, end - begin);
  buf[end - begin] = '\0';
  return 0;
}

}  // namespace vorn

using namespace vorn;

namespace {

int32_t NegatedLookup(int32_t did, std::shared_ptr<Camera>& camera) {
  int32_t code = KR_OK;
  camera = LoadedCamera(did, &code);
  return camera ? 0 : -code;
}

}  // namespace

extern "C" {

int32_t SetAccessKey(int32_t code) {
  return VORN_GUARDED(KR_FAILED, {
    const Settings settings = CurrentSettings();
    if (code == 0) {
      AccessLevel = kAccessNone;
    } else if (code == settings.factory_code) {
      AccessLevel = kAccessFactory;
    } else if (code == settings.service_code) {
      AccessLevel = kAccessService;
    } else {
      return KR_FAILED;
    }
    return KR_OK;
  });
}

int32_t DumpEEPROM(int32_t did, uint32_t regions, uint8_t* out, size_t size) {
  return VORN_GUARDED(-1, {
    if (AccessLevel < kAccessService) return -1;
    const bool first = regions & 1, second = regions & 2;
    const size_t needed = kImageHeader + (first ? 772u : 0u) + (second ? 772u : 0u);
    if (out == nullptr) return static_cast<int32_t>(needed);
    if (size < needed) return -3;
    std::shared_ptr<Camera> camera;
    if (const int32_t r = NegatedLookup(did, camera)) return r;
    std::memset(out, 0, kImageHeader);
    out[0] = static_cast<uint8_t>(kImageMagic & 0xFF);
    out[1] = static_cast<uint8_t>(kImageMagic >> 8);
    PutBe16(out + 2, static_cast<uint16_t>(regions & 3));
    uint8_t* entry = out + kImageHeader;
    for (const auto& [selected, start] : {std::pair{first, kSettingsRegion}, std::pair{second, kFactoryRegion}}) {
      if (!selected) continue;
      PutBe16(entry, static_cast<uint16_t>(start));
      PutBe16(entry + 2, static_cast<uint16_t>(kRegionBytes));
      const int32_t r = DumpRegionEEPROM32(*camera, start, kRegionBytes, entry + 4);
      if (r < 0) return r;
      entry += 4 + kRegionBytes;
    }
    return static_cast<int32_t>(needed);
  });
}

int32_t UploadEEPROM(int32_t did, uint16_t regions, const uint8_t* image, size_t size) {
  return VORN_GUARDED(-1, {
    if (image == nullptr || size < 2) return -3;
    if ((image[0] | image[1] << 8) != kImageMagic) return -12;
    if (size < kImageHeader) return -3;
    const uint16_t mask = static_cast<uint16_t>(image[2] << 8 | image[3]);
    size_t pos = kImageHeader;
    size_t remaining = size - kImageHeader;
    std::shared_ptr<Camera> camera;
    for (int bit = 0; bit < 16; ++bit) {
      const uint16_t value = static_cast<uint16_t>(1u << bit);
      if (!(mask & value)) continue;
      if (remaining < 4) return -3;
      const uint16_t start = static_cast<uint16_t>(image[pos] << 8 | image[pos + 1]);
      const uint16_t length = static_cast<uint16_t>(image[pos + 2] << 8 | image[pos + 3]);
      if (length > remaining - 4) return -3;
      if ((regions & value) && length > 0) {
        if (!camera)
          if (const int32_t r = NegatedLookup(did, camera)) return r;
        const int32_t r = WriteRegionEEPROM32(*camera, start, image + pos + 4, length);
        if (r != 0) return -r;
      }
      pos += 4u + length;
      remaining -= 4u + length;
    }
    return 0;
  });
}

int32_t CompareRegions(uint16_t a, uint16_t b, const uint8_t* image, size_t size) {
  return VORN_GUARDED(-1, {
    EEPROM_REG_DESC first, second;
    if (GetRegion(&first, a, image, size) != 0 || GetRegion(&second, b, image, size) != 0) return -1;
    if (first.length != second.length) return -1;
    return std::memcmp(first.data, second.data, first.length) == 0 ? 0 : 65535;
  });
}

int32_t LoadFactorySettings(int32_t did) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    return CopyRegionEEPROM(*camera, kFactoryRegion, kSettingsRegion);
  });
}

int32_t SaveFactorySettings(int32_t did) {
  return VORN_GUARDED(KR_FAILED, {
    if (AccessLevel < kAccessFactory) return KR_FAILED;
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    return CopyRegionEEPROM(*camera, kSettingsRegion, kFactoryRegion);
  });
}

int32_t GetUsbSerialNumber(int32_t did, char* buf, size_t size) {
  return VORN_GUARDED(-1, {
    std::shared_ptr<Camera> camera;
    if (const int32_t r = NegatedLookup(did, camera)) return r;
    return GetUsbString(*camera, buf, size, kSerialAddress, kSerialLength);
  });
}

int32_t GetUsbProduct(int32_t did, char* buf, size_t size) {
  return VORN_GUARDED(-1, {
    std::shared_ptr<Camera> camera;
    if (const int32_t r = NegatedLookup(did, camera)) return r;
    return GetUsbString(*camera, buf, size, kProductAddress, kProductLength);
  });
}

int32_t SetUsbSerialNumber(int32_t did, const char* text) {
  return VORN_GUARDED(KR_FAILED, { return SetUsbString(did, text, kSerialAddress, kSerialLength, true); });
}

int32_t SetUsbProduct(int32_t did, const char* text) {
  return VORN_GUARDED(KR_FAILED, { return SetUsbString(did, text, kProductAddress, kProductLength, false); });
}

int32_t SetDeviceID(int32_t did, int32_t newId) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    // The EEPROM keeps 16 bits: a larger id would not survive a reopen.
    if (newId < 1 || newId > 0xFFFF) return KR_BADARG;
    if (!waitForThread(*camera, true)) return KR_TIMEOUT;
    camera->bThreadShouldStop = false;
    int32_t r = EepromWriteByte(*camera, kDeviceIdAddress, static_cast<uint8_t>(newId));
    if (r == 0) r = EepromWriteByte(*camera, kDeviceIdAddress + 1, static_cast<uint8_t>(newId >> 8));
    if (r != 0) return r;
    camera->DIDConCam = newId;
    print_log_msg(LOG_VERBOSE, "Start captureThread %d", newId);
    StartCaptureThread(camera);
    return waitForThread(*camera, false) ? KR_OK : KR_TIMEOUT;
  });
}

int32_t GetDeviceID(int32_t did, int32_t* out) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (out == nullptr) return KR_BADARG;
    uint8_t low = 0, high = 0;
    int32_t r = EepromReadByte(*camera, kDeviceIdAddress, &low);
    if (r == 0) r = EepromReadByte(*camera, kDeviceIdAddress + 1, &high);
    if (r != 0) return r;
    *out = high * 256 + low;
    return KR_OK;
  });
}

int32_t SetDeviceVer(int32_t did, int32_t version) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    int32_t r = EepromWriteByte(*camera, kDeviceVersionAddress, static_cast<uint8_t>(version));
    if (r == 0) r = EepromWriteByte(*camera, kDeviceVersionAddress + 1, static_cast<uint8_t>(version >> 8));
    if (r == 0) camera->DVerConCam = static_cast<uint16_t>(version);
    return r;
  });
}

}  // extern "C"
