#pragma once
// The forensic check switch's rule run plainly, as the tests' oracle and the
// benchmarks' baseline: gather every check switch by its pattern (of keys
// that give one pattern, the later in key order), visit the switches in
// pattern order and let every one whose pattern fnmatch(3) matches set the
// verdict.

#include <fnmatch.h>

#include <map>
#include <string>

namespace qz::ocr::testing {

inline bool ForensicSwitchByTheRule(const std::map<std::string, std::string>& options,
                                    const std::string& document_type, const std::string& check_name) {
  const auto forensics = options.find("enableForensics");
  if (forensics == options.end() || forensics->second != "true") return false;
  std::map<std::string, std::string> switches;
  for (const auto& [key, value] : options) {
    const std::size_t at = key.find("enableCheck");
    if (at != std::string::npos) switches[key.substr(at + 11)] = value;
  }
  const std::string code = check_name.substr(6);
  bool enabled = false;
  for (const auto& [pattern, value] : switches) {
    const std::string candidate = pattern.find('@') == std::string::npos ? code : code + "@" + document_type;
    if (fnmatch(pattern.c_str(), candidate.c_str(), FNM_NOESCAPE) == 0) enabled = value == "true";
  }
  return enabled;
}

}  // namespace qz::ocr::testing
