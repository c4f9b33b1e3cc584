#pragma once
// One request and one answer of the HTTP layer, independent of the wire
// library: what the routes and the controllers see.

#include <map>
#include <string>
#include <string_view>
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

// Whether the byte may stand in an HTTP token (a header name, a method, a
// transfer coding).
inline bool IsTokenCharacter(char c) {
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F && kSeparators.find(c) == std::string_view::npos;
}

struct Response {
  unsigned status = 200;
  // Empty: no Content-Type header.
  std::string content_type;
  std::string body;
  // Further headers, in order (Location, the configured headers).
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace qz::http
