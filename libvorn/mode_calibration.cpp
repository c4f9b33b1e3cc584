#include "libvorn/mode_calibration.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "libvorn/api_guard.h"
#include "libvorn/calibration_files.h"
#include "libvorn/commands.h"
#include "libvorn/eeprom_access.h"
#include "libvorn/libvorn.h"
#include "libvorn/light_compensation.h"
#include "libvorn/qvr_compens_helper.h"

namespace vorn {
namespace {

constexpr uint32_t kMapWidthAddress = 0xB08;
constexpr uint32_t kMapHeightAddress = 0xB09;
constexpr uint16_t kQvrBlockMagic = 0xEE01;
constexpr size_t kReducedMapCapacity = 131072;  // 255 x 255 x 2 fits
constexpr uint64_t kNoTimeStamp = ~uint64_t{0};

uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

// The EEPROM read's code as a positive command code (0 on success).
int32_t ReadEeprom(Camera& camera, uint32_t address, uint32_t length, uint8_t* out) {
  const int32_t r = DumpRegionEEPROM32(camera, address, length, out);
  return r < 0 ? -r : r;
}

// Whether a block of `bytes` at `address` lies inside the camera's EEPROM
// (an unknown size is not checked).
bool InsideEeprom(const Camera& camera, uint64_t address, uint64_t bytes) {
  const int32_t size = camera.EEPROMSize;
  return size <= 0 || address + bytes <= static_cast<uint64_t>(size);
}

uint8_t MeanLevel(const uint16_t* map, uint32_t w, uint32_t h) {
  uint64_t sum = 0;
  const size_t n = size_t{w} * h;
  for (size_t i = 0; i < n; ++i) sum += map[i];
  return static_cast<uint8_t>(static_cast<int64_t>(static_cast<double>(sum) * (1.0 / 256) / w / h + 0.5));
}

// The reduced map of the EEPROM, enlarged into the entry; 1 when the block
// names no map, else the read's code.
int ReadEepromMap(Camera& camera, int index, lc_data_t& entry, bool* found) {
  *found = false;
  uint8_t w = 0, h = 0;
  int r = EepromReadByte(camera, kMapWidthAddress, &w);
  if (r == 0) r = EepromReadByte(camera, kMapHeightAddress, &h);
  if (r != 0) {
    *found = true;
    return r;
  }
  // A block with a time stamp but no size is no calibration: the cache decides.
  if (w == 0 || h == 0) return 1;
  *found = true;
  const uint32_t bytes = uint32_t{w} * h * 2;
  const uint64_t address = kCalibrationMaps + uint64_t{static_cast<uint32_t>(index)} * bytes;
  if (!InsideEeprom(camera, address, bytes)) return 1;
  std::vector<uint8_t> raw(bytes);
  r = ReadEeprom(camera, static_cast<uint32_t>(address), bytes, raw.data());
  if (r != 0) return r;
  std::vector<uint16_t> small(size_t{w} * h);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  scaleBlur16bMap(small.data(), w, h, entry.map.get(), static_cast<int>(entry.width), static_cast<int>(entry.height));
  return 0;
}

std::vector<uint8_t> LittleEndianBytes(const uint16_t* values, size_t n) {
  std::vector<uint8_t> bytes(n * 2);
  for (size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(values[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
  }
  return bytes;
}

int32_t CalibrateMode(Camera& camera, int32_t did, const wchar_t* suffix) {
  const int32_t W = camera.HorRes, H = camera.VertRes - 2;
  const int frameSize = camera.mFrameSize, light = camera.mLightMode;
  const int index = LC_getMapIndex(camera, frameSize, light);
  if (index < 0 || W <= 0 || H <= 0) return KR_BADARG;
  lc_data_t& entry = camera.devlc.maps[index];
  if (!entry.Allocate(static_cast<uint32_t>(W), static_cast<uint32_t>(H))) return KR_NOMEMORY;
  const int32_t captured = ItfCaptureFrame(did, entry.raw.get(), 0);
  if (captured != 0) return captured;
  const std::wstring serial = camera.USBSerial();
  const size_t pixels = static_cast<size_t>(W) * static_cast<size_t>(H);
  if (saveModeCalibration(serial, frameSize, light, entry.raw.get(), pixels, L"_raw") != 0) return KR_FAILED;
  const int radius = frameSize == 0 ? 4 : 14;
  entry.loaded = transformModeCalibration(&entry, W, H, camera.PatternType, camera.WBBlackLevel, true, radius) == 0;
  if (suffix == nullptr) return KR_BADARG;
  const std::vector<uint8_t> map = LittleEndianBytes(entry.map.get(), pixels);
  if (saveModeCalibration(serial, frameSize, light, map.data(), map.size(), suffix) != 0) return KR_FAILED;
  const int reduced_height = camera.PIDConCam == 0x0806 ? 44 : 22;
  std::vector<uint16_t> reduced(size_t{kReducedMapWidth} * reduced_height);
  scaleBlur16bMap(entry.map.get(), W, H, reduced.data(), kReducedMapWidth, reduced_height);
  std::vector<uint8_t> file = {static_cast<uint8_t>(kReducedMapWidth), static_cast<uint8_t>(reduced_height)};
  const std::vector<uint8_t> samples = LittleEndianBytes(reduced.data(), reduced.size());
  file.insert(file.end(), samples.begin(), samples.end());
  return saveModeCalibration(serial, frameSize, light, file.data(), file.size(), L"_ee");
}

}  // namespace

int FrameSizeCount(const Camera& camera) { return camera.PIDConCam == 0x0806 ? 2 : 5; }

int LC_getMapIndex(const Camera& camera, int frameSize, int light) {
  const int n = FrameSizeCount(camera);
  if (light < 0 || light > 3 || frameSize < 0 || frameSize >= n) return -1;
  return light * n + frameSize;
}

int LC_getCurMapIndex(const Camera& camera) { return LC_getMapIndex(camera, camera.mFrameSize, camera.mLightMode); }

int32_t GetLCTimeStampOn(Camera& camera, uint64_t* timeStamp) {
  if (camera.imgProcessorSupported) {
    uint8_t block[22] = {};
    const int32_t r = ReadEeprom(camera, kCalibrationBlock, sizeof block, block);
    *timeStamp = r == 0 && (block[8] | block[9] << 8) == kQvrBlockMagic ? Le64(block + 14) : kNoTimeStamp;
    return r;
  }
  uint8_t stamp[8] = {};
  const int32_t r = ReadEeprom(camera, kCalibrationBlock, sizeof stamp, stamp);
  if (r == 0) *timeStamp = Le64(stamp);
  return r;
}

bool checkEECalibration(Camera& camera) {
  uint64_t stamp = kNoTimeStamp;
  return GetLCTimeStampOn(camera, &stamp) == 0 && stamp != kNoTimeStamp;
}

int LoadCurModeCalibration(const std::shared_ptr<Camera>& cam, const std::wstring& suffix) {
  Camera& camera = *cam;
  const int index = LC_getCurMapIndex(camera);
  if (index < 0) return KR_BADARG;
  const int32_t W = camera.HorRes, H = camera.VertRes - 2;
  if (W <= 0 || H <= 0) return KR_BADARG;
  const auto w = static_cast<uint32_t>(W), h = static_cast<uint32_t>(H);
  lc_data_t& entry = camera.devlc.maps[index];
  // A failed load stays failed (no buffers) until the cameras are reopened.
  if (entry.loaded && (!entry.raw || entry.Fits(w, h))) return 0;
  if (!entry.Allocate(w, h)) return KR_NOMEMORY;
  entry.loaded = true;

  int result = 1;
  bool decided = false;
  if (checkEECalibration(camera)) result = ReadEepromMap(camera, index, entry, &decided);
  if (!decided) {
    const std::wstring serial = camera.USBSerial();
    if (camera.devlc.cache_dir.empty()) {
      std::wstring directory;
      if (checkCalibrationCache(camera.DIDConCam, serial, &directory)) camera.devlc.cache_dir = directory;
    }
    result = camera.devlc.cache_dir.empty()
                 ? 1
                 : loadModeCalibration(camera.devlc.cache_dir, serial, camera.mFrameSize, camera.mLightMode,
                                       size_t{w} * h * 2, entry.map.get(), suffix);
  }
  if (result == 0) {
    entry.mean = MeanLevel(entry.map.get(), w, h);
    return 0;
  }
  entry.Free();
  return result;
}

}  // namespace vorn

using namespace vorn;

extern "C" {

int32_t CalibrateCurMode(int32_t did, const wchar_t* suffix) {
  return VORN_GUARDED(KR_FAILED, {
    std::shared_ptr<Camera> camera = DevIsLoaded ? FindCamera(did) : nullptr;
    if (!camera) return KR_NODEV;
    std::lock_guard<std::mutex> guard(camera->compens_lock);
    if (camera->imgProcessorSupported) return CalibrateQvrMode(camera, did);
    return CalibrateMode(*camera, did, suffix);
  });
}

int32_t WriteModeCalibrationToEEPROM(int32_t did, const wchar_t* directory, int32_t frameSize, int32_t light) {
  return VORN_GUARDED(KR_FAILED, {
    if (AccessLevel < kAccessFactory) return -1;
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (directory == nullptr) return KR_BADARG;
    const int index = LC_getMapIndex(*camera, frameSize, light);
    if (index < 0) return KR_BADARG;
    std::vector<uint8_t> map(kReducedMapCapacity);
    uint8_t w = 0, h = 0;
    // Without a complete reduced map nothing is written: a time stamp over
    // an empty or partial map would pass for a calibration.
    if (loadModeResizedCalibration(directory, camera->USBSerial(), frameSize, light, map.data(), map.size(), &w, &h,
                                   L"_ee") != 0 ||
        w == 0 || h == 0)
      return KR_FAILED;
    const uint32_t bytes = uint32_t{w} * h * 2;
    const uint64_t address = kCalibrationMaps + uint64_t{static_cast<uint32_t>(index)} * bytes;
    if (!InsideEeprom(*camera, address, bytes)) return KR_BADARG;
    const auto now = static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    uint8_t stamp[8];
    for (int i = 0; i < 8; ++i) stamp[i] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (8 * i));
    int32_t r = WriteRegionEEPROM32(*camera, kCalibrationBlock, stamp, sizeof stamp);
    if (r == 0) r = WriteRegionEEPROM32(*camera, kMapWidthAddress, &w, 1);
    if (r == 0) r = WriteRegionEEPROM32(*camera, kMapHeightAddress, &h, 1);
    if (r != 0) return -r;
    return WriteRegionEEPROM32(*camera, static_cast<uint32_t>(address), map.data(), bytes);
  });
}

int32_t GetLCTimeStamp(int32_t did, uint64_t* timeStamp) {
  return VORN_GUARDED(KR_FAILED, {
    int32_t code = KR_OK;
    std::shared_ptr<Camera> camera = LoadedCamera(did, &code);
    if (!camera) return code;
    if (timeStamp == nullptr) return KR_BADARG;
    return GetLCTimeStampOn(*camera, timeStamp);
  });
}

}  // extern "C"
