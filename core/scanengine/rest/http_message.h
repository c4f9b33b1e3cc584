#pragma once
// One request and one answer of the HTTP layer, independent of the wire
// library: what the routes and the controllers see.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz::http {

enum class Method { kGet, kHead, kPost, kPut, kDelete, kOptions, kPatch, kOther };

struct Request {
  Method method = Method::kGet;
  // The path as the client sent it, and percent-decoded for routing.
  std::string raw_path;
  std::string path;
  std::string query;
  std::string content_type;
  std::string body;
  // Query parameters, then those of a form-encoded body, which win.
  std::map<std::string, std::string> parameters;

  // The framework's parameter lookup: a missing parameter reads as "".
  const std::string& GetParameter(const std::string& name) const;
};

struct Response {
  unsigned status = 200;
  // Empty: no Content-Type header.
  std::string content_type;
  std::string body;
  // Further headers, in order (Location, the configured headers).
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace qz::http
