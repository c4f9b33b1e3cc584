#include "core/scanengine/rest/http/http_server.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/scanengine/rest/http/request_parameters.h"

namespace qz::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

std::string HttpDate() {
  thread_local std::time_t cached_second = 0;
  thread_local char cached_text[40] = {};
  const std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(cached_text, sizeof cached_text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    cached_second = now;
  }
  return cached_text;
}

namespace {

Method MethodOf(bhttp::verb verb) {
  switch (verb) {
    case bhttp::verb::get: return Method::kGet;
    case bhttp::verb::head: return Method::kHead;
    case bhttp::verb::post: return Method::kPost;
    case bhttp::verb::put: return Method::kPut;
    case bhttp::verb::delete_: return Method::kDelete;
    case bhttp::verb::options: return Method::kOptions;
    case bhttp::verb::patch: return Method::kPatch;
    default: return Method::kOther;
  }
}

// The server's own refusals without a hook: the status and the text.
Response PlainProtocolError(unsigned status, const char* text) {
  Response response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body = text;
  return response;
}

constexpr const char* kBadRequest = "Bad request";

struct Refusal {
  unsigned status = 0;  // 0: none
  const char* text = nullptr;
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Where the body of a request ends must follow from its header alone, in one
// way only: otherwise the server and a proxy in front of it may split the
// bytes into requests differently, and a body could pass for a request of its
// own. The one transfer coding the server decodes is chunked, alone; it may
// not stand beside a Content-Length, and an HTTP/1.0 request has none.
Refusal CheckTransferCoding(const bhttp::request_header<>& header) {
  auto [first, last] = header.equal_range(bhttp::field::transfer_encoding);
  if (first == last) return {};
  if (header.version() < 11 || header.count(bhttp::field::content_length) > 0) return {400, kBadRequest};
  std::vector<std::string_view> codings;
  for (auto field = first; field != last; ++field) {
    std::string_view list(field->value().data(), field->value().size());
    for (;;) {
      const std::size_t comma = list.find(',');
      const std::string_view element = TrimBlanks(list.substr(0, comma));
      // Empty list elements are allowed; parameters are not (chunked takes
      // none), nor anything that is no token.
      if (!element.empty()) {
        for (const char c : element) {
          if (!IsTokenCharacter(c)) return {400, kBadRequest};
        }
        codings.push_back(element);
      }
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  auto is_chunked = [](std::string_view coding) {
    return beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked");
  };
  if (codings.empty() || !is_chunked(codings.back())) return {400, kBadRequest};
  for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
    if (is_chunked(codings[i])) return {400, kBadRequest};
  }
  if (codings.size() > 1) return {501, "Transfer coding not implemented"};
  return {};
}

}  // namespace

class Connection;

struct ServerState {
  ServerState(ServerOptions server_options, const Router& table, ServerHooks server_hooks)
      : options(std::move(server_options)), router(table), hooks(std::move(server_hooks)) {
    if (options.io_threads < 1) options.io_threads = 1;
    if (options.quick_threads < 1) options.quick_threads = 1;
    if (options.handler_threads < 1) options.handler_threads = 1;
    for (int i = 0; i < options.io_threads; ++i) {
      loops.push_back(std::make_unique<net::io_context>(1));
      guards.emplace_back(net::make_work_guard(*loops.back()));
    }
    drain_deadline = std::make_unique<net::steady_timer>(*loops.front());
    quick_pool = std::make_unique<net::thread_pool>(static_cast<std::size_t>(options.quick_threads));
    handler_pool = std::make_unique<net::thread_pool>(static_cast<std::size_t>(options.handler_threads));
  }

  Response ProtocolError(unsigned status, const char* text) const {
    return hooks.protocol_error ? hooks.protocol_error(status, text) : PlainProtocolError(status, text);
  }
  void Log(LogLevel level, const std::string& line) const {
    if (hooks.log) hooks.log(level, line);
  }

  void Accept(std::size_t listener);
  void OnAccepted(std::size_t listener, net::io_context& owner, beast::error_code error, tcp::socket socket);
  void CloseListeners();

  // The drain, on the first loop.
  void BeginDrain();
  void CheckDrained();
  void Finish();
  void WaitForSignal();

  void Register(std::uint64_t id, std::weak_ptr<Connection> connection);
  void Unregister(std::uint64_t id);
  // A connection has received a request and not yet answered it.
  void RequestBegins() { ++busy; }
  void RequestEnds();

  ServerOptions options;
  const Router& router;
  ServerHooks hooks;

  // Declared before the loops: connections that the loops' destruction
  // releases still report to them.
  std::atomic<std::uint64_t> connections{0};
  std::atomic<std::uint64_t> next_connection{0};
  std::atomic<std::int64_t> busy{0};
  std::atomic<bool> draining{false};
  std::mutex registry_mutex;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> registry;
  std::mutex stop_mutex;
  bool stopped = false;
  bool running = false;
  // Only on the first loop.
  bool finished = false;

  std::vector<std::unique_ptr<net::io_context>> loops;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::vector<std::unique_ptr<net::steady_timer>> accept_retry;
  std::vector<std::pair<std::string, std::uint16_t>> endpoints;
  std::unique_ptr<net::signal_set> signals;
  std::unique_ptr<net::steady_timer> drain_deadline;
  std::atomic<std::size_t> next_loop{0};
  // Last: the pools (and the connections their pending handlers hold) go
  // first, while the loops still exist.
  std::unique_ptr<net::thread_pool> quick_pool;
  std::unique_ptr<net::thread_pool> handler_pool;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ServerState& server)
      : stream_(std::move(socket)), server_(server), id_(++server.next_connection) {
    ++server_.connections;
  }
  ~Connection() {
    // Without waking the drain: this may run while the loops are destroyed.
    if (busy_) --server_.busy;
    server_.Unregister(id_);
    --server_.connections;
  }

  void Start() {
    server_.Register(id_, weak_from_this());
    ReadRequest();
  }

  // The connection's loop.
  auto executor() { return stream_.get_executor(); }

  // On the connection's loop, while the server drains.
  void CloseIfIdle() {
    if (!busy_) Close();
  }

 private:
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

  void SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
      server_.RequestBegins();
    } else {
      server_.RequestEnds();
    }
  }

  void ReadRequest() {
    SetBusy(false);
    if (server_.draining) return Close();
    parser_.emplace();
    parser_->header_limit(server_.options.max_header_size);
    parser_->body_limit(server_.options.max_body_size);
    ArmTimer();
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Connection::OnHeader, shared_from_this()));
  }

  void ArmTimer() {
    if (server_.options.idle_timeout.count() > 0) {
      stream_.expires_after(server_.options.idle_timeout);
    } else {
      stream_.expires_never();
    }
  }

  // A failed read: an answer for what the parser refused, none for a peer
  // that closed, went silent or sent half a request.
  void OnReadFailed(beast::error_code error) {
    if (error == bhttp::error::body_limit) return Refuse(413, "Request body too large");
    if (error == bhttp::error::header_limit) return Refuse(431, "Request header fields too large");
    const bool parser_error = error.category() == bhttp::make_error_code(bhttp::error::bad_method).category();
    if (!parser_error || error == bhttp::error::end_of_stream || error == bhttp::error::partial_message) {
      return Close();
    }
    Refuse(400, kBadRequest);
  }

  void OnHeader(beast::error_code error, std::size_t) {
    if (error) return OnReadFailed(error);
    SetBusy(true);
    const bhttp::request_header<>& header = parser_->get().base();
    const Refusal refusal = CheckTransferCoding(header);
    if (refusal.status != 0) return Refuse(refusal.status, refusal.text);
    // What the check let through the parser must read the same way.
    if (header.count(bhttp::field::transfer_encoding) > 0 && !parser_->chunked()) return Refuse(400, kBadRequest);
    const auto expect = header.find(bhttp::field::expect);
    if (expect != header.end() && header.version() >= 11) {
      if (!beast::iequals(expect->value(), "100-continue")) return Refuse(417, "Expectation failed");
      // A body over the limit was refused by its length already.
      if (!parser_->is_done()) {
        ArmTimer();
        return net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                                [self = shared_from_this()](beast::error_code write_error, std::size_t) {
                                  if (write_error) return self->Close();
                                  self->ReadBody();
                                });
      }
    }
    ReadBody();
  }

  void ReadBody() {
    ArmTimer();
    bhttp::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    if (error) return OnReadFailed(error);
    bhttp::request<bhttp::string_body>& message = parser_->get();
    keep_alive_ = message.keep_alive();
    auto request = std::make_shared<Request>();
    request->method = MethodOf(message.method());
    const std::string_view target(message.target().data(), message.target().size());
    const std::size_t question = target.find('?');
    request->raw_path = std::string(target.substr(0, question));
    request->path = UrlDecode(request->raw_path, false);
    if (question != std::string_view::npos) request->query = std::string(target.substr(question + 1));
    const auto content_type = message.find(bhttp::field::content_type);
    if (content_type != message.end()) {
      request->content_type = std::string(content_type->value().data(), content_type->value().size());
    }
    request->body = std::move(message.body());
    request->parameters = ParseRequestParameters(request->query, request->content_type, request->body);
    head_ = request->method == Method::kHead;
    parser_.reset();
    Dispatch(std::move(request));
  }

  void Dispatch(std::shared_ptr<Request> request) {
    const ServerHooks& hooks = server_.hooks;
    if (hooks.pre_routing) {
      if (std::optional<Response> answer = hooks.pre_routing(*request)) {
        return Deliver(request, WithAllow(*request, std::move(*answer)));
      }
    }
    const Route* route = nullptr;
    std::string parameter;
    switch (server_.router.Find(request->method, request->path, route, parameter)) {
      case Router::Lookup::kFound: {
        auto run = [self = shared_from_this(), request, route, parameter] {
          self->Invoke(request, *route, parameter);
        };
        switch (route->lane) {
          case Lane::kIo: run(); break;
          case Lane::kQuick: net::post(*server_.quick_pool, std::move(run)); break;
          case Lane::kSlow: net::post(*server_.handler_pool, std::move(run)); break;
        }
        return;
      }
      case Router::Lookup::kWrongMethod:
        // A browser's pre-flight on a route gets an empty answer when no
        // header advice takes OPTIONS.
        if (request->method == Method::kOptions) return Deliver(request, WithAllow(*request, Response{}));
        return Deliver(request, ErrorAnswer(405));
      case Router::Lookup::kNotFound:
        if ((request->method == Method::kGet || request->method == Method::kHead) && hooks.static_files) {
          if (std::optional<Response> file = hooks.static_files(*request)) return Deliver(request, std::move(*file));
        }
        return Deliver(request, ErrorAnswer(404));
    }
  }

  // An OPTIONS answer on a known path names the path's methods.
  Response WithAllow(const Request& request, Response response) const {
    if (request.method != Method::kOptions) return response;
    std::string allowed = server_.router.AllowedMethods(request.path);
    if (!allowed.empty()) response.headers.emplace_back("Allow", std::move(allowed));
    return response;
  }

  Response ErrorAnswer(unsigned code) {
    if (server_.hooks.error_handler) return server_.hooks.error_handler(code);
    Response response;
    response.status = code;
    return response;
  }

  void Invoke(const std::shared_ptr<Request>& request, const Route& route, const std::string& parameter) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Callback callback = [self = shared_from_this(), request, answered](Response&& response) {
      if (answered->exchange(true)) return;
      self->Deliver(request, std::move(response));
    };
    try {
      route.handler(*request, std::move(callback), parameter);
    } catch (...) {
      // Handlers answer their own failures; this only keeps a stray
      // exception from ending the thread.
      if (!answered->exchange(true)) Deliver(request, server_.ProtocolError(500, "Unknown reason"));
    }
  }

  // From any thread: the answer is written on the connection's loop.
  void Deliver(const std::shared_ptr<Request>& request, Response&& response) {
    net::dispatch(stream_.get_executor(),
                  [self = shared_from_this(), request, answer = std::move(response)]() mutable {
                    self->Write(request.get(), std::move(answer), false);
                  });
  }

  void Refuse(unsigned status, const char* text) {
    SetBusy(true);
    keep_alive_ = false;
    head_ = false;
    parser_.reset();
    Write(nullptr, server_.ProtocolError(status, text), true);
  }

  void Write(const Request* request, Response&& response, bool close) {
    if (server_.hooks.post_handling) server_.hooks.post_handling(request, response);
    if (close || server_.draining) keep_alive_ = false;
    ++served_;
    if (server_.options.keepalive_requests > 0 && served_ >= server_.options.keepalive_requests) keep_alive_ = false;
    if (head_) {
      auto message = std::make_shared<bhttp::response<bhttp::empty_body>>();
      Fill(*message, response);
      message->content_length(response.body.size());
      Send(message);
    } else {
      auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
      Fill(*message, response);
      message->body() = std::move(response.body);
      message->prepare_payload();
      Send(message);
    }
  }

  template <class Message>
  void Fill(Message& message, const Response& response) {
    message.version(11);
    message.result(response.status);
    message.set(bhttp::field::server, server_.options.server_header);
    message.set(bhttp::field::date, HttpDate());
    if (!response.content_type.empty()) message.set(bhttp::field::content_type, response.content_type);
    for (const auto& [name, value] : response.headers) message.insert(name, value);
    message.keep_alive(keep_alive_);
  }

  template <class Message>
  void Send(const std::shared_ptr<Message>& message) {
    ArmTimer();
    bhttp::async_write(stream_, *message, [self = shared_from_this(), message](beast::error_code error, std::size_t) {
      self->OnWritten(error);
    });
  }

  void OnWritten(beast::error_code error) {
    if (error) return Close();
    if (!keep_alive_) return LingerAndClose();
    ReadRequest();
  }

  // Reads and drops what the peer still sends (the rest of a refused body,
  // say) for a short while, so that closing does not reset the connection
  // before the peer has read the answer.
  void LingerAndClose() {
    SetBusy(false);
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    discard_.resize(64 * 1024);
    Linger();
  }

  void Linger() {
    stream_.expires_after(std::chrono::seconds(2));
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
      self->discarded_ += bytes;
      if (error || self->discarded_ > kMaxDiscardedBytes) return self->Close();
      self->Linger();
    });
  }

  void Close() {
    SetBusy(false);
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  ServerState& server_;
  const std::uint64_t id_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bool keep_alive_ = true;
  bool head_ = false;
  // Between a request's header and the end of its answer.
  bool busy_ = false;
  std::uint64_t served_ = 0;
  std::vector<char> discard_;
  std::uint64_t discarded_ = 0;
  static constexpr std::uint64_t kMaxDiscardedBytes = 16 * 1024 * 1024;
};

void ServerState::Register(std::uint64_t id, std::weak_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  registry.emplace(id, std::move(connection));
}

void ServerState::Unregister(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  registry.erase(id);
}

void ServerState::RequestEnds() {
  if (--busy == 0 && draining) net::post(*loops.front(), [this] { CheckDrained(); });
}

void ServerState::Accept(std::size_t listener) {
  net::io_context* loop = loops[next_loop++ % loops.size()].get();
  acceptors[listener]->async_accept(*loop, [this, listener, loop](beast::error_code error, tcp::socket socket) {
    OnAccepted(listener, *loop, error, std::move(socket));
  });
}

void ServerState::OnAccepted(std::size_t listener, net::io_context& owner, beast::error_code error,
                             tcp::socket socket) {
  if (error == net::error::operation_aborted || !acceptors[listener]->is_open()) return;
  if (error) {
    // Out of descriptors, say: try again shortly instead of spinning.
    Log(LogLevel::kWarning, "Accepting a connection failed: " + error.message());
    accept_retry[listener]->expires_after(std::chrono::milliseconds(100));
    accept_retry[listener]->async_wait([this, listener](beast::error_code wait_error) {
      if (!wait_error && acceptors[listener]->is_open()) Accept(listener);
    });
    return;
  }
  if (connections.load() >= options.max_connections) {
    beast::error_code ignored;
    socket.close(ignored);
  } else {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    net::post(owner, [connection] { connection->Start(); });
  }
  Accept(listener);
}

void ServerState::CloseListeners() {
  for (auto& acceptor : acceptors) {
    beast::error_code ignored;
    acceptor->close(ignored);
  }
  for (auto& timer : accept_retry) timer->cancel();
}

void ServerState::WaitForSignal() {
  signals->async_wait([this](beast::error_code error, int signal) {
    if (error) return;
    if (draining) {
      Log(LogLevel::kInfo, "Signal " + std::to_string(signal) + " received again, stopping at once");
      return Finish();
    }
    Log(LogLevel::kInfo, "Signal " + std::to_string(signal) + " received, stopping");
    bool begin = false;
    {
      std::lock_guard<std::mutex> lock(stop_mutex);
      begin = !stopped;
      stopped = true;
      draining = true;
    }
    if (begin) BeginDrain();
    WaitForSignal();
  });
}

void ServerState::BeginDrain() {
  if (finished) return;
  CloseListeners();
  const std::int64_t in_flight = busy.load();
  if (in_flight > 0) Log(LogLevel::kInfo, "Finishing " + std::to_string(in_flight) + " requests in flight");
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (const auto& [id, weak] : registry) {
      if (std::shared_ptr<Connection> connection = weak.lock()) open.push_back(std::move(connection));
    }
  }
  for (std::shared_ptr<Connection>& connection : open) {
    net::post(connection->executor(), [connection] { connection->CloseIfIdle(); });
  }
  drain_deadline->expires_after(options.drain_timeout);
  drain_deadline->async_wait([this](beast::error_code error) {
    if (error) return;
    Log(LogLevel::kWarning, "Stopping with " + std::to_string(busy.load()) + " requests still in flight after " +
                                std::to_string(options.drain_timeout.count()) + " ms");
    Finish();
  });
  CheckDrained();
}

void ServerState::CheckDrained() {
  if (busy.load() <= 0) Finish();
}

void ServerState::Finish() {
  if (finished) return;
  finished = true;
  drain_deadline->cancel();
  CloseListeners();
  if (signals) {
    beast::error_code ignored;
    signals->cancel(ignored);
  }
  for (auto& loop : loops) loop->stop();
}

HttpServer::HttpServer(ServerOptions options, const Router& router, ServerHooks hooks)
    : impl_(std::make_unique<ServerState>(std::move(options), router, std::move(hooks))) {}

HttpServer::~HttpServer() {
  Stop();
  impl_->quick_pool->stop();
  impl_->quick_pool->join();
  impl_->handler_pool->stop();
  impl_->handler_pool->join();
  impl_->CloseListeners();
}

void HttpServer::Listen() {
  net::io_context& loop = *impl_->loops.front();
  for (const ListenerOptions& listener : impl_->options.listeners) {
    const std::string where = listener.address + ":" + std::to_string(listener.port);
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(listener.address, error);
    if (error) throw std::runtime_error("Invalid listener address " + listener.address);
    const tcp::endpoint endpoint(address, listener.port);
    auto acceptor = std::make_unique<tcp::acceptor>(loop);
    acceptor->open(endpoint.protocol(), error);
    if (!error) acceptor->set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(net::socket_base::max_listen_connections, error);
    if (error) throw std::runtime_error("Cannot listen on " + where + ": " + error.message());
    const tcp::endpoint bound = acceptor->local_endpoint();
    impl_->endpoints.emplace_back(bound.address().to_string(), bound.port());
    impl_->acceptors.push_back(std::move(acceptor));
    impl_->accept_retry.push_back(std::make_unique<net::steady_timer>(loop));
  }
  // Taken from here on: a signal that comes before Run() stops the service
  // as soon as it runs.
  if (impl_->options.handle_signals && !impl_->signals) {
    impl_->signals = std::make_unique<net::signal_set>(loop, SIGTERM, SIGINT);
    impl_->WaitForSignal();
  }
}

std::vector<std::pair<std::string, std::uint16_t>> HttpServer::Endpoints() const { return impl_->endpoints; }

void HttpServer::Run() {
  ServerState& impl = *impl_;
  {
    std::lock_guard<std::mutex> lock(impl.stop_mutex);
    if (impl.stopped) return;
    impl.running = true;
    for (std::size_t i = 0; i < impl.acceptors.size(); ++i) impl.Accept(i);
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl.loops.size(); ++i) {
    threads.emplace_back([&impl, i] { impl.loops[i]->run(); });
  }
  impl.loops.front()->run();
  for (std::thread& thread : threads) thread.join();
  impl.CloseListeners();
  // Running handlers finish (a scan within its own bound); those not started
  // by the end of the drain are dropped.
  impl.quick_pool->stop();
  impl.handler_pool->stop();
  impl.quick_pool->join();
  impl.handler_pool->join();
  std::lock_guard<std::mutex> lock(impl.stop_mutex);
  impl.running = false;
}

void HttpServer::Stop() {
  ServerState& impl = *impl_;
  std::lock_guard<std::mutex> lock(impl.stop_mutex);
  if (impl.stopped) return;
  impl.stopped = true;
  if (!impl.running) return;
  impl.draining = true;
  // The listeners and connections belong to the loops: the drain begins on
  // the first one.
  net::post(*impl.loops.front(), [&impl] { impl.BeginDrain(); });
}

}  // namespace qz::http
