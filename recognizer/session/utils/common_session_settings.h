#pragma once
// The settings a recognizer session shares, read-only, with every zone,
// field and field-group session it spawns: a copy of its options and its
// enabled document types as they were when it finished its initialisation.
// The session fills one record before it hands it out and never changes it
// afterwards, so its holders read it from any thread without a lock; a holder
// that needs other options changes a copy of its own.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz::css {

class CommonSessionSettings {
 public:
  // Option names in byte-wise order.
  const std::map<std::string, std::string>& GetOptions() const { return options_; }
  const std::vector<std::string>& GetDocumentTypes() const { return document_types_; }
  // Replaces the whole map: names absent from the argument are gone.
  void SetOptions(const std::map<std::string, std::string>& options) { options_ = options; }
  void SetDocumentTypes(const std::vector<std::string>& document_types) { document_types_ = document_types; }
  // Inserts the option, or replaces its value.
  void SetOption(const std::string& name, const std::string& value) { options_[name] = value; }

 private:
  std::map<std::string, std::string> options_;
  std::vector<std::string> document_types_;
};

}  // namespace qz::css

namespace qz::utils {

// Forensic checks are on when the option "enableForensics" is exactly
// "true"; any other value, or none, is off.
bool IsForensicsEnabled(const std::map<std::string, std::string>& options);
bool IsForensicsEnabled(const qz::css::CommonSessionSettings& settings);
// Zone attributes ("checked_zones", "focus_zones") of check fields are
// allowed when the option "enableForensicZones" is exactly "true".
bool IsForensicZonesEnabled(const std::map<std::string, std::string>& options);

// The field set of a document type in a session's per-type map (disabled
// fields, disabled forensic fields): the type's entry (exact, byte-wise
// match); without one, the set `fallback` gives, when it gives one;
// otherwise std::invalid_argument "<query>: no such document type: <type>".
const std::set<std::string>& GetDocumentTypeFieldSet(
    const std::map<std::string, std::set<std::string>>& sets, const std::string& document_type, const char* query,
    const std::function<const std::set<std::string>*()>& fallback = nullptr);

}  // namespace qz::utils
