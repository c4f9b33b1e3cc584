#pragma once
// The QELA device of the QVR cameras (product 0x0806): one processor per
// light (1 to 3, QELA type 2) built from calibration frames, compensating
// live frames, and kept in the camera's EEPROM block at 0xB00 (65536 bytes).
// Each record holds the map reduced to 88 x 44 and a band (rows from 68 %,
// 32 % of the height) reduced to 44 x 88: 15505 bytes, at block offsets 22,
// 15527 and 31032.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "libvorn/camera_table.h"
#include "libvorn/ostrel/light.h"
#include "libvorn/ostrel/pixel_format.h"
#include "libvorn/ostrel/qela_device.h"

class QVRCompensHelper final : public Ostrel::QelaEepromEnabledBase {
 public:
  static constexpr Ostrel::QELA::Type kType{2};

  // Processors of lights 1 to 3 with blank maps of the frame size (level 1
  // everywhere, so that compensating before a calibration changes no pixel
  // above the black level).
  QVRCompensHelper(int width, int height, uint8_t blackLevel, uint8_t pattern);

  // The Bayer format of the pattern codes 0xC1 (RG), 0xC2 (GR), 0xC3 (GB),
  // 0xC4 (BG); other codes keep the format (Gray8 at construction).
  void setPixelFormat(uint8_t pattern);
  Ostrel::PixelFormat pixelFormatInUse() const { return pixelFormat; }

  // Compensates the frame in place with a copy of the light's processor.
  // std::out_of_range ("map::at") for a light the helper lacks.
  void compensateImg(Ostrel::Light light, uint8_t* frame, size_t width, size_t height);
  // Builds the light's map from the frame and marks it changed.
  void createMap(Ostrel::Light light, uint8_t* frame, size_t width, size_t height);

  std::vector<uint32_t> GetLightPatterns(Ostrel::Light light, Ostrel::QELA::Type type) const override;
  Ostrel::QELA::Serializer GetSerializer(unsigned long magic, Ostrel::Light light, Ostrel::QELA::Type type) override;
  size_t GetEepromSettingsAddress() const override { return 0xB00; }
  size_t GetEepromSettingsSize() const override { return 0x10000; }

  bool settingsLoaded = false;

 private:
  std::map<Ostrel::Light, std::vector<Ostrel::QELA::Type>> typesByLight;
  Ostrel::PixelFormat pixelFormat = Ostrel::PixelFormat::Gray8;
};

namespace vorn {

// Creates the camera's helper if needed (with the current frame size) and
// reads its maps from the EEPROM once; errors of that read are dropped.
// Returns 0, or 101 when the frame size cannot hold a helper.
int32_t initQVRComp(Camera& camera);

// CalibrateCurMode on a camera served by the helper: 101 for a light mode
// other than 1 to 3 or an invalid KR_QELA_HORIZONTAL_BLUR, the capture's code,
// or 0.
int32_t CalibrateQvrMode(const std::shared_ptr<Camera>& camera, int32_t did);

// GetImageLive's compensation on such a camera: the frame stays as captured
// when the light mode has no processor or anything fails.
void CompensateQvrFrame(Camera& camera, uint8_t* frame);

}  // namespace vorn
