#pragma once
// Turns one asynchronous device scan into a blocking call. The controller is
// its device's ScannerMaster: the device's capture thread hands it one frame
// per light, converted here into engine images, and reports the end.
//
// Light codes: 1 white (visible), 2 infrared, 4 ultraviolet.

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/image.h"
#include "pellix/device/device_interface.h"

namespace qz::scan {

class OstrekScanController final : public Ostrel::Device::ScannerMaster {
 public:
  // Attaches to the device; a camera scanner's automatic exposure is
  // switched off. The device's attachment failure passes on, with the device
  // released again.
  explicit OstrekScanController(std::shared_ptr<Ostrel::Device::ScannerInterface> device);
  ~OstrekScanController();
  OstrekScanController(const OstrekScanController&) = delete;
  OstrekScanController& operator=(const OstrekScanController&) = delete;

  // Scans the lights of the mask and returns when the device reports the
  // end. A device that cannot start throws InternalException
  // "Error occured during scanning: <text>"; one that reports no end within
  // the scan time limit throws std::runtime_error saying so.
  void Scan(int mask);
  void Stop();
  bool IsUpdated(int code) const;
  // The stored image of the light, still owned by the controller; no image
  // or an unknown code throws std::runtime_error "No such image".
  common::Image* GetImage(int code) const;
  // The stored image of the light, handed over to the caller (the slot keeps
  // no image); the same refusals as GetImage.
  std::unique_ptr<common::Image> TakeImage(int code);

  const std::shared_ptr<Ostrel::Device::ScannerInterface>& GetDevice() const { return device_; }
  bool HasError() const;
  std::string GetErrorText() const;
  // The device's errors reported since the last Scan began, joined by "; ".
  std::string GetScanErrorText() const;

  void onPreviewFrame(Ostrel::Image frame) override;
  void onWhiteImage(Ostrel::Image image) override;
  void onIrImage(Ostrel::Image image) override;
  void onUvImage(Ostrel::Image image) override;
  void onHook() override;
  void onDeviceError(const std::string& text) override;
  void onFinished() override;

 private:
  struct Slot {
    bool updated = false;
    std::unique_ptr<common::Image> image;
  };
  const Slot* SlotOf(int code) const;
  Slot* SlotOf(int code) { return const_cast<Slot*>(std::as_const(*this).SlotOf(code)); }
  // A frame as an engine image; null for a format that only the white light
  // must have.
  static std::unique_ptr<common::Image> Convert(const Ostrel::Image& frame, bool white);
  void Store(int code, const Ostrel::Image& frame);

  // Guards the flags, images, texts and the promise between the caller's
  // thread and the device's capture thread.
  mutable std::mutex mutex_;
  bool error_ = false;
  Slot white_;
  Slot infrared_;
  Slot ultraviolet_;
  std::string error_text_;
  std::string scan_error_text_;
  std::shared_ptr<Ostrel::Device::ScannerInterface> device_;
  std::promise<void> completion_;
};

}  // namespace qz::scan
