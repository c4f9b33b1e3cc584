// Any bytes as a document-type mask, document-type names and option values:
// the mask matcher, the session settings that use it and the readings of the
// session's numeric options never crash, hang or overflow. Masks made only of
// name characters, dots and stars are checked against a plain glob matcher.
//
// Input: the first line is the mask, the second an option value, every
// further line a document-type name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/document_type_matcher.h"
#include "id/engine/persistent_session_settings_impl.h"
#include "id/engine/session_options.h"
#include "id/engine/session_settings_impl.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  return lines;
}

bool IsPlainGlob(const std::string& mask) {
  for (const char c : mask) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '*';
    if (!plain) return false;
  }
  return true;
}

// "*" any run, every other character itself; whole-name match.
bool GlobMatches(const std::string& mask, const std::string& name) {
  std::vector<bool> row(name.size() + 1, false);
  row[0] = true;
  for (const char m : mask) {
    std::vector<bool> next(name.size() + 1, false);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (m == '*') {
        next[j] = row[j] || (j > 0 && next[j - 1]);
      } else {
        next[j] = j > 0 && row[j - 1] && name[j - 1] == m;
      }
    }
    row.swap(next);
  }
  return row[name.size()];
}

// strtol's base-10 reading, clamped to 32 bits, written plainly.
std::int64_t ReferenceBound(const std::string& text) {
  const std::string c_text = text.c_str();  // what strtol would see
  char* end = nullptr;
  const long long value = std::strtoll(c_text.c_str(), &end, 10);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = Lines(data, size);
  const std::string& mask = lines[0];
  const std::string value = lines.size() > 1 ? lines[1] : std::string();
  std::vector<std::string> names(lines.begin() + (lines.size() > 2 ? 2 : lines.size()), lines.end());
  if (names.size() > 16) names.resize(16);

  // The matcher alone.
  std::unique_ptr<qz::id::AbstractDocumentTypeMatcher> matcher;
  try {
    matcher = qz::id::CreateDocumentTypeMatcher(mask);
  } catch (const qz::id::DocumentTypeMaskError&) {
    Require(!IsPlainGlob(mask) || mask.size() > qz::id::kMaxDocumentTypeMaskLength);
  }
  if (matcher) {
    for (const std::string& name : names) {
      try {
        const bool matches = matcher->Matches(name);
        if (IsPlainGlob(mask)) Require(matches == GlobMatches(mask, name));
      } catch (const qz::id::DocumentTypeMaskError&) {
      }
    }
  }

  // The settings that use it: refused masks change nothing.
  auto tables = std::make_shared<qz::id::IdPersistentSessionSettingsImpl>();
  tables->SetModes({"default", "other"});
  std::set<std::string> types(names.begin(), names.end());
  tables->AddInternalEngine("engine", types, "default");
  tables->AddInternalEngine("engine", types, "other");
  tables->ComputeDocumentTypeMasks();
  qz::id::IdSessionSettingsImpl settings;
  settings.AttachPersistentSettings(tables);
  settings.SetCurrentMode("default");
  const std::string c_mask = mask.c_str();
  try {
    settings.AddEnabledDocumentTypes(mask.c_str());
  } catch (const qz::common::InvalidArgumentException&) {
    Require(settings.GetEnabledDocumentTypesCount() == 0);
  }
  // Names may hold NUL bytes, which their C strings would cut: compare the
  // stored names themselves.
  for (const std::string& enabled : settings.GetEnabledDocumentTypesSet()) {
    Require(types.count(enabled) == 1);
    if (matcher && IsPlainGlob(mask)) Require(GlobMatches(mask, enabled));
  }
  try {
    settings.RemoveEnabledDocumentTypes(mask.c_str());
    Require(settings.GetEnabledDocumentTypesCount() == 0);
  } catch (const qz::common::InvalidArgumentException&) {
  }
  try {
    settings.SetOption(mask.c_str(), value.c_str());
  } catch (const qz::common::InvalidArgumentException&) {
    Require(c_mask == "common.enabledHandwrittenRegistration");
  }

  // The numeric options.
  const std::optional<std::int64_t> limit = qz::id::ParseSessionTimeoutMs(value);
  Require(!limit || *limit >= 0);
  Require(qz::id::ParseThreadBound(value.c_str()) == ReferenceBound(value));
  return 0;
}
