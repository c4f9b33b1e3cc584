#include "piximgio/front/path_forms.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "piximgio/image_file_io.h"

namespace piximgio {

namespace {

struct DeviceRegistry {
  std::mutex mutex;
  std::vector<ImageDevice*> devices;
};

DeviceRegistry& Registry() {
  static DeviceRegistry registry;
  return registry;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The C library's pointer conversion: white space, an optional 0x, hex digits.
bool ParseAddress(const char*& p, std::uintptr_t& value) {
  while (IsSpace(*p)) ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2])) p += 2;
  if (!IsHexDigit(*p)) return false;
  value = 0;
  for (; IsHexDigit(*p); ++p) {
    if (value > (UINTPTR_MAX >> 4)) return false;
    value = (value << 4) | static_cast<std::uintptr_t>(HexValue(*p));
  }
  return true;
}

bool ParseCount(const char*& p, std::uint64_t& value) {
  while (IsSpace(*p)) ++p;
  if (*p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// -6 unless the path gives the address of a registered device.
int FindDevice(const char* path, ImageDevice** device) {
  if (std::strncmp(path, "dev://", 6) != 0) return piximg::INTERNAL_ERROR;
  const char* p = path + 6;
  std::uintptr_t address = 0;
  if (!ParseAddress(p, address) || address == 0) return piximg::INTERNAL_ERROR;
  DeviceRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = std::find_if(registry.devices.begin(), registry.devices.end(), [&](ImageDevice* d) {
    return reinterpret_cast<std::uintptr_t>(d) == address;
  });
  if (it == registry.devices.end()) return piximg::INTERNAL_ERROR;
  *device = *it;
  return 0;
}

}  // namespace

void RegisterImageDevice(ImageDevice* device) {
  if (device == nullptr) return;
  DeviceRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (std::find(registry.devices.begin(), registry.devices.end(), device) == registry.devices.end()) {
    registry.devices.push_back(device);
  }
}

void UnregisterImageDevice(ImageDevice* device) {
  DeviceRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.devices.erase(std::remove(registry.devices.begin(), registry.devices.end(), device),
                         registry.devices.end());
}

int ParseMemUri(const char* path, const std::uint8_t** address, std::uint64_t* size) {
  if (path == nullptr || address == nullptr || size == nullptr) return piximg::CONTRACT_VIOLATION;
  if (std::strncmp(path, "mem://", 6) != 0) return piximg::CONTRACT_VIOLATION;
  const char* p = path + 6;
  std::uintptr_t value = 0;
  std::uint64_t count = 0;
  if (!ParseAddress(p, value) || *p != '.') return piximg::CONTRACT_VIOLATION;
  ++p;
  if (!ParseCount(p, count)) return piximg::CONTRACT_VIOLATION;
  *address = reinterpret_cast<const std::uint8_t*>(value);
  *size = count;
  return 0;
}

int DevReadPrototype(PixImg* image, ImageFileInfo* info, const char* path) {
  if (path == nullptr) return piximg::CONTRACT_VIOLATION;
  ImageDevice* device = nullptr;
  const int found = FindDevice(path, &device);
  return found < 0 ? found : device->ReadPrototype(image, info);
}

int DevLoad(PixImg* image, const char* path) {
  if (path == nullptr) return piximg::CONTRACT_VIOLATION;
  ImageDevice* device = nullptr;
  const int found = FindDevice(path, &device);
  return found < 0 ? found : device->Load(image);
}

int DevSave(const char* path, const PixImg* image, const ImageFileInfo*) {
  if (path == nullptr) return piximg::CONTRACT_VIOLATION;
  ImageDevice* device = nullptr;
  const int found = FindDevice(path, &device);
  return found < 0 ? found : device->Save(image);
}

}  // namespace piximgio
