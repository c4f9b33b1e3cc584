#pragma once
// A handle to one scanner of the scan engine; copies share the scanner, which
// lives as long as a handle does. The Params it hands out refer to the
// engine's option definitions and must not outlive the engine.

#include <memory>

#include "core/scanengine/params.h"
#include "core/scanengine/rfid_result.h"
#include "core/scanengine/scan_result.h"
#include "core/scanengine/scanner_info.h"

namespace qz::scan {

class ScannerInterface;

class Scanner {
 public:
  explicit Scanner(const std::shared_ptr<ScannerInterface>& scanner);
  Scanner(const Scanner& other);
  Scanner& operator=(const Scanner& other);
  ~Scanner();

  ScannerInfo GetInfo() const;
  Params GetOptions() const;
  ScanResult Scan(const Params& options);
  Params GetParams() const;
  RFIDResult ReadRFID(const Params& params);

 private:
  std::shared_ptr<ScannerInterface>* scanner_;
};

}  // namespace qz::scan
