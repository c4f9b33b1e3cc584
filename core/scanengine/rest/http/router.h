#pragma once
// The route table: a method and a path pattern per route, with at most one
// path parameter "{1}" that matches one whole path segment (possibly empty).
// Literal segments match without regard to ASCII case; the parameter keeps
// the case it was sent in. A trailing "/" is part of the pattern, so a route
// that should also answer with one is added twice. HEAD requests find the
// GET routes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanengine/rest/http/http_message.h"

namespace qz::http {

// Answers a request; called exactly once per request.
using Callback = std::function<void(Response&&)>;
using Handler = std::function<void(const Request& request, Callback&& callback, const std::string& parameter)>;

// Where a handler runs. A handler on the I/O thread must never wait for
// anything; a quick one may take a lock of the controllers for a moment but
// never waits for a scanner or a recognition, so that it answers at once
// however many scans are queued; a slow one may wait for a scanner or a
// recognition.
enum class Lane { kIo, kQuick, kSlow };

struct Route {
  Method method = Method::kGet;
  std::string pattern;
  // The handler's name, for the logs.
  std::string name;
  Handler handler;
  Lane lane = Lane::kIo;
  // Pattern segments, literals in lower case; parameter_index is the
  // position of "{1}", or -1.
  std::vector<std::string> segments;
  int parameter_index = -1;
};

class Router {
 public:
  enum class Lookup { kFound, kWrongMethod, kNotFound };

  // A pattern begins with "/"; std::invalid_argument otherwise, or when it
  // holds more than one parameter.
  void Add(Method method, const std::string& pattern, std::string name, Handler handler, Lane lane);

  // `path` is the decoded path. kWrongMethod: some route has the path, none
  // with this method.
  Lookup Find(Method method, std::string_view path, const Route*& route, std::string& parameter) const;

  // The methods the path answers, for an Allow header ("GET, HEAD, OPTIONS"),
  // or "" when no route has the path.
  std::string AllowedMethods(std::string_view path) const;

  const std::vector<Route>& routes() const { return routes_; }

 private:
  static bool Matches(const Route& route, const std::vector<std::string_view>& segments);

  std::vector<Route> routes_;
};

}  // namespace qz::http
