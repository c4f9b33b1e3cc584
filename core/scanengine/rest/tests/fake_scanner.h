#pragma once
// A scanner of the scan engine's interface for the route tests that the
// simulated reader cannot serve: scanners with unusual options, scans that
// fail or throw, chip readings with scripted entries. Its scans give small
// images (grey, 8 x 4) per enabled light.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "core/scanengine/params_impl.h"
#include "core/scanengine/scan_engine.h"
#include "core/scanengine/scanner_interface.h"

namespace rest_testing {

class FakeScanner : public qz::scan::ScannerInterface {
 public:
  // `options` and `params` are sections of a scanner configuration document
  // (JSON text of an object).
  FakeScanner(std::map<std::string, std::string> info, const std::string& options,
              const std::string& params = R"({"rfid_key": {}})");

  qz::scan::ScannerInfo GetInfo() const override;
  qz::scan::Params GetOptions() const override;
  void SetOptions(const qz::scan::Params& options) override;
  qz::scan::ScanResult Scan() override;
  qz::scan::ScanResult Scan(const qz::scan::Params& options) override;
  qz::scan::Params GetParams() const override;
  qz::scan::RFIDResult ReadRFID(const qz::scan::Params& params) override;

  // Runs inside every scan before its result is made; may throw.
  std::function<void()> during_scan;
  // Non-empty: the scan fails with this text.
  std::string scan_error;
  // The chip reading's status and entries.
  int chip_status = 0;
  std::map<std::string, std::string> chip_entries;

  // The option values of every scan, and the key of every chip reading.
  std::vector<std::map<std::string, std::string>> scans() const;
  std::vector<std::string> chip_keys() const;

 private:
  std::map<std::string, std::string> info_;
  qz::yajl::Document options_document_;
  qz::yajl::Document params_document_;
  qz::scan::ParamsMetaInfo options_meta_;
  qz::scan::ParamsMetaInfo params_meta_;
  qz::scan::ParamsImpl options_;
  mutable std::mutex mutex_;
  std::vector<std::map<std::string, std::string>> scans_;
  std::vector<std::string> chip_keys_;
};

// The usual three light options, each "true" or "false".
inline constexpr const char* kThreeLights = R"({
  "enable_vis": {"type": "enum", "default_val": "true", "pos_val": ["true", "false"]},
  "enable_ir": {"type": "enum", "default_val": "true", "pos_val": ["true", "false"]},
  "enable_uv": {"type": "enum", "default_val": "true", "pos_val": ["true", "false"]}})";

std::shared_ptr<qz::scan::ScanEngine> FakeScanEngine(const std::vector<std::shared_ptr<FakeScanner>>& scanners);

}  // namespace rest_testing
