#include "core/scanengine/rest/scan_service.h"

#include <map>
#include <stdexcept>

#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/service_log.h"

namespace qz::rest {

ConfiguredHeaders ReadConfiguredHeaders(const qz::yajl::Node& custom_config) {
  ConfiguredHeaders result;
  const qz::yajl::Node headers = Member(custom_config, "headers");
  if (!headers.Exists()) return result;
  result.advices = true;
  if (!headers.IsArray()) return result;
  for (std::size_t i = 0; i < headers.Length(); ++i) {
    const qz::yajl::Node entry = headers.At(i);
    if (!entry.IsObject()) throw std::runtime_error("custom_config.headers must hold objects");
    // Of a name given twice, the value given last.
    std::map<std::string, qz::yajl::Node> members;
    for (std::size_t m = 0; m < entry.Length(); ++m) {
      const qz::yajl::Node member = entry.At(m);
      members.insert_or_assign(member.GetName(), member);
    }
    for (const auto& [name, value] : members) {
      if (name.empty()) throw std::runtime_error("custom_config.headers: empty header name");
      for (const char c : name) {
        if (!http::IsTokenCharacter(c)) throw std::runtime_error("custom_config.headers: invalid header name \"" + name + "\"");
      }
      if (!value.IsString() && !value.IsNumber() && !value.IsBool()) {
        throw std::runtime_error("custom_config.headers: the value of " + name + " must be a text");
      }
      const std::string text = ScalarText(value);
      for (const unsigned char c : text) {
        // A CR or LF would end the header and let the value write the rest of
        // the answer.
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
          throw std::runtime_error("custom_config.headers: the value of " + name + " holds a control character");
        }
      }
      result.headers.emplace_back(name, text);
    }
  }
  return result;
}

http::Response ErrorHandler(unsigned code) {
  if (code == 404) return api::BadRequestResponse("Unknown request");
  if (code == 405) return api::BadRequestResponse("Wrong method for request");
  return http::Response{};
}

ScanService::ScanService(const ServiceConfig& config, const std::string& executable_dir,
                         std::shared_ptr<qz::scan::ScanEngine> scan_engine,
                         std::shared_ptr<qz::id::IdEngine> id_engine, bool handle_signals)
    : headers_(ReadConfiguredHeaders(config.custom_config)), static_files_(executable_dir) {
  api::Global::Environment environment;
  environment.first_listener = [this] { return FirstListener(); };
  const qz::yajl::Node bundle = Member(config.custom_config, "recogengine_conf_path");
  environment.bundle_path = bundle.IsString() ? bundle.AsString() : std::string();
  environment.executable_dir = executable_dir;
  global_ = std::make_unique<api::Global>(scan_engine, id_engine, std::move(environment));
  vud_rest_ = std::make_unique<api::VudRest>(scan_engine, id_engine);
  global_->RegisterRoutes(router_);
  vud_rest_->RegisterRoutes(router_);

  http::ServerOptions options;
  options.listeners = config.listeners;
  options.io_threads = config.threads;
  options.quick_threads = 2;
  options.handler_threads = config.threads;
  options.drain_timeout = config.drain_timeout;
  options.max_body_size = config.client_max_body_size;
  options.idle_timeout = config.idle_connection_timeout;
  options.keepalive_requests = config.keepalive_requests;
  options.max_connections = config.max_connections;
  options.handle_signals = handle_signals && config.handle_sig_term;

  http::ServerHooks hooks;
  if (headers_.advices) {
    // The synchronous advice: OPTIONS, on any path, is answered at once.
    hooks.pre_routing = [](const http::Request& request) -> std::optional<http::Response> {
      if (request.method != http::Method::kOptions) return std::nullopt;
      return http::Response{};
    };
    // The post-handling advice, here on every answer, so that a browser
    // sees the headers on failures and redirects too.
    hooks.post_handling = [this](const http::Request*, http::Response& response) {
      response.headers.insert(response.headers.end(), headers_.headers.begin(), headers_.headers.end());
    };
  }
  hooks.error_handler = ErrorHandler;
  hooks.protocol_error = [](unsigned status, const char* text) { return api::ProtocolErrorResponse(status, text); };
  hooks.log = [](http::LogLevel level, const std::string& line) {
    if (level == http::LogLevel::kWarning) {
      QZ_LOG_WARN("{}", line);
    } else {
      QZ_LOG_INFO("{}", line);
    }
  };
  hooks.static_files = [this](const http::Request& request) -> std::optional<http::Response> {
    std::optional<http::Response> file = static_files_.Serve(request.path);
    // Browsers ask every site for its icon; the service has none, and says
    // so plainly instead of with an error answer.
    if (!file && request.path == "/favicon.ico") {
      file.emplace();
      file->status = 404;
    }
    return file;
  };
  server_ = std::make_unique<http::HttpServer>(std::move(options), router_, std::move(hooks));
}

ScanService::~ScanService() {
  server_.reset();
  vud_rest_.reset();
  global_.reset();
}

void ScanService::Listen() { server_->Listen(); }

std::vector<std::pair<std::string, std::uint16_t>> ScanService::Endpoints() const { return server_->Endpoints(); }

void ScanService::Run() { server_->Run(); }

void ScanService::Stop() { server_->Stop(); }

std::string ScanService::FirstListener() const {
  const auto endpoints = server_->Endpoints();
  if (endpoints.empty()) return {};
  const auto& [address, port] = endpoints.front();
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace qz::rest
