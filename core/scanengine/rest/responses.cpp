#include "core/scanengine/rest/responses.h"

#include <sys/time.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstdint>

#include "core/scanengine/rest/answer_sections.h"
#include "core/scanengine/rest/canonical_json.h"
#include "core/scanengine/rest/service_log.h"

namespace api {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

std::atomic<std::int64_t> g_start_time_us{0};

std::int64_t NowMicroseconds() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

// The envelope up to its "response" value.
qz::http::Response Envelope(unsigned status) {
  qz::http::Response response;
  response.status = status;
  response.content_type = kJsonType;
  response.body = "{\"response\":";
  return response;
}

void CloseEnvelope(qz::http::Response& response, const char* state) {
  response.body += ",\"status\":\"";
  response.body += state;
  response.body += "\"}";
}

qz::http::Response MessageResponse(unsigned status, const char* state, const std::string& text) {
  qz::http::Response response = Envelope(status);
  qz::rest::AppendJsonString(text, response.body);
  CloseEnvelope(response, state);
  return response;
}

}  // namespace

qz::http::Response OkJsonResponse(const std::string& text, const VerbatimTexts* verbatim) {
  qz::http::Response response = Envelope(200);
  response.body.reserve(text.size() + 40);
  const std::size_t prefix = response.body.size();
  if (!qz::rest::AppendCanonicalJson(text, response.body)) {
    response.body.resize(prefix);
    response.body += "null";
  } else if (verbatim != nullptr) {
    verbatim->Substitute(response.body);
  }
  CloseEnvelope(response, "ok");
  QZ_LOG_INFO("Response status: OK, code 200");
  return response;
}

qz::http::Response OkMessageResponse(const std::string& text) {
  QZ_LOG_INFO("Response status: OK, code 200");
  return MessageResponse(200, "ok", text);
}

qz::http::Response BadRequestResponse(const std::string& text) {
  QZ_LOG_INFO("Response status: bad request, code 400");
  return MessageResponse(400, "error", text);
}

qz::http::Response ServerErrorResponse(const std::string& text) {
  QZ_LOG_INFO("Response status: server error, code 500");
  return MessageResponse(500, "error", text);
}

std::string NewSessionId() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  id.reserve(32);
  for (const unsigned char byte : uuid) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0xF]);
  }
  return id;
}

void RecordStartTime() { g_start_time_us.store(NowMicroseconds()); }

float UptimeSeconds() {
  return static_cast<float>(NowMicroseconds() - g_start_time_us.load()) / 1000000.0f;
}

}  // namespace api
