#include "core/scanengine/rest/http/router.h"

#include <stdexcept>
#include <utility>

namespace qz::http {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

bool EqualsLower(std::string_view text, const std::string& lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

void Router::Add(Method method, const std::string& pattern, std::string name, Handler handler, Lane lane) {
  if (pattern.empty() || pattern.front() != '/') throw std::invalid_argument("route pattern must begin with /: " + pattern);
  Route route;
  route.method = method;
  route.pattern = pattern;
  route.name = std::move(name);
  route.handler = std::move(handler);
  route.lane = lane;
  for (const std::string_view segment : SplitPath(pattern)) {
    if (segment == "{1}") {
      if (route.parameter_index >= 0) throw std::invalid_argument("route pattern with two parameters: " + pattern);
      route.parameter_index = static_cast<int>(route.segments.size());
      route.segments.emplace_back(segment);
      continue;
    }
    std::string lower(segment);
    for (char& c : lower) c = Lower(c);
    route.segments.push_back(std::move(lower));
  }
  routes_.push_back(std::move(route));
}

bool Router::Matches(const Route& route, const std::vector<std::string_view>& segments) {
  if (route.segments.size() != segments.size()) return false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (static_cast<int>(i) == route.parameter_index) continue;
    if (!EqualsLower(segments[i], route.segments[i])) return false;
  }
  return true;
}

Router::Lookup Router::Find(Method method, std::string_view path, const Route*& route, std::string& parameter) const {
  const std::vector<std::string_view> segments = SplitPath(path);
  const Method wanted = method == Method::kHead ? Method::kGet : method;
  bool path_known = false;
  for (const Route& candidate : routes_) {
    if (!Matches(candidate, segments)) continue;
    path_known = true;
    if (candidate.method != wanted) continue;
    route = &candidate;
    parameter = candidate.parameter_index >= 0 ? std::string(segments[candidate.parameter_index]) : std::string();
    return Lookup::kFound;
  }
  return path_known ? Lookup::kWrongMethod : Lookup::kNotFound;
}

std::string Router::AllowedMethods(std::string_view path) const {
  static constexpr std::pair<Method, const char*> kNames[] = {
      {Method::kGet, "GET, HEAD"}, {Method::kPost, "POST"},     {Method::kPut, "PUT"},
      {Method::kDelete, "DELETE"}, {Method::kPatch, "PATCH"},
  };
  const std::vector<std::string_view> segments = SplitPath(path);
  std::string allowed;
  for (const auto& [method, name] : kNames) {
    for (const Route& route : routes_) {
      if (route.method != method || !Matches(route, segments)) continue;
      allowed += name;
      allowed += ", ";
      break;
    }
  }
  return allowed.empty() ? allowed : allowed + "OPTIONS";
}

}  // namespace qz::http
