#pragma once
// One scanner of the scan engine, as the engine's monitors expose it.

#include "core/scanengine/params.h"
#include "core/scanengine/rfid_result.h"
#include "core/scanengine/scan_result.h"
#include "core/scanengine/scanner_info.h"

namespace qz::scan {

class ScannerInterface {
 public:
  virtual ~ScannerInterface() = default;
  virtual ScannerInfo GetInfo() const = 0;
  // A copy of the current options.
  virtual Params GetOptions() const = 0;
  // All or nothing: the first rejected value leaves the options unchanged.
  virtual void SetOptions(const Params& options) = 0;
  // With the scanner's own options.
  virtual ScanResult Scan() = 0;
  // Blocks until the device has finished, or until the scan time limit
  // (core/scanengine/scan_settings.h) has passed.
  virtual ScanResult Scan(const Params& options) = 0;
  // A copy of the chip-reading parameters.
  virtual Params GetParams() const = 0;
  virtual RFIDResult ReadRFID(const Params& params) = 0;
};

}  // namespace qz::scan
