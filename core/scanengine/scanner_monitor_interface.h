#pragma once
// The scanners of one scanner kind. The engine walks every monitor's
// scanners as one flat sequence (core/scanengine/scan_engine.h).

#include <memory>
#include <vector>

#include "core/scanengine/scanner_interface.h"

namespace qz::scan {

using ScannerList = std::vector<std::shared_ptr<ScannerInterface>>;

class ScannerMonitorInterface {
 public:
  virtual ~ScannerMonitorInterface() = default;
  virtual ScannerList::const_iterator begin() const = 0;
  virtual ScannerList::const_iterator end() const = 0;
  virtual void Refresh() = 0;
};

}  // namespace qz::scan
