#pragma once
// The scan engine's monitor of the hardware maker's scanners (kind
// "ostrek"). It owns a device manager, binds every scanner device present
// when it is created and wraps each in an OstrekScanner. A device that fails
// to attach is logged and left out; the others are still offered. The list is
// fixed afterwards: the devices are taken back when the monitor goes.

#include <memory>
#include <mutex>
#include <optional>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "core/scanengine/params_impl.h"
#include "core/scanengine/scanner_monitor_interface.h"
#include "pellix/device/manager.h"

namespace qz::scan {

class OstrekScannerMonitor : public ScannerMonitorInterface {
 public:
  class Client : public Ostrel::Device::Manager::Client {
   public:
    explicit Client(OstrekScannerMonitor* monitor) : monitor_(monitor) {}
    bool deviceAdded(std::shared_ptr<Ostrel::Device::DeviceInterface> device) override;
    void deviceRemoved(std::shared_ptr<Ostrel::Device::DeviceInterface> device) override;

   private:
    OstrekScannerMonitor* monitor_;
  };

  // Registers the kind's configuration as "ostrek::<model>::<section>" in the
  // registry (its failures pass unchanged), then binds "scanner/*"; a failed
  // binding throws InternalException
  // "An error occurred in Ostrel::Device::Manager::bind".
  OstrekScannerMonitor(const yajl::Node& configuration, const arch::FilePath& location, ParamsMetaMap& registry);
  // The same over a device manager with the given platform.
  OstrekScannerMonitor(const yajl::Node& configuration, const arch::FilePath& location, ParamsMetaMap& registry,
                       Ostrel::Device::Manager::Platform platform);
  ~OstrekScannerMonitor() override;

  ScannerList::const_iterator begin() const override { return scanners_.begin(); }
  ScannerList::const_iterator end() const override { return scanners_.end(); }
  // The list follows the device manager, which finds devices only at
  // creation.
  void Refresh() override {}

  // The client's notifications. A device that is no scanner is declined; a
  // scanner that fails to attach is logged and declined.
  bool DeviceAdded(const std::shared_ptr<Ostrel::Device::DeviceInterface>& device);
  // Drops the scanners of the device; the others keep their order.
  void DeviceRemoved(const std::shared_ptr<Ostrel::Device::DeviceInterface>& device);

 private:
  ScannerList scanners_;
  std::mutex scanners_mutex_;
  ParamsMetaMap* registry_;
  Client client_;
  std::unique_ptr<Ostrel::Device::Manager> manager_;
};

}  // namespace qz::scan
