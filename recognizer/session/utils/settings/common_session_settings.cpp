#include "recognizer/session/utils/common_session_settings.h"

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

}  // namespace qz::utils
