// Request parameters from hostile bytes: the input is split at its first two
// line feeds into a query string, a Content-Type and a body. Whatever comes,
// parsing neither crashes nor yields an empty name, and decoding never grows
// the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/scanengine/rest/http/request_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\n');
  const std::string_view query = input.substr(0, first);
  std::string_view content_type, body;
  if (first != std::string_view::npos) {
    const std::string_view rest = input.substr(first + 1);
    const std::size_t second = rest.find('\n');
    content_type = rest.substr(0, second);
    if (second != std::string_view::npos) body = rest.substr(second + 1);
  }
  const auto parameters = qz::http::ParseRequestParameters(query, content_type, body);
  for (const auto& [name, value] : parameters) {
    if (name.empty()) __builtin_trap();
  }
  if (qz::http::UrlDecode(input, true).size() > input.size()) __builtin_trap();
  if (qz::http::UrlDecode(input, false).size() > input.size()) __builtin_trap();
  return 0;
}
