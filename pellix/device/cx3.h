#pragma once
// The camera scanner: a USB camera under a scanning glass with eight LEDs and
// three light modes (infrared, white, ultraviolet), driven through the camera
// driver library's C interface (libvorn/libvorn.h).
//
// Attaching a master probes the frame size modes and reads the camera's
// correction settings file ("settings-<serial>.json" in the settings folder,
// pellix/device/device_settings.h); without a usable file the default
// corrections are computed. Scans, the preview and the calibration run on one
// worker thread; images and status reach the master there. Images carry the
// light they were taken under in their tag.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libvorn/ostrel/image.h"
#include "libvorn/ostrel/light.h"
#include "libvorn/ostrel/qela_ip.h"
#include "pellix/device/capture_worker.h"
#include "pellix/device/device_interface.h"

namespace Ostrel::Device {

class Cx3 : public ScannerInterface, public LedControl8, public Interface::ReflectionRemoval {
 public:
  // The last answer of the camera's exposure check.
  struct AecState {
    uint8_t level = 0;
    uint8_t reached = 0;
    uint32_t exposure = 0;
    int32_t gain = 0;
  };

  struct FrameMode {
    int32_t mode;      // 0 preview, 1 full
    const char* name;  // "preview", "full"
    PixelFormat format;
    uint16_t width;
    uint16_t height;
  };

  // One correction of one light.
  struct Correction {
    // Factors on the light's base LED set, LED 1 first; one per LED set.
    std::vector<std::array<float, 8>> dimmers;
    // The LED sets sent to the camera, one burst capture each.
    std::vector<std::array<uint8_t, 8>> ramps;
    QELA::IP processor;
  };

  struct LightDef {
    int32_t mode;      // the camera's light mode number
    const char* name;
    const char* key;   // key of the light in the settings file
    Light light;
    std::map<QELA::Type, Correction> corrections;
  };

  // Correction kinds, also the names in the settings file.
  static constexpr QELA::Type kOff{0};
  static constexpr QELA::Type kVnp{2};
  static constexpr QELA::Type kPgrnp{3};

  // USB product id to model name.
  static const std::map<int32_t, std::string> modelNames;
  static const std::map<QELA::Type, std::string> correctionNames;
  // The light definitions in capture order: ultraviolet, white, infrared.
  static const std::vector<LightDef>& defaultLights();

  // Stores the id and serial and asks the camera for its product id (0 when
  // that fails).
  Cx3(int deviceId, const std::string& serial);
  ~Cx3() override;
  Cx3(const Cx3&) = delete;
  Cx3& operator=(const Cx3&) = delete;

  // The camera's USB serial number, or "UNKNOWN" when it cannot be read.
  static std::string serialNumber(int deviceId);
  // Whether scans and previews run with automatic exposure; takes effect at
  // the next capture.
  void setAutoExposure(bool on);

  // ScannerInterface. name() throws std::out_of_range for a product id
  // without a model name. setMaster throws when the camera reports no
  // usable image format, or when the settings file is unusable.
  std::string name() override;
  float glassWidth() override;
  float glassHeight() override;
  void setMaster(ScannerMaster* master) override;
  void releaseMaster() override;
  void startPreview() override;
  using ScannerInterface::scan;
  void scan(std::set<Light> lights) override;
  void stop() override;

  // LedControl8: valid while light mode 1 or 2 is on.
  void setLedBrightness(uint8_t led, uint8_t brightness) override;
  void setLedsBrightness(const uint8_t* brightness) override;

  // Interface::ReflectionRemoval. Modes: 0 raw frame, 1 the camera library's
  // own compensation, 2 "ВНП", 3 "ПГРНП".
  void calibrate() override;
  void setMode(int mode) override;
  void setExposureFactor(float factor) override;
  void setGainFactor(float factor) override;
  float exposureFactor() override;
  float gainFactor() override;

  // The settings file: read into the light definitions (false when it cannot
  // be opened or parsed; other faults throw), written with the maps.
  bool loadSettings();
  void applyDefaultCorrections();
  // Writes the maps and the settings file, each through a temporary file
  // renamed into place. Throws std::runtime_error naming what failed.
  void saveSettings();
  // Where the settings file of this camera lives; empty when the serial
  // cannot name a file.
  std::string settingsPath() const;

  // Inspection.
  int deviceId() const { return device_id_; }
  const std::string& serial() const { return serial_; }
  int32_t productId() const { return product_id_; }
  int correctionMode() const { return correction_mode_; }
  const std::vector<LightDef>& lights() const { return lights_; }
  const std::vector<FrameMode>& frameModes() const { return frame_modes_; }
  const AecState& aecState() const { return *aec_; }

 protected:
  // Operations shared by the capture sequences and the calibration.
  void selectFrameSizeMode(int mode);
  void selectLightMode(int mode);
  const LightDef& lightByMode(int mode) const;
  const FrameMode& currentFrameMode() const;
  Image newImage(PixelFormat format);
  Image newFrameImage();
  bool enableAutoExposure(bool on);
  void setExposureDetector(int kind, int window);
  uint8_t checkExposure();

  Image captureLight(const LightDef& light);
  void captureBurst(Image& image);
  bool waitExposureSettled(const CaptureWorker::StopFuture& stop, Image& image, uint8_t* reached);
  void deliver(Light light, Image image);

 private:
  void startWorker(std::function<void(const CaptureWorker::StopFuture&)> sequence);
  void stopWorker();
  void plainScan(const std::set<Light>& lights, const CaptureWorker::StopFuture& stop);
  void autoExposureScan(const std::set<Light>& lights, const CaptureWorker::StopFuture& stop);
  void preview(const CaptureWorker::StopFuture& stop);
  void calibration(const CaptureWorker::StopFuture& stop);
  // The camera's LED set of the current light mode; eight times 255 for the
  // ultraviolet light.
  std::array<uint8_t, 8> baseLedSet(Light light);
  // Refuses a frame buffer smaller than what the camera delivers now.
  void checkFrameFits(const Image& image) const;
  void report(const std::string& text);
  void finish();

  int32_t device_id_;
  std::string serial_;
  ScannerMaster* master_ = nullptr;
  std::unique_ptr<AecState> aec_;
  bool auto_exposure_ = true;
  int32_t correction_mode_ = 1;
  int32_t blur_size_ = 28;
  float exposure_factor_ = 1.0f;
  float gain_factor_ = 1.0f;
  int32_t frame_width_ = 0;
  int32_t frame_height_ = 0;
  int32_t current_light_ = 0;
  int32_t current_frame_size_mode_ = 0;
  CaptureWorker worker_;
  std::vector<LightDef> lights_;
  std::vector<FrameMode> frame_modes_;
  int32_t product_id_ = 0;
};

}  // namespace Ostrel::Device
