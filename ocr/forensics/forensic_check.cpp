#include "ocr/forensic_check.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvex_internal {

namespace {

constexpr std::string_view kSwitchMarker = "enableCheck";
constexpr std::size_t kCheckPrefixLength = 6;  // "check_"

// Greedy matching with one back-tracking point: on a mismatch after a "*",
// the star takes one more character and matching resumes behind it. Only the
// latest star needs to be remembered, since an earlier one can absorb
// anything a later one would; this gives the same answers as the matching
// table over all prefixes without building it.
bool Matches(std::string_view text, std::string_view pattern) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsTrue(const std::string& value) { return value == "true"; }

}  // namespace

bool MatchesWildcard(const std::string& text, const std::string& pattern) { return Matches(text, pattern); }

bool IsForensicCheckEnabled(const std::map<std::string, std::string>& options, const std::string& document_type,
                            const std::string& check_name) {
  const auto forensics = options.find("enableForensics");
  if (forensics == options.end() || !IsTrue(forensics->second)) return false;
  if (check_name.size() < kCheckPrefixLength) {
    throw std::out_of_range("IsForensicCheckEnabled: the check name \"" + check_name +
                            "\" is shorter than its prefix \"check_\"");
  }
  const std::string_view code = std::string_view(check_name).substr(kCheckPrefixLength);

  // The candidate for patterns with a document type: code "@" type. Built
  // once, on the stack unless it is long.
  std::string long_candidate;
  char short_candidate[128];
  std::string_view typed_candidate;
  const std::size_t typed_length = code.size() + 1 + document_type.size();
  if (typed_length <= sizeof short_candidate) {
    std::memcpy(short_candidate, code.data(), code.size());
    short_candidate[code.size()] = '@';
    std::memcpy(short_candidate + code.size() + 1, document_type.data(), document_type.size());
    typed_candidate = std::string_view(short_candidate, typed_length);
  } else {
    long_candidate.append(code).append(1, '@').append(document_type);
    typed_candidate = long_candidate;
  }

  // The switches are visited in ascending key order; of the matching ones the
  // greatest pattern decides, and of keys that give the same pattern the last.
  bool matched = false;
  bool enabled = false;
  std::string_view deciding_pattern;
  for (const auto& [key, value] : options) {
    const std::size_t at = std::string_view(key).find(kSwitchMarker);
    if (at == std::string_view::npos) continue;
    const std::string_view pattern = std::string_view(key).substr(at + kSwitchMarker.size());
    if (matched && pattern < deciding_pattern) continue;
    const bool typed = pattern.find('@') != std::string_view::npos;
    if (!Matches(typed ? typed_candidate : code, pattern)) continue;
    matched = true;
    deciding_pattern = pattern;
    enabled = IsTrue(value);
  }
  return matched && enabled;
}

}  // namespace tolvex_internal
