#pragma once
// The scanner device of the hardware maker's document readers that the
// closed reader library drives (platform/veska3/veska3.h). The constructor
// finds out which known reader model answers; the device then delivers live
// frames and per-light scan images from a capture thread of its own.
//
// The library serves one reader through process-wide state, so at most one
// Zero is expected per process.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "pellix/device/capture_worker.h"
#include "pellix/device/device_interface.h"

namespace ostrek::veska {
struct tagREADER_DATA;
struct PASSPORT_DATAEX;
}  // namespace ostrek::veska

namespace Ostrel::Device {

class Zero : public ScannerInterface {
 public:
  // Tries the known models in ascending key order (531, 532, 534); throws
  // std::runtime_error "Zero device not connected" when none answers.
  Zero();
  ~Zero() override;
  Zero(const Zero&) = delete;
  Zero& operator=(const Zero&) = delete;

  // The model name and the reader's serial number in decimal.
  std::string name() override;
  float glassWidth() override;
  float glassHeight() override;
  void setMaster(ScannerMaster* master) override;
  void releaseMaster() override;
  void startPreview() override;
  using ScannerInterface::scan;
  void scan(std::set<Light> lights) override;
  void stop() override;

  // The USB product id of the model that answered.
  uint32_t modelKey() const { return model_key_; }

 private:
  struct Records;

  // One image of a capture code. A failed capture or a capture that left no
  // pixels throws std::runtime_error instead of copying from nowhere.
  Image capture(int32_t capture_code);
  void scanThread(std::set<Light> lights, const CaptureWorker::StopFuture& stop);
  void previewThread(const CaptureWorker::StopFuture& stop);
  // Sends a failure to the master; the master's own failure is dropped, so
  // that nothing leaves the capture thread.
  void report(const std::string& text);

  std::unique_ptr<Records> records_;
  ScannerMaster* master_ = nullptr;
  CaptureWorker worker_;
  uint32_t model_key_ = 0;
};

}  // namespace Ostrel::Device
