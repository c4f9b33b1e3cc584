#include "id/engine/bundle_forensics_configuration.h"

#include <stdexcept>
#include <vector>

#include "common/json_document.h"

namespace qz::id {

namespace {

const char kCommonKey[] = "__common__";
const char kCheckPrefix[] = "check_";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether `mask` covers `name`: equal, or a mask ending in "*" whose text
// before it begins the name.
bool PrefixMaskCovers(const std::string& mask, const std::string& name) {
  if (mask == name) return true;
  return !mask.empty() && mask.back() == '*' && StartsWith(name, mask.substr(0, mask.size() - 1));
}

}  // namespace

BundleForensicsConfiguration::BundleForensicsConfiguration(const yajl::Node& forensics,
                                                           const arch::FilePath& bundle_file, OptionMap& options)
    : locked_(false), enabled_(false) {
  enabled_ = forensics.Child("enabled").AsBool();
  locked_ = forensics.Child("locked").AsBool();
  options["common.enableForensics"] = enabled_ ? "true" : "false";
  options["common.lockForensics"] = locked_ ? "true" : "false";
  const arch::FilePath directory = bundle_file.GetDirectory();

  const yajl::Document attributes_document =
      yajl::LoadDocument(directory / forensics.Child("attributes").AsString());
  const yajl::Node attributes_root(attributes_document);
  // Check field -> attribute -> allowed values.
  std::vector<std::string> check_fields;
  std::vector<std::string> attribute_names;
  attributes_root.GetKeys(check_fields);
  for (const std::string& check_field : check_fields) {
    const yajl::Node attributes = attributes_root.Child(check_field);
    auto& table = attributes_[check_field];
    attributes.GetKeys(attribute_names);
    for (const std::string& attribute : attribute_names) attributes.Child(attribute).ToVector(table[attribute]);
  }

  const yajl::Document checks_document = yajl::LoadDocument(directory / forensics.Child("checks").AsString());
  const yajl::Node checks_root(checks_document);
  checks_[kCommonKey];
  std::vector<std::string> keys;
  std::vector<std::string> identifiers;
  checks_root.GetKeys(keys);
  for (const std::string& key : keys) {
    const std::size_t star = key.find('*');
    if (star != std::string::npos && star + 1 != key.size()) {
      throw std::runtime_error(
          "Failed to configure BF configuration: non-prefix wildcards for doctype identifier are not supported");
    }
    checks_root.Child(key).ToVector(identifiers);
    checks_[key] = std::set<std::string>(identifiers.begin(), identifiers.end());
  }

  for (const auto& [key, set] : checks_) {
    for (const std::string& identifier : set) {
      const std::string stripped =
          StartsWith(identifier, kCheckPrefix) ? identifier.substr(sizeof(kCheckPrefix) - 1) : identifier;
      const bool catch_all = stripped == "*";
      const bool one_character_mask = stripped.size() == 2 && stripped[1] == '*';
      const bool code = stripped.size() == 13 && stripped.find('*') == std::string::npos;
      if (!catch_all && !one_character_mask && !code) {
        throw std::runtime_error("Failed to configure BF configuration: only catch-all wildcards are supported");
      }
      std::string option = "common.enableCheck" + stripped;
      if (key != kCommonKey) option += "@" + key;
      options[option] = "true";
    }
  }
}

void BundleForensicsConfiguration::GetEnabledChecks(std::set<std::string>& enabled, const std::string& document_type,
                                                    const std::set<std::string>& available) const {
  enabled.clear();
  if (!enabled_ && locked_) return;
  for (const auto& [key, identifiers] : checks_) {
    const bool applies = key == kCommonKey || key == "check_*" || PrefixMaskCovers(key, document_type);
    if (!applies) continue;
    for (const std::string& identifier : identifiers) {
      const bool everything = identifier == kCommonKey || identifier == "check_*";
      for (const std::string& name : available) {
        if (everything || PrefixMaskCovers(identifier, name)) enabled.insert(name);
      }
    }
    if (enabled.size() == available.size()) return;
  }
}

}  // namespace qz::id
