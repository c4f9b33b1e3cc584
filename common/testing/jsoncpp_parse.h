#pragma once
// jsoncpp, the tests' and benchmarks' reference JSON reader: what it reads
// of a text or of a whole file.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <json/reader.h>

namespace qz::common::testing {

// False, with jsoncpp's messages in *errors, for a text it does not read.
inline bool JsoncppParse(const std::string& text, Json::Value* value, std::string* errors) {
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), value, errors);
}

// The whole text of a file; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qz::common::testing
