#pragma once
// The controller of the information routes, without prefix: GET /version,
// /diagnostics and /help (each also with a trailing "/") and GET /doc, a
// redirect to /doc/ where the static page that shows the API description
// lies.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/scanengine/rest/http/http_message.h"
#include "core/scanengine/rest/http/router.h"
#include "core/scanengine/scan_engine.h"
#include "id/id_engine.h"

namespace api {

// The version text of the HTTP layer, reported as "drogon_version" (the
// member's name stays for the clients that read it).
const char* HttpLayerVersion();

class Global {
 public:
  // What /diagnostics reports beside the engines: the first listener's
  // "address:port" and the configured "recogengine_conf_path".
  struct Environment {
    std::function<std::string()> first_listener;
    std::string bundle_path;
    // The directory that holds doc/swagger.json.
    std::string executable_dir;
  };

  Global(std::shared_ptr<qz::scan::ScanEngine> scan_engine, std::shared_ptr<qz::id::IdEngine> id_engine,
         Environment environment);

  void RegisterRoutes(qz::http::Router& router);

  void version(const qz::http::Request& request, qz::http::Callback&& callback);
  void diagnostics(const qz::http::Request& request, qz::http::Callback&& callback);
  void help(const qz::http::Request& request, qz::http::Callback&& callback);
  void doc(const qz::http::Request& request, qz::http::Callback&& callback);

 private:
  std::shared_ptr<qz::id::IdEngine> id_engine;
  std::shared_ptr<qz::scan::ScanEngine> scan_engine;
  Environment environment_;
};

}  // namespace api
