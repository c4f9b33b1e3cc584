#pragma once
// The four answers of the service's routes, each a JSON object {"status",
// "response"} (members in byte order, so "response" comes first), and the
// helpers every handler shares.

#include <string>

#include "core/scanengine/rest/http_message.h"

namespace api {

class VerbatimTexts;

// 200 {"status": "ok", "response": <the JSON value of text>}; a text that is
// not one JSON value gives null. The placeholders of `verbatim` in the text
// are replaced with their texts.
qz::http::Response OkJsonResponse(const std::string& text, const VerbatimTexts* verbatim = nullptr);
// 200 {"status": "ok", "response": text}.
qz::http::Response OkMessageResponse(const std::string& text);
// 400 {"status": "error", "response": text}.
qz::http::Response BadRequestResponse(const std::string& text);
// 500 {"status": "error", "response": text}.
qz::http::Response ServerErrorResponse(const std::string& text);

// 32 upper-case hexadecimal digits of a new random UUID.
std::string NewSessionId();

// Records the wall-clock time that UptimeSeconds counts from.
void RecordStartTime();
float UptimeSeconds();

}  // namespace api
