#pragma once
// Helpers of the postprocessor tests: postprocessors from JSON configuration
// text through the real registry, fields in few words, and readable views of
// trails and collections.

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "common/json_document.h"
#include "common/json_emitter.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"

namespace qz::ocr::testing {

using Options = std::map<std::string, std::string>;

// A postprocessor from a whole configuration node, after the engine's
// registrations.
inline std::unique_ptr<Postprocessor> Make(const std::string& config) {
  qz::id::RegisterEngineComponents();
  const yajl::Document document(config, "config");
  return arch::CreateFromConfig<Postprocessor>(yajl::Node(document), arch::FilePath());
}

// The same for {"mclass": "Postprocessor", "type": type, "settings": settings}.
inline std::unique_ptr<Postprocessor> Make(const std::string& type, const std::string& settings) {
  return Make("{\"mclass\": \"Postprocessor\", \"type\": \"" + type + "\", \"settings\": " + settings + "}");
}

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// A field of the text whose trail is the single entry {"", "", 1, cumulative}.
inline OcrField Field(const std::string& text, float cumulative = 1.0f) {
  return OcrField(OcrString(text), ConfidenceInfo({ConfidenceEntry("", "", 1.0f, cumulative)}));
}

inline std::string Text(const OcrField& field) { return OcrString::GetBestString(field.value); }

// "class/type/self/cumulative" of every entry, with %g numbers.
inline std::vector<std::string> Trail(const OcrField& field) {
  std::vector<std::string> out;
  for (const ConfidenceEntry& entry : field.confidence.entries) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "/%g/%g", entry.self_confidence, entry.cumulative_confidence);
    out.push_back(entry.class_name + "/" + entry.type_name + numbers);
  }
  return out;
}

// The JSON form of a field, or of a collection as an object of them.
inline std::string Json(const OcrField& field) {
  std::ostringstream out;
  {
    yajl::Emitter emitter(&out);
    field.Serialize(emitter);
  }
  return out.str();
}

inline std::string Json(const OcrFieldCollection& fields) {
  std::ostringstream out;
  {
    yajl::Emitter emitter(&out);
    emitter.OpenObject();
    for (const auto& [name, field] : fields) {
      emitter.Key(name);
      field.Serialize(emitter);
    }
    emitter.CloseObject();
  }
  return out.str();
}

// "name=text" of every field, in the collection's order.
inline std::vector<std::string> Contents(const OcrFieldCollection& fields) {
  std::vector<std::string> out;
  for (const auto& [name, field] : fields) out.push_back(name + "=" + Text(field));
  return out;
}

}  // namespace qz::ocr::testing
