#include "core/scanengine/rest/global_controller.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include <boost/beast/version.hpp>

#include "common/json_emitter.h"
#include "core/scanengine/rest/handler_failures.h"
#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/service_log.h"

namespace api {
namespace {

using qz::http::Callback;
using qz::http::Request;
using qz::yajl::Emitter;

void WriteVersions(Emitter& emitter) {
  emitter.Field("idengine_version", qz::id::IdEngine::GetVersion());
  emitter.Field("drogon_version", HttpLayerVersion());
}

}  // namespace

const char* HttpLayerVersion() { return BOOST_BEAST_VERSION_STRING; }

Global::Global(std::shared_ptr<qz::scan::ScanEngine> scan_engine_in, std::shared_ptr<qz::id::IdEngine> id_engine_in,
               Environment environment)
    : id_engine(std::move(id_engine_in)), scan_engine(std::move(scan_engine_in)), environment_(std::move(environment)) {}

void Global::RegisterRoutes(qz::http::Router& router) {
  using qz::http::Method;
  using qz::http::Lane;
  auto add = [&](const std::string& pattern, const char* name, Lane lane,
                 void (Global::*handler)(const Request&, Callback&&)) {
    router.Add(Method::kGet, pattern, name,
               [this, handler](const Request& request, Callback&& callback, const std::string&) {
                 (this->*handler)(request, std::move(callback));
               },
               lane);
  };
  // The diagnostics ask the recognition engine for its document types; the
  // others only read what is at hand.
  for (const std::string suffix : {"", "/"}) {
    add("/help" + suffix, "Global::help", Lane::kIo, &Global::help);
    add("/diagnostics" + suffix, "Global::diagnostics", Lane::kQuick, &Global::diagnostics);
    add("/version" + suffix, "Global::version", Lane::kIo, &Global::version);
  }
  add("/doc", "Global::doc", Lane::kIo, &Global::doc);
}

void Global::version(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: version");
  AnswerFailures(callback, [&] {
    callback(OkJsonResponse([](Emitter& emitter) {
      Emitter::ScopedObject root(emitter);
      WriteVersions(emitter);
    }));
  });
}

void Global::diagnostics(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: diagnostics");
  AnswerFailures(callback, [&] {
    // What the answer needs of the recognition engine first: its failure is
    // the route's.
    const std::unique_ptr<qz::id::IdSessionSettings> settings(id_engine->CreateSessionSettings());
    callback(OkJsonResponse([&](Emitter& emitter) {
      Emitter::ScopedObject root(emitter);
      emitter.Field("cpuid", "-");
      emitter.Field("memory", "-");
      WriteVersions(emitter);
      emitter.Field("address:port", environment_.first_listener ? environment_.first_listener() : std::string());
      char uptime[64];
      std::snprintf(uptime, sizeof uptime, "%f s", static_cast<double>(UptimeSeconds()));
      emitter.Field("uptime", uptime);
      emitter.Field("bundle_path", environment_.bundle_path);
      emitter.Key("bundle_doc_types");
      Emitter::ScopedArray types(emitter);
      std::vector<std::string> modes;
      for (auto it = settings->SupportedModesBegin(); it != settings->SupportedModesEnd(); ++it) {
        modes.emplace_back(it.GetValue());
      }
      for (const std::string& mode : modes) {
        settings->SetCurrentMode(mode.c_str());
        // The document types of the mode: those of its internal engines, in
        // byte order.
        std::set<std::string> documents;
        for (auto engine = settings->InternalEnginesBegin(); engine != settings->InternalEnginesEnd(); ++engine) {
          const std::string name = engine.GetValue();
          for (auto type = settings->SupportedDocumentTypesBegin(name.c_str());
               type != settings->SupportedDocumentTypesEnd(name.c_str()); ++type) {
            documents.insert(type.GetValue());
          }
        }
        for (const std::string& document : documents) emitter.String(mode + ":" + document);
      }
    }));
  });
}

void Global::help(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: help");
  AnswerFailures(callback, [&] {
    std::string content;
    std::ifstream file(environment_.executable_dir + "/doc/swagger.json", std::ios::binary);
    if (file) content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    callback(OkJsonResponse(content));
  });
}

void Global::doc(const Request&, Callback&& callback) {
  QZ_LOG_INFO("Request received: doc");
  AnswerFailures(callback, [&] {
    // The page's own path, whatever case the route was called in: the files
    // under it are found by their exact names.
    qz::http::Response response;
    response.status = 302;
    response.headers.emplace_back("Location", "/doc/");
    callback(std::move(response));
  });
}

}  // namespace api
