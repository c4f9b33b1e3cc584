#pragma once
// The interfaces through which the service reaches every physical scanner.
// The device manager wraps each found device in a class implementing them and
// offers it as a shared DeviceInterface; a client casts it to
// ScannerInterface and attaches a ScannerMaster that receives the images and
// status of each capture on the device's own capture thread.
//
// Calling protocol: setMaster once before any capture; then captures (scan,
// startPreview), each of which first ends the previous one, so that at most
// one capture thread runs per device; stop after a capture; releaseMaster
// before the master goes. Control operations come from one owner thread at a
// time. A capture thread lets no exception escape: failures reach the
// master's onDeviceError, and a scan always ends with onFinished.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "libvorn/ostrel/image.h"
#include "libvorn/ostrel/light.h"

namespace Ostrel::Device {

class DeviceInterface {
 public:
  // The model name, one blank, the device's serial.
  virtual std::string name() = 0;
  virtual ~DeviceInterface() = default;
};

// The receiver of a capture. All calls of one capture come from that
// capture's thread, one after another. Each image call receives its own
// handle; a preview may reuse one pixel buffer for every frame, so a master
// that keeps a preview frame makes a deep copy.
class ScannerMaster {
 public:
  virtual void onPreviewFrame(Image frame) = 0;
  virtual void onWhiteImage(Image image) = 0;
  virtual void onIrImage(Image image) = 0;
  virtual void onUvImage(Image image) = 0;
  // Sent by no device of this library.
  virtual void onHook() = 0;
  virtual void onDeviceError(const std::string& text) = 0;
  // Every requested light was delivered, or the scan was cut short.
  virtual void onFinished() = 0;

 protected:
  // The device never owns its master.
  ~ScannerMaster() = default;
};

class ScannerInterface : public DeviceInterface {
 public:
  // The scanning glass in millimetres.
  virtual float glassWidth() = 0;
  virtual float glassHeight() = 0;
  virtual void setMaster(ScannerMaster* master) = 0;
  // Ends a running capture (without idling the hardware), then forgets the
  // master: no call reaches it afterwards.
  virtual void releaseMaster() = 0;
  // Live frames to onPreviewFrame until the capture is ended.
  virtual void startPreview() = 0;
  // Every light the device has.
  virtual void scan() { scan(std::set<Light>{}); }
  // One image per requested light (every light for an empty set), then
  // onFinished. Returns as soon as the capture thread runs.
  virtual void scan(std::set<Light> lights) = 0;
  // Ends the capture thread and idles the hardware; harmless when idle.
  virtual void stop() = 0;
};

// Devices with eight LEDs.
class LedControl8 {
 public:
  // LED 1 to 8, or all eight for led 0.
  virtual void setLedBrightness(uint8_t led, uint8_t brightness) = 0;
  // Eight bytes, LED 1 first.
  virtual void setLedsBrightness(const uint8_t* brightness) = 0;

 protected:
  ~LedControl8() = default;
};

namespace Interface {

// Devices that remove reflections by calibrated light corrections.
class ReflectionRemoval {
 public:
  // Ends a running capture and calibrates on the capture thread; the end is
  // reported through onFinished.
  virtual void calibrate() = 0;
  virtual void setMode(int mode) = 0;
  virtual void setExposureFactor(float factor) = 0;
  virtual void setGainFactor(float factor) = 0;
  virtual float exposureFactor() = 0;
  virtual float gainFactor() = 0;

 protected:
  ~ReflectionRemoval() = default;
};

}  // namespace Interface
}  // namespace Ostrel::Device
