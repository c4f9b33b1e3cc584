#include "core/scanengine/rest/tests/fake_scanner.h"

#include <vector>

#include "common/image_impl.h"
#include "core/scanengine/scan_engine_impl.h"
#include "core/scanengine/scan_result_impl.h"
#include "core/scanengine/scanner_monitor_interface.h"
#include "pellix/chipcard/scanner_chip_reading.h"

namespace rest_testing {
namespace {

class FakeMonitor : public qz::scan::ScannerMonitorInterface {
 public:
  explicit FakeMonitor(qz::scan::ScannerList scanners) : scanners_(std::move(scanners)) {}
  qz::scan::ScannerList::const_iterator begin() const override { return scanners_.begin(); }
  qz::scan::ScannerList::const_iterator end() const override { return scanners_.end(); }
  void Refresh() override {}

 private:
  qz::scan::ScannerList scanners_;
};

std::shared_ptr<qz::common::Image> SmallImage(unsigned char value) {
  std::vector<unsigned char> pixels(8 * 4, value);
  return std::shared_ptr<qz::common::Image>(
      qz::common::CreateImageFromBuffer(pixels.data(), static_cast<int>(pixels.size()), 8, 4, 8, 1));
}

}  // namespace

FakeScanner::FakeScanner(std::map<std::string, std::string> info, const std::string& options, const std::string& params)
    : info_(std::move(info)),
      options_document_(options, "options"),
      params_document_(params, "params"),
      options_meta_(qz::yajl::Node(options_document_)),
      params_meta_(qz::yajl::Node(params_document_)),
      options_(&options_meta_) {}

qz::scan::ScannerInfo FakeScanner::GetInfo() const { return qz::scan::ScannerInfo(info_); }
qz::scan::Params FakeScanner::GetOptions() const { return qz::scan::Params(options_); }
void FakeScanner::SetOptions(const qz::scan::Params& options) { options_ = options.GetImpl(); }
qz::scan::ScanResult FakeScanner::Scan() { return Scan(qz::scan::Params(options_)); }
qz::scan::Params FakeScanner::GetParams() const { return qz::scan::Params(qz::scan::ParamsImpl(&params_meta_)); }

qz::scan::ScanResult FakeScanner::Scan(const qz::scan::Params& options) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    scans_.push_back(options.GetImpl().values());
  }
  if (during_scan) during_scan();
  qz::scan::ScanResultImpl result;
  if (!scan_error.empty()) {
    result.error = scan_error;
    return qz::scan::ScanResult(result);
  }
  const std::pair<const char*, const char*> lights[] = {{"enable_vis", "vis"}, {"enable_ir", "ir"}, {"enable_uv", "uv"}};
  unsigned char value = 10;
  for (const auto& [option, key] : lights) {
    value += 10;
    if (options.Has(option) && std::string(options.Get(option)) == "true") (*result.images)[key] = SmallImage(value);
  }
  result.status = 0;
  return qz::scan::ScanResult(result);
}

qz::scan::RFIDResult FakeScanner::ReadRFID(const qz::scan::Params& params) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chip_keys_.push_back(params.Has("rfid_key") ? params.Get("rfid_key") : "<none>");
  }
  qz::scan::RFIDResultImpl result;
  result.status = chip_status;
  for (const auto& [key, bytes] : chip_entries) {
    (*result.entries)[key] = qz::common::ByteString(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  return qz::scan::RFIDResult(result);
}

std::vector<std::map<std::string, std::string>> FakeScanner::scans() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scans_;
}

std::vector<std::string> FakeScanner::chip_keys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chip_keys_;
}

std::shared_ptr<qz::scan::ScanEngine> FakeScanEngine(const std::vector<std::shared_ptr<FakeScanner>>& scanners) {
  auto engine = std::make_shared<qz::scan::ScanEngineImpl>();
  engine->AddMonitor(std::make_shared<FakeMonitor>(qz::scan::ScannerList(scanners.begin(), scanners.end())));
  return engine;
}

}  // namespace rest_testing
