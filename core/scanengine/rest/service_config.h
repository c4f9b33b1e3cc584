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

#include "common/json_node.h"
#include "core/scanengine/rest/http/http_server.h"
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
  // The "custom_config" object; a node that does not exist when the file
  // has none (or null). It keeps the parsed file alive.
  qz::yajl::Node custom_config;
};

// Reads and checks the file. Failures are std::runtime_error with the texts
// "Config file <path> not found!", "No permission to read config file
// <path>", "Configuration file format error! in <path>:<reader's text>", or
// one naming the key whose value is unusable.
ServiceConfig LoadServiceConfig(const std::string& path);
// The same from the file's text (tests); `path` only names it in messages.
ServiceConfig ParseServiceConfig(const std::string& text, const std::string& path);

// A size in bytes: a whole number, or a text of digits with an optional K, M,
// G or T suffix (powers of 1024). False for anything else.
bool ParseSizeText(const qz::yajl::Node& value, std::uint64_t& bytes);

// The member named `key` of an object, the one given last when the name is
// given twice; a node that does not exist when there is none (or `object` is
// no object).
qz::yajl::Node Member(const qz::yajl::Node& object, const std::string& key);

// A value read as text: a string as it is, a number or a boolean written out
// ("1", "2.5", "true"), null as the empty text; an array or object throws
// std::runtime_error "Type is not convertible to string".
std::string ScalarText(const qz::yajl::Node& value);

}  // namespace qz::rest
