#include "recognizer/session/utils/common_session_settings.h"

#include <stdexcept>

namespace qz::utils {

bool IsForensicsEnabled(const std::map<std::string, std::string>& options) {
  const auto found = options.find("enableForensics");
  return found != options.end() && found->second == "true";
}

bool IsForensicsEnabled(const qz::css::CommonSessionSettings& settings) {
  return IsForensicsEnabled(settings.GetOptions());
}

bool IsForensicZonesEnabled(const std::map<std::string, std::string>& options) {
  const auto found = options.find("enableForensicZones");
  return found != options.end() && found->second == "true";
}

const std::set<std::string>& GetDocumentTypeFieldSet(const std::map<std::string, std::set<std::string>>& sets,
                                                    const std::string& document_type, const char* query,
                                                    const std::function<const std::set<std::string>*()>& fallback) {
  const auto found = sets.find(document_type);
  if (found != sets.end()) return found->second;
  if (fallback) {
    if (const std::set<std::string>* set = fallback()) return *set;
  }
  throw std::invalid_argument(std::string(query) + ": no such document type: " + document_type);
}

}  // namespace qz::utils
