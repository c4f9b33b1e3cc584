#pragma once
// The answers of the service's routes: one JSON object {"response",
// "status"}, written once by the engine's emitter in the canonical form
// (members in byte order, so "response" comes first), and the helpers every
// handler shares.

#include <concepts>
#include <string>
#include <utility>

#include "common/json_emitter.h"
#include "core/scanengine/rest/http/http_message.h"

namespace api {

// An answer being written: the envelope is open at its "response" value,
// which the handler writes through emitter().
class JsonAnswer {
 public:
  JsonAnswer();
  JsonAnswer(const JsonAnswer&) = delete;
  JsonAnswer& operator=(const JsonAnswer&) = delete;

  qz::yajl::Emitter& emitter() { return emitter_; }
  // Closes the envelope with the state ("ok" or "error"), and logs the
  // answer's status unless asked not to.
  qz::http::Response Finish(unsigned status, const char* state, bool log = true);

 private:
  std::string body_;
  qz::yajl::Emitter emitter_;
};

// 200 {"status": "ok", "response": <the value `write` writes>}.
template <class Write>
  requires std::invocable<Write&, qz::yajl::Emitter&>
qz::http::Response OkJsonResponse(Write&& write) {
  JsonAnswer answer;
  write(answer.emitter());
  return answer.Finish(200, "ok");
}
// 200 {"status": "ok", "response": <the JSON value of text>}; a text that is
// not one JSON object or array gives null.
qz::http::Response OkJsonResponse(const std::string& text);
// 200 {"status": "ok", "response": text}.
qz::http::Response OkMessageResponse(const std::string& text);
// 400 {"status": "error", "response": text}.
qz::http::Response BadRequestResponse(const std::string& text);
// 500 {"status": "error", "response": text}.
qz::http::Response ServerErrorResponse(const std::string& text);

// {"status": "error", "response": text} with the status, for the requests
// the HTTP server refuses itself (not logged as a handler's answer).
qz::http::Response ProtocolErrorResponse(unsigned status, const std::string& text);

// Records the wall-clock time that UptimeSeconds counts from.
void RecordStartTime();
float UptimeSeconds();

}  // namespace api
