#pragma once
// The "forensics" section of a bundle description: whether forensic checks
// are on for new sessions and whether sessions may change that, which checks
// are on for which document types, and the check attribute file: per check
// field, the attributes it may carry and their allowed values. While it is built it writes its option entries into the
// bundle's prefixed option map; afterwards it is immutable and shared by every
// internal engine of the bundle.
//
// Document-type keys of the checks file: "__common__" (every type), a type
// name, or a prefix mask ending in "*" ("*" only as the last character).
// Check identifiers, after a leading "check_": "*", one character and "*", or
// a 13-character check code.

#include <map>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "id/engine/persistent_session_settings_impl.h"

namespace qz::id {

class BundleForensicsConfiguration {
 public:
  using OptionMap = std::map<std::string, std::string>;

  // Reads "enabled", "locked" (booleans) and the files named by "attributes"
  // and "checks" (relative to the description's directory), and sets
  // "common.enableForensics", "common.lockForensics" and one
  // "common.enableCheck<id>[@<key>]" = "true" per listed identifier in
  // `options`. Throws the node and loader errors, and std::runtime_error
  // "Failed to configure BF configuration: non-prefix wildcards for doctype
  // identifier are not supported" or "Failed to configure BF configuration:
  // only catch-all wildcards are supported".
  BundleForensicsConfiguration(const yajl::Node& forensics, const arch::FilePath& bundle_file, OptionMap& options);

  // Fills `enabled` with the names of `available` that the checks enable for
  // the document type; identifiers are matched as written.
  void GetEnabledChecks(std::set<std::string>& enabled, const std::string& document_type,
                        const std::set<std::string>& available) const;

  bool IsEnabled() const { return enabled_; }
  bool IsLocked() const { return locked_; }
  const std::map<std::string, std::set<std::string>>& GetChecks() const { return checks_; }
  // Check field name -> attribute name -> allowed values ("__dynamic__":
  // any value), as the recognizer validates the check fields of a frame.
  const ForensicCheckTable& GetAttributes() const { return attributes_; }

 private:
  bool locked_;
  bool enabled_;
  std::map<std::string, std::set<std::string>> checks_;
  ForensicCheckTable attributes_;
};

}  // namespace qz::id
