#pragma once
// The HTTP/1.1 server under the routes (Boost.Beast over Boost.Asio).
//
// Each I/O thread runs an event loop of its own; one acceptor per listener
// hands new connections to the loops in turn, and a connection stays on its
// loop. A route runs where its lane says (router.h): on the connection's I/O
// thread, on a small pool of quick handler threads, or on the pool of slow
// handler threads (scans, chip reads, recognitions), so that neither a long
// scan nor a queue of them delays the other routes; the answer goes back to
// the connection's loop. Requests of one connection are answered in order,
// one at a time.
//
// A request is read header first. What the server answers itself, never
// with 200, closing the connection after the answer: a request it cannot
// parse or whose framing is ambiguous (400: a Transfer-Encoding whose last
// coding is not chunked, one beside a Content-Length or in an HTTP/1.0
// request), a transfer coding other than chunked alone (501), an expectation
// other than 100-continue (417), a body over the limit (413, at once from
// its Content-Length), a header block over the limit (431). A request that
// expects 100-continue gets "100 Continue" before its body is read. A
// connection idle for the idle time-out is closed without answer.
//
// Stopping (Stop(), or SIGTERM / SIGINT when asked for) closes the listeners
// and the idle connections at once, lets the requests in flight finish and
// answer (with "Connection: close") for at most the drain time, then ends
// Run(). A second signal ends the drain at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/scanengine/rest/http/http_message.h"
#include "core/scanengine/rest/http/router.h"

namespace qz::http {

struct ListenerOptions {
  std::string address = "0.0.0.0";
  // 0: the system chooses a free port (Endpoints() tells which).
  std::uint16_t port = 0;
};

struct ServerOptions {
  std::vector<ListenerOptions> listeners;
  int io_threads = 1;
  // Threads of the quick lane and of the slow lane.
  int quick_threads = 2;
  int handler_threads = 1;
  std::uint64_t max_body_size = 1024 * 1024;
  std::uint32_t max_header_size = 16 * 1024;
  // Zero: connections never time out.
  std::chrono::seconds idle_timeout{60};
  // Requests served on one connection before it is closed; 0: no limit.
  std::uint64_t keepalive_requests = 0;
  std::uint64_t max_connections = 100000;
  // Stops the server on SIGTERM and SIGINT while Run() runs.
  bool handle_signals = false;
  // How long stopping waits for the requests in flight.
  std::chrono::milliseconds drain_timeout{5000};
  std::string server_header = "scan_service";
};

enum class LogLevel { kInfo, kWarning };

// What the service puts around the route table.
struct ServerHooks {
  // Runs before routing; an answer ends the request there.
  std::function<std::optional<Response>(const Request&)> pre_routing;
  // Runs on every answer before it is sent (null request for the server's
  // own protocol errors).
  std::function<void(const Request*, Response&)> post_handling;
  // The answer for an unknown path (404) or a known path with another
  // method (405).
  std::function<Response(unsigned code)> error_handler;
  // GET and HEAD requests that no route takes: a static file, or nothing.
  std::function<std::optional<Response>(const Request&)> static_files;
  // The answer of a request the server refuses itself (the status and a
  // short reason, "Bad request" say); without it, the reason as plain text.
  std::function<Response(unsigned status, const char* text)> protocol_error;
  // The server's own log lines (accept failures, signals, the drain).
  std::function<void(LogLevel level, const std::string& line)> log;
};

struct ServerState;

class HttpServer {
 public:
  HttpServer(ServerOptions options, const Router& router, ServerHooks hooks);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Opens every listener, and takes SIGTERM and SIGINT when asked to.
  // std::runtime_error naming the address when one cannot be opened.
  void Listen();
  // The bound addresses, in the order of the listeners: text address and port.
  std::vector<std::pair<std::string, std::uint16_t>> Endpoints() const;
  // Serves until Stop() (or a signal, when asked for) and the drain that
  // follows; then waits for the handlers still running and returns. Handlers
  // not started by the end of the drain are dropped.
  void Run();
  // Begins the drain. From any thread, also before Run() (which then returns
  // at once).
  void Stop();

 private:
  std::unique_ptr<ServerState> impl_;
};

// The IMF-fixdate text of the current second ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string HttpDate();

}  // namespace qz::http
