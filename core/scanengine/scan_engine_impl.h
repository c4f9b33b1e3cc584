#pragma once
// The scan engine's implementation: the bundle's component storage, the
// option registry that the scanners point into, and one monitor per
// implemented scanner kind ("ostrek").

#include <memory>
#include <string>
#include <vector>

#include "arch/abstract_file_loader.h"
#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "core/scanengine/params_impl.h"
#include "core/scanengine/scan_engine.h"
#include "core/scanengine/scanner_monitor_interface.h"

namespace qz::scan {

using MonitorList = std::vector<std::shared_ptr<ScannerMonitorInterface>>;

class ScanEngineImpl : public ScanEngine {
 public:
  ScanEngineImpl() = default;
  ~ScanEngineImpl() override;
  ScanEngineImpl(const ScanEngineImpl&) = delete;
  ScanEngineImpl& operator=(const ScanEngineImpl&) = delete;

  // An engine from the product file of a bundle read through `loader`, with
  // the failures of CreateFromEmbeddedBundle.
  static ScanEngineImpl* CreateFromLoader(std::shared_ptr<const arch::AbstractFileLoader> loader,
                                          const std::string& product_file);

  ScannerIterator ScannersBegin() const override;
  ScannerIterator ScannersEnd() const override;
  void Refresh() override;

  void LoadProductFile(std::shared_ptr<const arch::AbstractFileLoader> loader, const std::string& file_name);
  void ConfigureBundle(const arch::FilePath& bundle_file);
  void ConfigureMonitors(const yajl::Node& monitors, const arch::FilePath& bundle_file);

  // Tests add monitors of their own.
  void AddMonitor(std::shared_ptr<ScannerMonitorInterface> monitor) { monitors_.push_back(std::move(monitor)); }
  const ParamsMetaMap& GetRegistry() const { return registry_; }

 private:
  std::shared_ptr<arch::ComponentStorage> storage_;
  ParamsMetaMap registry_;
  MonitorList monitors_;
};

}  // namespace qz::scan
