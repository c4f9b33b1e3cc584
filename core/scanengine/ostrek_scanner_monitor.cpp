#include "core/scanengine/ostrek_scanner_monitor.h"

#include <glog/logging.h>

#include <exception>

#include "common/exceptions.h"
#include "core/scanengine/ostrek_scanner.h"

namespace qz::scan {

bool OstrekScannerMonitor::Client::deviceAdded(std::shared_ptr<Ostrel::Device::DeviceInterface> device) {
  return monitor_->DeviceAdded(device);
}

void OstrekScannerMonitor::Client::deviceRemoved(std::shared_ptr<Ostrel::Device::DeviceInterface> device) {
  monitor_->DeviceRemoved(device);
}

OstrekScannerMonitor::OstrekScannerMonitor(const yajl::Node& configuration, const arch::FilePath& location,
                                           ParamsMetaMap& registry)
    : OstrekScannerMonitor(configuration, location, registry, Ostrel::Device::Manager::DefaultPlatform()) {}

OstrekScannerMonitor::OstrekScannerMonitor(const yajl::Node& configuration, const arch::FilePath&,
                                           ParamsMetaMap& registry, Ostrel::Device::Manager::Platform platform)
    : registry_(&registry), client_(this), manager_(std::make_unique<Ostrel::Device::Manager>(std::move(platform))) {
  LoadParamsMetaInfo(*registry_, configuration, "ostrek", 2);
  try {
    manager_->bind(&client_, "scanner/*");
  } catch (...) {
    throw common::InternalException("An error occurred in Ostrel::Device::Manager::bind");
  }
}

OstrekScannerMonitor::~OstrekScannerMonitor() {
  try {
    manager_->unbind(&client_);
  } catch (...) {
    VLOG(1) << "An error occurred in ~OstrekScannerMonitor";
  }
  manager_.reset();
  scanners_.clear();
}

bool OstrekScannerMonitor::DeviceAdded(const std::shared_ptr<Ostrel::Device::DeviceInterface>& device) {
  auto scanner_device = std::dynamic_pointer_cast<Ostrel::Device::ScannerInterface>(device);
  if (!scanner_device) return false;
  std::lock_guard<std::mutex> lock(scanners_mutex_);
  try {
    scanners_.push_back(std::make_shared<OstrekScanner>(scanner_device, *registry_));
    return true;
  } catch (const std::exception& e) {
    LOG(ERROR) << "scanner device left out, it failed to attach: " << e.what();
  } catch (const common::BaseException& e) {
    LOG(ERROR) << "scanner device left out, it failed to attach: " << e.what();
  } catch (...) {
    LOG(ERROR) << "scanner device left out, it failed to attach";
  }
  return false;
}

void OstrekScannerMonitor::DeviceRemoved(const std::shared_ptr<Ostrel::Device::DeviceInterface>& device) {
  if (!std::dynamic_pointer_cast<Ostrel::Device::ScannerInterface>(device)) return;
  std::lock_guard<std::mutex> lock(scanners_mutex_);
  std::erase_if(scanners_, [&](const std::shared_ptr<ScannerInterface>& scanner) {
    auto* ostrek = dynamic_cast<OstrekScanner*>(scanner.get());
    return ostrek != nullptr && ostrek->GetDevice().get() ==
                                    dynamic_cast<Ostrel::Device::ScannerInterface*>(device.get());
  });
}

}  // namespace qz::scan
