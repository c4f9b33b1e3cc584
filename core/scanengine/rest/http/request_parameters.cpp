#include "core/scanengine/rest/http/request_parameters.h"

#include "core/scanengine/rest/http/http_message.h"

namespace qz::http {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::string& Request::GetParameter(const std::string& name) const {
  static const std::string kEmpty;
  const auto found = parameters.find(name);
  return found == parameters.end() ? kEmpty : found->second;
}

std::string UrlDecode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_blank && c == '+' ? ' ' : c);
  }
  return out;
}

void ParseUrlEncodedFields(std::string_view text, std::map<std::string, std::string>& out) {
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view field = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (field.empty()) continue;
    const std::size_t eq = field.find('=');
    std::string name = UrlDecode(field.substr(0, eq), true);
    if (name.empty()) continue;
    out[std::move(name)] = eq == std::string_view::npos ? std::string() : UrlDecode(field.substr(eq + 1), true);
  }
}

bool IsFormContentType(std::string_view content_type) {
  static constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  const std::string_view media = Trim(content_type.substr(0, content_type.find(';')));
  if (media.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < media.size(); ++i) {
    char c = media[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kForm[i]) return false;
  }
  return true;
}

std::map<std::string, std::string> ParseRequestParameters(std::string_view query, std::string_view content_type,
                                                          std::string_view body) {
  std::map<std::string, std::string> parameters;
  ParseUrlEncodedFields(query, parameters);
  if (!body.empty() && IsFormContentType(content_type)) ParseUrlEncodedFields(body, parameters);
  return parameters;
}

}  // namespace qz::http
