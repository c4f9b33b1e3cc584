#include "core/scanengine/rest/service_config.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <json/reader.h>

namespace qz::rest {
namespace {

[[noreturn]] void BadKey(const std::string& path, const std::string& key, const std::string& why) {
  throw std::runtime_error("Configuration file format error! in " + path + ": \"" + key + "\" " + why);
}

std::uint64_t ReadCount(const Json::Value& value, const std::string& path, const std::string& key,
                        std::uint64_t maximum) {
  if (!value.isIntegral() || value.asLargestInt() < 0 ||
      static_cast<std::uint64_t>(value.asLargestInt()) > maximum) {
    BadKey(path, key, "must be a whole number from 0 to " + std::to_string(maximum));
  }
  return static_cast<std::uint64_t>(value.asLargestInt());
}

std::string ReadText(const Json::Value& value, const std::string& path, const std::string& key) {
  if (!value.isString()) BadKey(path, key, "must be a text");
  return value.asString();
}

}  // namespace

bool ParseSizeText(const Json::Value& value, std::uint64_t& bytes) {
  if (value.isIntegral()) {
    if (value.asLargestInt() < 0) return false;
    bytes = static_cast<std::uint64_t>(value.asLargestInt());
    return true;
  }
  if (!value.isString()) return false;
  const std::string text = value.asString();
  std::size_t digits = 0;
  std::uint64_t number = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (number > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return false;
    number = number * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || text.size() > digits + 1) return false;
  int shift = 0;
  if (text.size() == digits + 1) {
    switch (text.back()) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      case 't': case 'T': shift = 40; break;
      default: return false;
    }
  }
  if (shift > 0 && number > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
  bytes = number << shift;
  return true;
}

ServiceConfig ParseServiceConfig(const std::string& text, const std::string& path) {
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    throw std::runtime_error("Configuration file format error! in " + path + ":" + errors);
  }
  if (!root.isObject()) throw std::runtime_error("Configuration file format error! in " + path + ": not an object");

  ServiceConfig config;
  const Json::Value& listeners = root["listeners"];
  if (!listeners.isNull()) {
    if (!listeners.isArray()) BadKey(path, "listeners", "must be an array");
    for (const Json::Value& entry : listeners) {
      if (!entry.isObject()) BadKey(path, "listeners", "must hold objects");
      http::ListenerOptions listener;
      if (entry.isMember("address")) listener.address = ReadText(entry["address"], path, "address");
      listener.port = static_cast<std::uint16_t>(ReadCount(entry["port"], path, "port", 65535));
      if (entry.isMember("https") && !entry["https"].isBool()) BadKey(path, "https", "must be true or false");
      if (entry.get("https", false).asBool()) {
        throw std::runtime_error("HTTPS listeners are not supported: put a TLS proxy in front of the service");
      }
      config.listeners.push_back(listener);
    }
  }
  if (config.listeners.empty()) {
    throw std::runtime_error("Configuration file format error! in " + path + ": no listener is configured");
  }

  const Json::Value& app = root["app"];
  if (!app.isNull() && !app.isObject()) BadKey(path, "app", "must be an object");
  if (app.isObject()) {
    const char* threads_key = app.isMember("number_of_threads") ? "number_of_threads" : "threads_num";
    if (app.isMember(threads_key)) {
      const std::uint64_t threads = ReadCount(app[threads_key], path, threads_key, 1024);
      config.threads = threads == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                                    : static_cast<int>(threads);
    }
    if (app.isMember("client_max_body_size") &&
        !ParseSizeText(app["client_max_body_size"], config.client_max_body_size)) {
      BadKey(path, "client_max_body_size", "must be a size such as 1M");
    }
    if (app.isMember("idle_connection_timeout")) {
      config.idle_connection_timeout = std::chrono::seconds(
          ReadCount(app["idle_connection_timeout"], path, "idle_connection_timeout", 86400 * 365));
    }
    if (app.isMember("drain_timeout")) {
      const Json::Value& seconds = app["drain_timeout"];
      if (!seconds.isNumeric() || !(seconds.asDouble() >= 0) || seconds.asDouble() > 3600) {
        BadKey(path, "drain_timeout", "must be a number of seconds from 0 to 3600");
      }
      config.drain_timeout = std::chrono::milliseconds(std::llround(seconds.asDouble() * 1000));
    }
    if (app.isMember("keepalive_requests")) {
      config.keepalive_requests =
          ReadCount(app["keepalive_requests"], path, "keepalive_requests", std::numeric_limits<std::uint32_t>::max());
    }
    if (app.isMember("max_connections")) {
      config.max_connections =
          ReadCount(app["max_connections"], path, "max_connections", std::numeric_limits<std::uint32_t>::max());
    }
    if (app.isMember("handle_sig_term")) {
      if (!app["handle_sig_term"].isBool()) BadKey(path, "handle_sig_term", "must be true or false");
      config.handle_sig_term = app["handle_sig_term"].asBool();
    }
    const Json::Value& log = app["log"];
    if (!log.isNull() && !log.isObject()) BadKey(path, "log", "must be an object");
    if (log.isObject()) {
      if (log.isMember("log_path")) config.log.path = ReadText(log["log_path"], path, "log_path");
      if (log.isMember("logfile_base_name")) {
        config.log.base_name = ReadText(log["logfile_base_name"], path, "logfile_base_name");
        if (config.log.base_name.find('/') != std::string::npos) {
          BadKey(path, "logfile_base_name", "must be a file name without folder");
        }
      }
      if (log.isMember("log_size_limit") && !ParseSizeText(log["log_size_limit"], config.log.size_limit)) {
        BadKey(path, "log_size_limit", "must be a size");
      }
      if (log.isMember("max_files")) {
        config.log.max_files = static_cast<std::size_t>(ReadCount(log["max_files"], path, "max_files", 100000));
      }
      if (log.isMember("log_level") &&
          !ParseLogLevel(ReadText(log["log_level"], path, "log_level"), config.log.level)) {
        BadKey(path, "log_level", "must be TRACE, DEBUG, INFO, WARN or ERROR");
      }
    }
  }

  config.custom_config = root["custom_config"];
  if (!config.custom_config.isNull() && !config.custom_config.isObject()) {
    BadKey(path, "custom_config", "must be an object");
  }
  return config;
}

ServiceConfig LoadServiceConfig(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) throw std::runtime_error("Config file " + path + " not found!");
  std::ifstream file(path, std::ios::binary);
  if (!file || ::access(path.c_str(), R_OK) != 0) throw std::runtime_error("No permission to read config file " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return ParseServiceConfig(text.str(), path);
}

}  // namespace qz::rest
