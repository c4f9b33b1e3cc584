// Hostile bytes on one connection of the HTTP server: the input is sent as it
// stands, the sending side is shut, and everything the server writes back is
// read until it closes. The server serves a route of every lane in the
// service's shapes. Whatever comes, the server answers within its idle
// time-out and never crashes; what it writes is a sequence of whole HTTP
// answers, and nothing follows an answer that closes the connection (a body
// passing for a request of its own would be answered after it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/scanengine/rest/http/http_server.h"
#include "core/scanengine/rest/http/router.h"

namespace {

namespace bhttp = boost::beast::http;
using qz::http::Callback;
using qz::http::Lane;
using qz::http::Method;
using qz::http::Request;
using qz::http::Response;

Response Answer(std::string body) {
  Response response;
  response.content_type = "application/json; charset=utf-8";
  response.body = std::move(body);
  return response;
}

// The answer names what the route saw, so that a body read the wrong way
// shows in the answers.
void Echo(const Request& request, Callback&& callback, const std::string& parameter) {
  std::string text = "{\"parameter\":\"" + std::to_string(parameter.size()) + "\",\"fields\":\"";
  text += std::to_string(request.parameters.size()) + "\",\"body\":\"" + std::to_string(request.body.size()) + "\"}";
  callback(Answer(std::move(text)));
}

struct Served {
  Served() {
    router.Add(Method::kGet, "/version", "version",
               [](const Request&, Callback&& callback, const std::string&) { callback(Answer("{}")); }, Lane::kIo);
    router.Add(Method::kGet, "/doc", "doc", Echo, Lane::kIo);
    router.Add(Method::kGet, "/api/VudRest/session/list", "list", Echo, Lane::kQuick);
    router.Add(Method::kPost, "/api/VudRest/scanner/{1}/scan", "scan", Echo, Lane::kSlow);
    router.Add(Method::kPost, "/api/VudRest/session/{1}/stop", "stop", Echo, Lane::kSlow);
    qz::http::ServerOptions options;
    options.listeners.push_back({"127.0.0.1", 0});
    options.io_threads = 2;
    options.handler_threads = 2;
    options.max_body_size = 4096;
    options.max_header_size = 2048;
    options.idle_timeout = std::chrono::seconds(2);
    qz::http::ServerHooks hooks;
    hooks.error_handler = [](unsigned code) {
      Response response = Answer("{\"error\":" + std::to_string(code) + "}");
      response.status = 400;
      return response;
    };
    server = std::make_unique<qz::http::HttpServer>(options, router, hooks);
    server->Listen();
    port = server->Endpoints().front().second;
    thread = std::thread([this] { server->Run(); });
  }

  qz::http::Router router;
  std::unique_ptr<qz::http::HttpServer> server;
  std::uint16_t port = 0;
  std::thread thread;
};

// Runs until the process ends.
Served& Server() {
  static Served* served = new Served;
  return *served;
}

std::string Exchange(std::uint16_t port, std::string_view input) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) __builtin_trap();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The fuzzer's own timer signal interrupts the calls now and then; an
  // interrupted connect goes on by itself.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) __builtin_trap();
    pollfd writable{fd, POLLOUT, 0};
    while (::poll(&writable, 1, 8000) < 0 && errno == EINTR) {
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) __builtin_trap();
  }
  std::size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t n = ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server may close before it has read everything
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    // The server must have closed within its idle time-out.
    if (left <= 0) __builtin_trap();
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) __builtin_trap();
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return output;
}

// Every answer whole, nothing after one that closes.
void CheckAnswers(std::string_view output) {
  while (!output.empty()) {
    bhttp::response_parser<bhttp::string_body> parser;
    parser.eager(true);
    parser.body_limit(1 << 20);
    std::size_t used = 0;
    boost::beast::error_code error;
    while (!parser.is_done()) {
      const std::size_t n = parser.put(boost::asio::buffer(output.data() + used, output.size() - used), error);
      used += n;
      if (error || n == 0) break;
    }
    if (!parser.is_done()) __builtin_trap();
    if (!parser.keep_alive() && used < output.size()) __builtin_trap();
    output.remove_prefix(used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = Exchange(Server().port, input);
  // Answers to HEAD carry no body, which the answers alone do not tell.
  if (input.find("HEAD") == std::string_view::npos) CheckAnswers(output);
  return 0;
}
