#include "libvorn/calibration_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "libvorn/file_helpers.h"
#include "libvorn/libvorn.h"
#include "libvorn/ostrel/utils.h"
#include "libvorn/settings.h"

namespace vorn {
namespace {

constexpr size_t kMaxConvertedBytes = 1024;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

const wchar_t* LightTag(int light) {
  switch (light) {
    case 1: return L"ir";
    case 2: return L"wh";
    case 3: return L"uv";
    default: return L"-";
  }
}

bool ReadExactly(FILE* file, void* destination, size_t length) {
  return length == 0 || std::fread(destination, 1, length, file) == length;
}

}  // namespace

bool IsUsableSerial(const std::wstring& serial) {
  if (serial.empty() || serial == L"." || serial.find(L"..") != std::wstring::npos) return false;
  for (const wchar_t c : serial)
    if (c < 0x20 || c > 0x7E || c == L'/') return false;
  return true;
}

std::wstring getCompensFName(const std::wstring& serial, int frameSize, int light, const std::wstring& suffix) {
  return serial + L"_" + LightTag(light) + std::to_wstring(frameSize) + suffix + L".dat";
}

int saveModeCalibration(const std::wstring& serial, int frameSize, int light, const void* bytes, size_t length,
                        const std::wstring& suffix) {
  if (!IsUsableSerial(serial) || (bytes == nullptr && length != 0)) return 1;
  const std::string name = ToMultibyte(getCompensFName(serial, frameSize, light, suffix));
  if (name.size() >= kMaxConvertedBytes) return 1;
  return Ostrel::Utils::ReplaceFile(name, bytes, length) ? 0 : 1;
}

FILE* wopen_CompensFileR(const std::wstring& directory, const std::wstring& serial, int frameSize, int light,
                         const std::wstring& suffix) {
  if (!IsUsableSerial(serial)) return nullptr;
  return wopen_file(directory + L"/" + getCompensFName(serial, frameSize, light, suffix), L"rb");
}

int loadModeCalibration(const std::wstring& directory, const std::wstring& serial, int frameSize, int light,
                        size_t length, void* destination, const std::wstring& suffix) {
  FilePtr file(wopen_CompensFileR(directory, serial, frameSize, light, suffix));
  if (!file || destination == nullptr) return 1;
  // A map of another frame size is no map of this one.
  struct stat st;
  if (::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) != length)
    return 1;
  return ReadExactly(file.get(), destination, length) ? 0 : 1;
}

int loadModeResizedCalibration(const std::wstring& directory, const std::wstring& serial, int frameSize, int light,
                               uint8_t* destination, size_t capacity, uint8_t* w, uint8_t* h,
                               const std::wstring& suffix) {
  FilePtr file(wopen_CompensFileR(directory, serial, frameSize, light, suffix));
  if (!file || destination == nullptr || w == nullptr || h == nullptr) return 1;
  uint8_t size[2];
  if (!ReadExactly(file.get(), size, 2)) return 1;
  const size_t bytes = size_t{size[0]} * size[1] * 2;
  if (bytes > capacity || !ReadExactly(file.get(), destination, bytes)) return 1;
  *w = size[0];
  *h = size[1];
  return 0;
}

std::wstring getCachePath(const std::wstring& serial) {
  if (!IsUsableSerial(serial)) return std::wstring();
  std::string base;
  if (const char* configured = std::getenv("OSTREL_LC_PATH")) {
    base = configured;
  } else {
    const std::string home = getHomeDir();
    // Without a home directory there is no place for a cache.
    if (home.empty()) return std::wstring();
    base = home + "/.cache/cx3";
  }
  const std::string narrow_serial = ToMultibyte(serial);
  if (narrow_serial.size() >= kMaxConvertedBytes) return std::wstring();
  const std::string path = base + "/" + narrow_serial + "/";
  const int r = mkpath(path, 0777);
  if (r == 0 || errno == EEXIST) return ToWide(path);
  return std::wstring();
}

bool checkCalibrationCache(int32_t did, const std::wstring& serial, std::wstring* directory) {
  const std::wstring cache = getCachePath(serial);
  if (cache.empty()) return false;
  if (FilePtr probe{wopen_file(cache + getCompensFName(serial, 0, 1, L""), L"rb")}) {
    *directory = cache;
    return true;
  }
  if (!fillCache(did, serial, cache)) return false;
  *directory = cache;
  return true;
}

bool fillCache(int32_t did, const std::wstring& serial, const std::wstring& cacheDir) {
  const int32_t switched = EnableFlashDrive(did, 1);
  if (switched != 0 && switched != 12) return false;
  const Timing timing = CurrentTiming();
  const auto start = std::chrono::steady_clock::now();
  std::wstring drive;
  while (true) {
    std::this_thread::sleep_for(timing.flash_poll);
    drive = getDataPathByFilePrefix(getCompensFName(serial, 0, 1, L""));
    if (!drive.empty() || std::chrono::steady_clock::now() - start >= timing.flash_limit) break;
  }
  if (!drive.empty()) {
    for (int frameSize = 0; frameSize <= 1; ++frameSize)
      for (int light = 1; light <= 3; ++light) {
        const std::wstring name = getCompensFName(serial, frameSize, light, L"");
        wcopy_file(drive + name, cacheDir + name);  // a missing map fails its own load later
      }
  }
  if (switched == 0) EnableFlashDrive(did, 0);
  return !drive.empty();
}

std::wstring getDataPathByFilePrefix(const std::wstring& prefix) {
  const std::string narrow = ToMultibyte(prefix);
  if (narrow.size() >= kMaxConvertedBytes) return std::wstring();
  return ToWide(getMountedDirByFileNamePart(narrow));
}

std::string getMountedDirByFileNamePart(const std::string& prefix) {
  std::ifstream mounts(CurrentSettings().mounts_file);
  std::string line;
  std::vector<std::string> fields;
  while (std::getline(mounts, line)) {
    if (split(line, fields, ' ') < 4) continue;
    if (!starts_with(fields[0], "/dev/sd") || fields[2] != "vfat") continue;
    // The mount point is taken literally (octal escapes are not decoded).
    if (hasDirFile(fields[1], prefix)) return fields[1] + "/";
  }
  return std::string();
}

int split(const std::string& text, std::vector<std::string>& fields, char separator) {
  fields.clear();
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return static_cast<int>(fields.size());
}

}  // namespace vorn
