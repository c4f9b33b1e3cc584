#include "core/scanengine/rest/startup.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <set>
#include <string>
#include <string_view>


#include "common/exceptions.h"
#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/scan_service.h"
#include "core/scanengine/rest/service_config.h"
#include "core/scanengine/rest/service_log.h"
#include "core/scanengine/scan_engine.h"
#include "core/scanengine/scan_settings.h"
#include "id/id_engine.h"
#include "pellix/device/log_forwarding.h"

namespace qz::rest {
namespace {

constexpr int kGeneralFailure = -3;
constexpr int kScanEngineFromPath = 255;
constexpr int kRecognitionBundleFailure = 254;
constexpr int kLogPathFailure = 1;

// The engine path rule: a path beginning with "/" as it stands, any other
// appended to the executable's directory.
std::string EnginePath(const std::string& directory, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return (std::filesystem::path(directory) / path).string();
}

// "scan_timeout_seconds" of the custom configuration bounds every scan.
void ApplyScanTimeout(const qz::yajl::Node& custom_config) {
  const qz::yajl::Node value = Member(custom_config, "scan_timeout_seconds");
  if (!value.Exists()) return;
  const double seconds = value.IsNumber() ? value.AsDouble() : 0;
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
    throw std::runtime_error("custom_config.scan_timeout_seconds must be a number of seconds from 0 to 86400");
  }
  qz::scan::ScanSettings settings = qz::scan::GetScanSettings();
  settings.scan_timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
  qz::scan::SetScanSettings(settings);
}

int Start(int argc, char** argv) {
  const std::string executable_dir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string config_path = argc == 2 ? std::string(argv[1]) : executable_dir + "/config.json";
  ServiceConfig config = LoadServiceConfig(config_path);

  const char* log_dir = std::getenv("VUD_REST_SERVICE_LOG_PATH");
  if (config.log.path.empty() && log_dir != nullptr) {
    ::mkdir(log_dir, 0777);  // an existing directory is fine
    config.log.path = log_dir;
    config.log.base_name.clear();
    config.log.size_limit = 100000000;
    config.log.max_files = 0;
  }
  try {
    SetUpServiceLog(config.log);
  } catch (const LogPathError& e) {
    std::cerr << e.what() << std::endl;
    return kLogPathFailure;
  }
  // Checked before anything is created: a configured header that would break
  // the answers stops the start.
  ReadConfiguredHeaders(config.custom_config);
  ApplyScanTimeout(config.custom_config);

  std::shared_ptr<qz::scan::ScanEngine> scan_engine;
  const qz::yajl::Node scan_path = Member(config.custom_config, "scanengine_conf_path");
  if (scan_path.IsNull()) {
    QZ_LOG_INFO("Param scanengine_conf_path is not set");
    QZ_LOG_INFO("Creating ScanEngine from embedded bundle");
    scan_engine.reset(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
  } else if (ScalarText(scan_path).empty()) {
    throw std::runtime_error("scanengine_conf_path is empty");
  } else {
    const std::string path = EnginePath(executable_dir, ScalarText(scan_path));
    try {
      scan_engine.reset(qz::scan::ScanEngine::Create(path.c_str()));
    } catch (const qz::common::BaseException&) {
      QZ_LOG_INFO("Cannot create scanengine from bundle config {}", path);
      return kScanEngineFromPath;
    }
  }

  std::shared_ptr<qz::id::IdEngine> id_engine;
  const qz::yajl::Node recog_path = Member(config.custom_config, "recogengine_conf_path");
  if (recog_path.IsNull()) {
    QZ_LOG_INFO("Param recogengine_conf_path is not set");
    QZ_LOG_INFO("Creating IdEngine from embedded bundle");
    id_engine.reset(qz::id::IdEngine::CreateFromEmbeddedBundle());
  } else if (ScalarText(recog_path).empty()) {
    throw std::runtime_error("recogengine_conf_path is empty");
  } else {
    const std::string path = EnginePath(executable_dir, ScalarText(recog_path));
    try {
      // The recognizers load when the first session needs them, so that the
      // service starts (and answers its other routes) without them.
      id_engine.reset(qz::id::IdEngine::Create(path.c_str(), true, 0, true));
    } catch (const qz::common::BaseException& e) {
      QZ_LOG_INFO("Cannot create recogengine from bundle config{}{}", path, e.what());
      return kRecognitionBundleFailure;
    } catch (const std::exception& e) {
      // A bundle file that cannot be read at all fails in the loaders with a
      // standard exception; it is as unusable as a malformed one.
      QZ_LOG_INFO("Cannot create recogengine from bundle config{}{}", path, e.what());
      return kRecognitionBundleFailure;
    }
  }

  ScanService service(config, executable_dir, std::move(scan_engine), std::move(id_engine), true);
  service.Listen();
  for (const auto& [address, port] : service.Endpoints()) QZ_LOG_INFO("Listening on {}:{}", address, port);
  api::RecordStartTime();
  service.Run();
  QZ_LOG_INFO("Service stopped");
  return 0;
}

// The device library's, the scan engine's and the camera image class's lines
// join the service's own log.
void ForwardDeviceLog() {
  Ostrel::Device::ForwardLogTo([](Ostrel::Device::LogLevel level, std::string_view file, int line,
                                  std::string_view text) {
    spdlog::level::level_enum to = spdlog::level::info;
    switch (level) {
      case Ostrel::Device::LogLevel::Info: to = spdlog::level::info; break;
      case Ostrel::Device::LogLevel::Warning: to = spdlog::level::warn; break;
      case Ostrel::Device::LogLevel::Error: to = spdlog::level::err; break;
      case Ostrel::Device::LogLevel::Fatal: to = spdlog::level::critical; break;
    }
    // The log may write the line later, on its own thread: the file name it
    // is given must stay, so each one is kept once (they are few).
    static std::mutex names_mutex;
    static std::set<std::string, std::less<>> names;
    const char* name = "";
    if (!file.empty()) {
      std::lock_guard<std::mutex> lock(names_mutex);
      name = names.emplace(file).first->c_str();
    }
    ServiceLog().log(spdlog::source_loc{name, line, ""}, to, "{}", text);
  });
}

}  // namespace

int RunScanService(int argc, char** argv) {
  qz::scan::KeepScanMemory();
  ForwardDeviceLog();
  int result = kGeneralFailure;
  try {
    result = Start(argc, argv);
  } catch (const qz::common::BaseException& e) {
    QZ_LOG_INFO("{}", e.what());
  } catch (const std::exception& e) {
    QZ_LOG_INFO("{}", e.what());
  } catch (...) {
    QZ_LOG_INFO("Unknown error occurred");
  }
  Ostrel::Device::ForwardLogTo(nullptr);
  ShutDownServiceLog();
  return result;
}

}  // namespace qz::rest
