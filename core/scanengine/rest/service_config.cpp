#include "core/scanengine/rest/service_config.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/json_document.h"
#include "common/json_emitter.h"

namespace qz::rest {
namespace {

using qz::yajl::Node;

[[noreturn]] void BadKey(const std::string& path, const std::string& key, const std::string& why) {
  throw std::runtime_error("Configuration file format error! in " + path + ": \"" + key + "\" " + why);
}

// A whole number: an integer, or a number with no fraction.
bool WholeNumber(const Node& value, double& number) {
  if (value.IsInt()) {
    number = value.AsInt();
    return true;
  }
  if (!value.IsNumber()) return false;
  number = value.AsDouble();
  return std::isfinite(number) && std::floor(number) == number;
}

std::uint64_t ReadCount(const Node& value, const std::string& path, const std::string& key, std::uint64_t maximum) {
  double number = 0;
  if (!WholeNumber(value, number) || number < 0 || number > static_cast<double>(maximum)) {
    BadKey(path, key, "must be a whole number from 0 to " + std::to_string(maximum));
  }
  return static_cast<std::uint64_t>(number);
}

std::string ReadText(const Node& value, const std::string& path, const std::string& key) {
  if (!value.IsString()) BadKey(path, key, "must be a text");
  return value.AsString();
}

// The framework's files may hold // and /* */ comments: they become blanks
// (line feeds stay, so that positions in messages still count lines).
void BlankComments(std::string& text) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      for (; i < text.size() && text[i] != '\n'; ++i) text[i] = ' ';
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return;  // the parser reports the stray text
      for (std::size_t j = i; j < end + 2; ++j) {
        if (text[j] != '\n') text[j] = ' ';
      }
      i = end + 1;
    }
  }
}

}  // namespace

Node Member(const Node& object, const std::string& key) {
  if (!object.IsObject()) return Node();
  std::vector<std::string> keys;
  object.GetKeys(keys);
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (keys[i] == key) return object.At(i);
  }
  return object.MaybeChild(key);
}

std::string ScalarText(const Node& value) {
  if (!value.Exists() || value.IsNull()) return {};
  if (value.IsString()) return value.AsString();
  if (value.IsBool()) return value.AsBool() ? "true" : "false";
  if (value.IsInt()) return std::to_string(value.AsInt());
  if (value.IsNumber()) {
    const double number = value.AsDouble();
    // Whole numbers beyond 32 bits were integers in the file.
    if (std::floor(number) == number && std::fabs(number) < 1.8446744073709552e19) {
      return number < 0 ? std::to_string(static_cast<std::int64_t>(number))
                        : std::to_string(static_cast<std::uint64_t>(number));
    }
    return qz::yajl::CanonicalDoubleText(number);
  }
  throw std::runtime_error("Type is not convertible to string");
}

bool ParseSizeText(const Node& value, std::uint64_t& bytes) {
  double number = 0;
  if (WholeNumber(value, number)) {
    if (number < 0 || number >= 1.8446744073709552e19) return false;
    bytes = static_cast<std::uint64_t>(number);
    return true;
  }
  if (!value.IsString()) return false;
  const std::string text = value.AsString();
  std::size_t digits = 0;
  std::uint64_t whole = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (whole > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return false;
    whole = whole * 10 + static_cast<std::uint64_t>(text[digits] - '0');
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
  if (shift > 0 && whole > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
  bytes = whole << shift;
  return true;
}

ServiceConfig ParseServiceConfig(const std::string& text, const std::string& path) {
  std::string plain = text;
  BlankComments(plain);
  qz::yajl::Document document;
  try {
    document.Parse(plain, path);
  } catch (const std::invalid_argument&) {
    const qz::yajl::ParsedDocument* parsed = document.Parsed();
    if (parsed != nullptr && parsed->ErrorCode() == 0) {
      throw std::runtime_error("Configuration file format error! in " + path + ": not an object");
    }
    std::string reason = "* Line " + std::to_string(parsed ? parsed->ErrorLine() : 0) + ", Column " +
                         std::to_string(parsed ? parsed->ErrorColumn() : 0) + "\n  " +
                         (parsed ? parsed->ErrorMessage() : "unreadable") + "\n";
    if (parsed != nullptr && parsed->ErrorCode() == 4) {
      // A lone value that is no object.
      throw std::runtime_error("Configuration file format error! in " + path + ": not an object");
    }
    throw std::runtime_error("Configuration file format error! in " + path + ":" + reason);
  }
  const Node root(document);
  if (!root.IsObject()) throw std::runtime_error("Configuration file format error! in " + path + ": not an object");

  ServiceConfig config;
  const Node listeners = Member(root, "listeners");
  if (!listeners.IsNull()) {
    if (!listeners.IsArray()) BadKey(path, "listeners", "must be an array");
    for (std::size_t i = 0; i < listeners.Length(); ++i) {
      const Node entry = listeners.At(i);
      if (!entry.IsObject()) BadKey(path, "listeners", "must hold objects");
      http::ListenerOptions listener;
      const Node address = Member(entry, "address");
      if (address.Exists()) listener.address = ReadText(address, path, "address");
      listener.port = static_cast<std::uint16_t>(ReadCount(Member(entry, "port"), path, "port", 65535));
      const Node https = Member(entry, "https");
      if (https.Exists() && !https.IsBool()) BadKey(path, "https", "must be true or false");
      if (https.Exists() && https.AsBool()) {
        throw std::runtime_error("HTTPS listeners are not supported: put a TLS proxy in front of the service");
      }
      config.listeners.push_back(listener);
    }
  }
  if (config.listeners.empty()) {
    throw std::runtime_error("Configuration file format error! in " + path + ": no listener is configured");
  }

  const Node app = Member(root, "app");
  if (!app.IsNull() && !app.IsObject()) BadKey(path, "app", "must be an object");
  if (app.IsObject()) {
    const char* threads_key = Member(app, "number_of_threads").Exists() ? "number_of_threads" : "threads_num";
    if (const Node threads_node = Member(app, threads_key); threads_node.Exists()) {
      const std::uint64_t threads = ReadCount(threads_node, path, threads_key, 1024);
      config.threads = threads == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                                    : static_cast<int>(threads);
    }
    if (const Node size = Member(app, "client_max_body_size");
        size.Exists() && !ParseSizeText(size, config.client_max_body_size)) {
      BadKey(path, "client_max_body_size", "must be a size such as 1M");
    }
    if (const Node idle = Member(app, "idle_connection_timeout"); idle.Exists()) {
      config.idle_connection_timeout =
          std::chrono::seconds(ReadCount(idle, path, "idle_connection_timeout", 86400 * 365));
    }
    if (const Node seconds = Member(app, "drain_timeout"); seconds.Exists()) {
      if (!seconds.IsNumber() || !(seconds.AsDouble() >= 0) || seconds.AsDouble() > 3600) {
        BadKey(path, "drain_timeout", "must be a number of seconds from 0 to 3600");
      }
      config.drain_timeout = std::chrono::milliseconds(std::llround(seconds.AsDouble() * 1000));
    }
    if (const Node requests = Member(app, "keepalive_requests"); requests.Exists()) {
      config.keepalive_requests =
          ReadCount(requests, path, "keepalive_requests", std::numeric_limits<std::uint32_t>::max());
    }
    if (const Node connections = Member(app, "max_connections"); connections.Exists()) {
      config.max_connections =
          ReadCount(connections, path, "max_connections", std::numeric_limits<std::uint32_t>::max());
    }
    if (const Node sig_term = Member(app, "handle_sig_term"); sig_term.Exists()) {
      if (!sig_term.IsBool()) BadKey(path, "handle_sig_term", "must be true or false");
      config.handle_sig_term = sig_term.AsBool();
    }
    const Node log = Member(app, "log");
    if (!log.IsNull() && !log.IsObject()) BadKey(path, "log", "must be an object");
    if (log.IsObject()) {
      if (const Node value = Member(log, "log_path"); value.Exists()) config.log.path = ReadText(value, path, "log_path");
      if (const Node value = Member(log, "logfile_base_name"); value.Exists()) {
        config.log.base_name = ReadText(value, path, "logfile_base_name");
        if (config.log.base_name.find('/') != std::string::npos) {
          BadKey(path, "logfile_base_name", "must be a file name without folder");
        }
      }
      if (const Node value = Member(log, "log_size_limit");
          value.Exists() && !ParseSizeText(value, config.log.size_limit)) {
        BadKey(path, "log_size_limit", "must be a size");
      }
      if (const Node value = Member(log, "max_files"); value.Exists()) {
        config.log.max_files = static_cast<std::size_t>(ReadCount(value, path, "max_files", 100000));
      }
      if (const Node value = Member(log, "log_level");
          value.Exists() && !ParseLogLevel(ReadText(value, path, "log_level"), config.log.level)) {
        BadKey(path, "log_level", "must be TRACE, DEBUG, INFO, WARN or ERROR");
      }
    }
  }

  const Node custom = Member(root, "custom_config");
  if (!custom.IsNull() && !custom.IsObject()) BadKey(path, "custom_config", "must be an object");
  if (custom.IsObject()) config.custom_config = custom;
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
