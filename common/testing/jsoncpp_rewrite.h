#pragma once
// The oracle of the canonical JSON form: what jsoncpp's reader and its
// unindented writer (UTF-8 kept as it is) make of a text, the way the
// service's answers always reached their clients; "<invalid>" for a text
// jsoncpp does not read.

#include <string>

#include <json/writer.h>

#include "common/testing/jsoncpp_parse.h"

namespace qz::common::testing {

inline std::string JsoncppRewrite(const std::string& text) {
  Json::Value value;
  std::string errors;
  if (!JsoncppParse(text, &value, &errors)) return "<invalid>";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, value);
}

}  // namespace qz::common::testing
