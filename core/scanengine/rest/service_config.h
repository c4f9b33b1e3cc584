#pragma once
// The service's configuration file, in the JSON format of the HTTP framework
// it was first written for: "listeners", "app" (threads, limits, log) and the
// service's own "custom_config". Comments are allowed and a key given twice
// keeps its last value. Keys the service does not use are accepted and left
// alone, so that existing files keep working.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/scanengine/rest/http_server.h"
#include "core/scanengine/rest/service_log.h"

namespace qz::rest {

struct ServiceConfig {
  std::vector<http::ListenerOptions> listeners;
  // "app"."number_of_threads" (or "threads_num"); 0 in the file means one
  // per processor.
  int threads = 1;
  // "app"."log": log_path, logfile_base_name, log_size_limit, max_files,
  // log_level.
  LogSettings log;
  std::uint64_t client_max_body_size = 1024 * 1024;
  std::chrono::seconds idle_connection_timeout{60};
  // "app"."drain_timeout": seconds that stopping waits for the requests in
  // flight (a whole number or a fraction).
  std::chrono::milliseconds drain_timeout{5000};
  std::uint64_t keepalive_requests = 0;
  std::uint64_t max_connections = 100000;
  bool handle_sig_term = true;
  // The "custom_config" object, or null when the file has none.
  Json::Value custom_config;
};

// Reads and checks the file. Failures are std::runtime_error with the texts
// "Config file <path> not found!", "No permission to read config file
// <path>", "Configuration file format error! in <path>:<reader's text>", or
// one naming the key whose value is unusable.
ServiceConfig LoadServiceConfig(const std::string& path);
// The same from the file's text (tests); `path` only names it in messages.
ServiceConfig ParseServiceConfig(const std::string& text, const std::string& path);

// A size in bytes: a number, or a text of digits with an optional K, M, G or
// T suffix (powers of 1024). False for anything else.
bool ParseSizeText(const Json::Value& value, std::uint64_t& bytes);

}  // namespace qz::rest
