#pragma once
// The scanner of one attached device of the hardware maker (kind "ostrek"):
// its description and id, its options and chip-reading parameters, and scans
// under the lights its options enable, one image per light.
//
// The device's name ("<model> <serial>") chooses the configuration sections:
// a name containing "M-ALPHA" takes the "M-ALPHA" sections, one containing
// "M-GAMMA" the "M-GAMMA" ones, every other name "default"; each of "info",
// "options" and "params" falls back to "default" on its own.

#include <map>
#include <memory>
#include <string>

#include "core/scanengine/ostrek_scan_controller.h"
#include "core/scanengine/params_impl.h"
#include "core/scanengine/scanner_interface.h"
#include "pellix/device/device_interface.h"

namespace qz::scan {

class OstrekScanner : public ScannerInterface {
 public:
  // Attaches to the device. A name without a blank throws std::out_of_range;
  // a configuration without the "default" section that the device needs
  // throws InternalException "Ostrek scanner \"<name>\" is not supported".
  OstrekScanner(std::shared_ptr<Ostrel::Device::ScannerInterface> device, const ParamsMetaMap& meta);
  ~OstrekScanner() override;

  ScannerInfo GetInfo() const override;
  Params GetOptions() const override;
  void SetOptions(const Params& options) override;
  ScanResult Scan() override;
  ScanResult Scan(const Params& options) override;
  Params GetParams() const override;
  RFIDResult ReadRFID(const Params& params) override;

  std::shared_ptr<Ostrel::Device::ScannerInterface> GetDevice() const { return controller_->GetDevice(); }

 private:
  std::map<std::string, std::string> info_;
  ParamsImpl options_;
  ParamsImpl params_;
  // Last, so that it goes first: the device is detached before the values.
  std::unique_ptr<OstrekScanController> controller_;
};

// The scanner id: the 40 upper-case hexadecimal digits of the SHA-1 digest
// of the info values concatenated in key order.
std::string ScannerId(const std::map<std::string, std::string>& info);

}  // namespace qz::scan
