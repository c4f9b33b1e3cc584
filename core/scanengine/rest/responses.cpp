#include "core/scanengine/rest/responses.h"

#include <sys/time.h>

#include <atomic>
#include <cstdint>

#include "common/json_document.h"
#include "common/json_node.h"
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

void LogAnswer(unsigned status) {
  switch (status) {
    case 200: QZ_LOG_INFO("Response status: OK, code 200"); break;
    case 400: QZ_LOG_INFO("Response status: bad request, code 400"); break;
    default: QZ_LOG_INFO("Response status: server error, code 500"); break;
  }
}

qz::http::Response MessageResponse(unsigned status, const char* state, const std::string& text) {
  JsonAnswer answer;
  answer.emitter().String(text);
  return answer.Finish(status, state);
}

// A parsed value written again; the emitter keeps the nesting within its
// limit (deeper documents throw std::logic_error).
void WriteValue(qz::yajl::Emitter& emitter, const qz::yajl::Node& node) {
  if (node.IsObject()) {
    qz::yajl::Emitter::ScopedObject object(emitter);
    const std::size_t count = node.Length();
    for (std::size_t i = 0; i < count; ++i) {
      const qz::yajl::Node member = node.At(i);
      emitter.Key(member.GetName());
      WriteValue(emitter, member);
    }
  } else if (node.IsArray()) {
    qz::yajl::Emitter::ScopedArray array(emitter);
    const std::size_t count = node.Length();
    for (std::size_t i = 0; i < count; ++i) WriteValue(emitter, node.At(i));
  } else if (node.IsInt()) {
    emitter.Int(node.AsInt());
  } else if (node.IsNumber()) {
    emitter.Double(node.AsDouble());
  } else if (node.IsString()) {
    emitter.String(node.AsString());
  } else if (node.IsBool()) {
    emitter.Bool(node.AsBool());
  } else {
    emitter.Null();
  }
}

}  // namespace

JsonAnswer::JsonAnswer() : emitter_(&body_, qz::yajl::Form::kCanonical) {
  emitter_.OpenObject();
  emitter_.Key("response");
}

qz::http::Response JsonAnswer::Finish(unsigned status, const char* state, bool log) {
  emitter_.Field("status", state);
  emitter_.CloseObject();
  qz::http::Response response;
  response.status = status;
  response.content_type = kJsonType;
  response.body = std::move(body_);
  if (log) LogAnswer(status);
  return response;
}

qz::http::Response OkJsonResponse(const std::string& text) {
  try {
    const qz::yajl::Document document(text, "response");
    return OkJsonResponse([&](qz::yajl::Emitter& emitter) { WriteValue(emitter, qz::yajl::Node(document)); });
  } catch (const std::invalid_argument&) {
    // Not one JSON object or array.
  } catch (const std::logic_error&) {
    // Nested deeper than an answer may be.
  }
  return OkJsonResponse([](qz::yajl::Emitter& emitter) { emitter.Null(); });
}

qz::http::Response OkMessageResponse(const std::string& text) { return MessageResponse(200, "ok", text); }

qz::http::Response BadRequestResponse(const std::string& text) { return MessageResponse(400, "error", text); }

qz::http::Response ServerErrorResponse(const std::string& text) { return MessageResponse(500, "error", text); }

qz::http::Response ProtocolErrorResponse(unsigned status, const std::string& text) {
  JsonAnswer answer;
  answer.emitter().String(text);
  return answer.Finish(status, "error", false);
}

void RecordStartTime() { g_start_time_us.store(NowMicroseconds()); }

float UptimeSeconds() {
  return static_cast<float>(NowMicroseconds() - g_start_time_us.load()) / 1000000.0f;
}

}  // namespace api
