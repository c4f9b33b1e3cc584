#include "recognizer/session/forensic_validation.h"

#include <algorithm>
#include <stdexcept>

#include "ocr/forensic_check.h"
#include "recognizer/session/utils/common_session_settings.h"

namespace tolvex_internal {

namespace {

constexpr char kAttributeFile[] = "\":/data/forensics/check_attributes.json\"";
constexpr char kVerbose[] = "_verbose";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void ValidateForensicFields(const std::map<std::string, ForensicCheckField>& fields, const SessionOptions& options,
                            const qz::id::ForensicCheckTable& registry) {
  for (const auto& [name, field] : fields) {
    const auto registered = registry.find(name);
    if (registered == registry.end()) {
      throw std::runtime_error("Forensic field " + Quoted(name) + " is not registered in " + kAttributeFile);
    }
    const auto& attributes = field.attributes;
    if (field.value == "undefined" && name != "check_1000000010001" && attributes.count("reason") == 0) {
      throw std::runtime_error("Forensic field's (" + Quoted(name) + ") is \"undefined\" but hasn't \"reason\" attribute");
    }
    for (const auto& [attribute, value] : attributes) {
      if (attribute == "CorrespondingRawFieldNames") continue;
      if (attribute == kCheckedZonesAttribute || attribute == kFocusZonesAttribute) {
        if (!qz::utils::IsForensicZonesEnabled(options)) {
          throw std::runtime_error("Forensic field's (" + Quoted(name) + ") attribute " + Quoted(attribute) +
                                   " is forbidden when enableForensicZones is false");
        }
        continue;
      }
      if (const std::size_t verbose = attribute.find(kVerbose); verbose != std::string::npos) {
        if (attributes.count(attribute.substr(0, verbose)) == 0) {
          throw std::runtime_error("Forensic field's (" + Quoted(name) + ") attribute " + Quoted(attribute) +
                                   " doesn't have base attribute");
        }
        continue;
      }
      const auto allowed = registered->second.find(attribute);
      if (allowed == registered->second.end()) {
        throw std::runtime_error("Forensic field's (" + Quoted(name) + ") attribute " + Quoted(attribute) +
                                 " is not registered in " + kAttributeFile);
      }
      const std::string& text = value;
      const bool accepted = std::any_of(allowed->second.begin(), allowed->second.end(), [&](const std::string& entry) {
        return entry == text || entry == "__dynamic__";
      });
      if (!accepted) {
        throw std::runtime_error("Forensic field (" + Quoted(name) + ") attribute's (" + Quoted(attribute) + ") value " +
                                 Quoted(value) + " is not registered in " + kAttributeFile);
      }
    }
  }
}

}  // namespace tolvex_internal
