#include "core/scanengine/rest/tests/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <json/reader.h>
#include <turbojpeg.h>

#include "common/base64.h"
#include "core/scanengine/rest/service_config.h"
#include "core/scanengine/rest/service_log.h"
#include "core/scanengine/rest/tests/test_recognizer.h"

namespace rest_testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

std::array<int, 3> JpegShape(const std::string& base64) {
  const std::vector<std::uint8_t> bytes = qz::common::DecodeBase64(base64);
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const int status = tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                         &subsampling, &colorspace);
  tjDestroy(handle);
  if (status != 0) return {0, 0, 0};
  return {width, height, colorspace == TJCS_GRAY ? 1 : 3};
}

Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return Json::Value();
  return root;
}

Reply Send(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body,
           const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(kWait);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  bhttp::request<bhttp::string_body> request;
  request.version(11);
  request.target(target);
  const bhttp::verb verb = bhttp::string_to_verb(method);
  if (verb == bhttp::verb::unknown) {
    request.method_string(method);
  } else {
    request.method(verb);
  }
  request.set(bhttp::field::host, "127.0.0.1");
  if (!body.empty()) request.set(bhttp::field::content_type, content_type);
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.prepare_payload();
  stream.expires_after(kWait);
  bhttp::write(stream, request);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(512 * 1024 * 1024);
  if (method == "HEAD") parser.skip(true);
  stream.expires_after(kWait);
  bhttp::read(stream, buffer, parser);
  const auto& response = parser.get();
  Reply reply;
  reply.status = response.result_int();
  reply.body = response.body();
  for (const auto& field : response) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = std::string(field.value());
  }
  reply.json = ParseJson(reply.body);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return reply;
}

// Plain sockets: every read waits at most as long as asked (poll), which the
// library's blocking calls would not honour.
RawConnection::RawConnection(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect failed");
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

void RawConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the service may close before it has read everything
    sent += static_cast<std::size_t>(n);
  }
}

bool RawConnection::ReadSome(std::chrono::milliseconds wait) {
  if (closed_) return false;
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  if (got <= 0) {
    closed_ = true;
    return false;
  }
  received_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool RawConnection::ReadUntil(const std::string& part, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (received_.find(part) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return received_.find(part) != std::string::npos;
  }
  return true;
}

bool RawConnection::ReadToClose(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!ReadSome(left) && !closed_) return false;
  }
  return true;
}

std::string RawExchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds wait) {
  RawConnection connection(port);
  connection.Send(bytes);
  connection.ReadToClose(wait);
  return connection.received();
}

unsigned RawStatus(const std::string& answer) {
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || answer.size() < 12) return 0;
  return static_cast<unsigned>(std::stoi(answer.substr(9, 3)));
}

int CountAnswers(const std::string& raw) {
  int count = 0;
  for (std::size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1)) {
    const bool status = at + 12 <= raw.size() && std::isdigit(static_cast<unsigned char>(raw[at + 9])) &&
                        std::isdigit(static_cast<unsigned char>(raw[at + 10])) &&
                        std::isdigit(static_cast<unsigned char>(raw[at + 11]));
    if (status) ++count;
  }
  return count;
}

ostrek::veska::SimulatedReader SampleReader() { return ostrek::veska::LoadSimulatedReader(QZ_SIMULATED_SCANNER_DIR); }

std::shared_ptr<qz::scan::ScanEngine> SimulatedScanEngine(std::optional<ostrek::veska::SimulatedReader> reader) {
  ostrek::veska::SetSimulatedReader(std::move(reader));
  return std::shared_ptr<qz::scan::ScanEngine>(qz::scan::ScanEngine::CreateFromEmbeddedBundle());
}

std::shared_ptr<qz::id::IdEngine> SampleIdEngine() {
  RegisterTestRecognizer();
  return std::shared_ptr<qz::id::IdEngine>(qz::id::IdEngine::Create(QZ_SAMPLE_BUNDLE, true, 0, true));
}

std::string FirstScannerId(qz::scan::ScanEngine& engine) {
  const auto first = engine.ScannersBegin();
  if (first == engine.ScannersEnd()) return {};
  return (*first).GetInfo().Get("id");
}

ServiceUnderTest::ServiceUnderTest(std::shared_ptr<qz::scan::ScanEngine> scan_engine,
                                   std::shared_ptr<qz::id::IdEngine> id_engine, const std::string& custom_config,
                                   const std::string& app_config, std::optional<std::filesystem::path> document_root)
    : document_root_(document_root ? *document_root : temp_.path()) {
  std::string text = "{\"listeners\": [{\"address\": \"127.0.0.1\", \"port\": 0}], \"app\": {\"number_of_threads\": 4";
  if (!app_config.empty()) text += ", " + app_config;
  text += "}";
  if (!custom_config.empty()) text += ", \"custom_config\": " + custom_config;
  text += "}";
  const qz::rest::ServiceConfig config = qz::rest::ParseServiceConfig(text, "test configuration");
  service_ = std::make_unique<qz::rest::ScanService>(config, document_root_.string(), std::move(scan_engine),
                                                     std::move(id_engine), false);
  service_->Listen();
  port_ = service_->Endpoints().front().second;
  thread_ = std::thread([this] { service_->Run(); });
}

void ServiceUnderTest::WaitStopped() {
  if (thread_.joinable()) thread_.join();
}

ServiceUnderTest::~ServiceUnderTest() {
  service_->Stop();
  WaitStopped();
  service_.reset();
}

}  // namespace rest_testing

namespace {
// The service's information lines would drown the test output.
const bool kQuietServiceLog = [] {
  qz::rest::ServiceLog().set_level(spdlog::level::warn);
  return true;
}();
}  // namespace
