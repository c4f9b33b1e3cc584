#include "core/scanengine/scan_engine_impl.h"

#include <glog/logging.h>

#include <exception>
#include <optional>
#include <stdexcept>

#include "arch/zip_file_loader.h"
#include "common/exceptions.h"
#include "common/json_document.h"
#include "core/scanengine/embedded_bundle.h"
#include "core/scanengine/ostrek_scanner_monitor.h"

namespace qz::scan {
namespace {

const char kFailure[] = "Failed to initialize ScanEngine: ";

[[noreturn]] void Fail(const std::string& cause) { throw common::InternalException((kFailure + cause).c_str()); }

}  // namespace

// ---- iteration ---------------------------------------------------------------

struct ScannerIterator::Position {
  MonitorList::const_iterator monitor;
  std::optional<ScannerList::const_iterator> scanner;
  MonitorList::const_iterator monitors_end;
};

ScannerIterator::ScannerIterator(const ScannerIterator& other) : position_(new Position(*other.position_)) {}

ScannerIterator& ScannerIterator::operator=(const ScannerIterator& other) {
  if (this != &other) *position_ = *other.position_;
  return *this;
}

ScannerIterator::~ScannerIterator() { delete position_; }

Scanner ScannerIterator::operator*() const { return Scanner(**position_->scanner); }

ScannerIterator& ScannerIterator::operator++() {
  Position& p = *position_;
  ++*p.scanner;
  while (*p.scanner == (*p.monitor)->end()) {
    if (++p.monitor == p.monitors_end) {
      p.scanner.reset();
      break;
    }
    p.scanner = (*p.monitor)->begin();
  }
  return *this;
}

bool ScannerIterator::operator==(const ScannerIterator& other) const {
  const Position& a = *position_;
  const Position& b = *other.position_;
  if (a.monitor != b.monitor || a.monitors_end != b.monitors_end) return false;
  return a.monitor == a.monitors_end || a.scanner == b.scanner;
}

ScannerIterator ScanEngineImpl::ScannersBegin() const {
  for (auto monitor = monitors_.cbegin(); monitor != monitors_.cend(); ++monitor) {
    if ((*monitor)->begin() != (*monitor)->end()) {
      return ScannerIterator(new ScannerIterator::Position{monitor, (*monitor)->begin(), monitors_.cend()});
    }
  }
  return ScannersEnd();
}

ScannerIterator ScanEngineImpl::ScannersEnd() const {
  return ScannerIterator(new ScannerIterator::Position{monitors_.cend(), std::nullopt, monitors_.cend()});
}

void ScanEngineImpl::Refresh() {
  for (const auto& monitor : monitors_) {
    try {
      monitor->Refresh();
    } catch (...) {
      VLOG(1) << "a scanner monitor failed to refresh";
    }
  }
}

// ---- creation -------------------------------------------------------------------

ScanEngineImpl::~ScanEngineImpl() {
  // The monitors release their devices before the definitions they point
  // into go.
  monitors_.clear();
}

ScanEngine* ScanEngine::Create(const char*) { Fail("use embedded bundle"); }

ScanEngine* ScanEngine::CreateFromEmbeddedBundle() {
  std::shared_ptr<const arch::AbstractFileLoader> loader;
  try {
    loader = std::make_shared<arch::ZipFileLoader>(kEmbeddedScannerBundle, kEmbeddedScannerBundleSize, "");
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return ScanEngineImpl::CreateFromLoader(std::move(loader), "tolvex.json");
}

ScanEngineImpl* ScanEngineImpl::CreateFromLoader(std::shared_ptr<const arch::AbstractFileLoader> loader,
                                                 const std::string& product_file) {
  auto engine = std::make_unique<ScanEngineImpl>();
  try {
    engine->LoadProductFile(std::move(loader), product_file);
  } catch (const std::exception& e) {
    engine.reset();
    Fail(e.what());
  }
  return engine.release();
}

void ScanEngineImpl::LoadProductFile(std::shared_ptr<const arch::AbstractFileLoader> loader,
                                     const std::string& file_name) {
  storage_ = std::make_shared<arch::ComponentStorage>();
  const arch::FilePath product(std::move(loader), file_name, storage_, true, true);
  std::string bundle_name;
  try {
    const yajl::Document document = yajl::LoadDocument(product);
    bundle_name = yajl::Node(document).Child("bundle_filename").AsString();
  } catch (const std::exception& e) {
    Fail(std::string(" failed to get bundle mainfile name from ") + product.GetPath() + ": " + e.what());
  }
  VLOG(2) << "bundle info filepath: " << product.GetPath();
  arch::FilePath bundle_file = product.GetDirectory();
  VLOG(2) << "bundle parent file path: " << bundle_file.GetPath();
  bundle_file /= bundle_name;
  ConfigureBundle(bundle_file);
}

void ScanEngineImpl::ConfigureBundle(const arch::FilePath& bundle_file) {
  const yajl::Document document = yajl::LoadDocument(bundle_file);
  const yajl::Node root(document);
  if (!root.HasChild("type") || root.Child("type").AsString() != "scanengine_bundle") {
    Fail("invalid bundle type identifier");
  }
  if (!root.HasChild("monitors")) Fail("engines node was not provided");
  ConfigureMonitors(root.Child("monitors"), bundle_file);
}

void ScanEngineImpl::ConfigureMonitors(const yajl::Node& monitors, const arch::FilePath& bundle_file) {
  std::vector<std::string> kinds;
  monitors.GetKeys(kinds);
  if (kinds.empty()) Fail("no single engine was provided");
  for (const std::string& kind : kinds) {
    const yajl::Node description = monitors.MaybeChild(kind);
    if (!description.HasChild("path")) continue;
    VLOG(2) << "configuring scanner kind " << kind;
    arch::FilePath configuration = bundle_file.GetDirectory();
    configuration /= description.Child("path").AsString();
    const yajl::Document document = yajl::LoadDocument(configuration);
    // Only the maker's own scanners are driven; the other kinds are parsed
    // and dropped.
    if (kind == "ostrek") {
      monitors_.push_back(std::make_shared<OstrekScannerMonitor>(yajl::Node(document), configuration, registry_));
    }
    VLOG(2) << "scanner kind " << kind << " ok!";
  }
}

}  // namespace qz::scan
