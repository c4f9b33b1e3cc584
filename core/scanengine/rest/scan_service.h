#pragma once
// The service assembled: the two controllers on one route table, the
// response-header advices of the configuration, the error handler, static
// files from the executable's directory, and the HTTP server. `main` builds
// the engines and hands them in; tests build it around engines of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/json_node.h"
#include "core/scanengine/rest/global_controller.h"
#include "core/scanengine/rest/http/http_server.h"
#include "core/scanengine/rest/http/router.h"
#include "core/scanengine/rest/service_config.h"
#include "core/scanengine/rest/http/static_files.h"
#include "core/scanengine/rest/vud_rest_controller.h"

namespace qz::rest {

// The custom configuration's "headers": present (of any type) switches the
// advices on; only an array of objects adds headers, one per member, the
// value as text.
struct ConfiguredHeaders {
  bool advices = false;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Refuses, with std::runtime_error naming the header, a value that holds a
// CR, LF or other control character, a name that is no HTTP token, an
// element that is no object and a value that is no text, number or boolean.
// The headers of one object come in the order of their names.
ConfiguredHeaders ReadConfiguredHeaders(const qz::yajl::Node& custom_config);

// The error handler: 404 "Unknown request" and 405 "Wrong method for
// request", both as BadRequestResponse; any other code an empty 200.
http::Response ErrorHandler(unsigned code);

class ScanService {
 public:
  // Throws std::runtime_error for an unusable "headers" setting.
  ScanService(const ServiceConfig& config, const std::string& executable_dir,
              std::shared_ptr<qz::scan::ScanEngine> scan_engine, std::shared_ptr<qz::id::IdEngine> id_engine,
              bool handle_signals);
  ~ScanService();

  void Listen();
  std::vector<std::pair<std::string, std::uint16_t>> Endpoints() const;
  // Serves until Stop() or, when asked for, SIGTERM or SIGINT.
  void Run();
  void Stop();

 private:
  std::string FirstListener() const;

  http::Router router_;
  ConfiguredHeaders headers_;
  http::StaticFiles static_files_;
  std::unique_ptr<api::Global> global_;
  std::unique_ptr<api::VudRest> vud_rest_;
  // Last: it goes first, before the handlers it calls.
  std::unique_ptr<http::HttpServer> server_;
};

}  // namespace qz::rest
