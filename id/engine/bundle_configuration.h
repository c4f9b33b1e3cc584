#pragma once
// The bundle description: the recognition modes, each an ordered list of
// internal-engine configurations, the option map every engine starts from,
// the forensic-check configuration and the file-analysis settings.
//
// Option maps hold prefixed keys: "common." + name for every engine, the
// engine's name + "." + name for one engine.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "id/engine/bundle_forensics_configuration.h"
#include "id/engine/file_analysis_settings.h"

namespace qz::id {

using OptionMap = std::map<std::string, std::string>;

// One member of the description's "engines": a plain value, copied into the
// internal engine built from it.
struct BundleEngineConfiguration {
  BundleEngineConfiguration() = default;
  // Parses the member `name` of "engines". `bundle_file` is the description's
  // path, `base_options` the bundle's prefixed option map. An empty
  // "doctypes" array takes the document types from the engine description.
  // Throws the node and loader errors, and std::runtime_error
  // "BundleEngineConfiguration: unsupported format of \"doctypes\" section".
  BundleEngineConfiguration(const std::string& name, const yajl::Node& engine, const arch::FilePath& bundle_file,
                            const OptionMap& base_options);

  std::string mode = "default";
  std::string name;
  std::string type;
  // The engine description file.
  arch::FilePath path;
  // The bundle's prefixed options plus this engine's under its name.
  OptionMap options;
  // In reading order; duplicates are kept.
  std::vector<std::string> doctypes;
  // An entry (empty) for every document type, plus the lists of
  // "disabled_fields".
  std::map<std::string, std::vector<std::string>> disabled_fields;
};

class BundleConfiguration {
 public:
  // Reads the description at `bundle_file` and sets that path's lazy flag to
  // `lazy_default` or the description's "prefers_lazy_component_loading".
  // With `engines_optional`, a description without "engines" is accepted.
  // Every std::exception becomes std::runtime_error "Failed to parse bundle
  // config: " + its message; the engine's own exceptions pass through.
  BundleConfiguration(arch::FilePath& bundle_file, bool lazy_default, bool engines_optional);

  // Mode name -> engine configurations in reading order.
  std::map<std::string, std::vector<BundleEngineConfiguration>> modes;
  std::shared_ptr<tolvex::FileAnalysisSettings> file_analysis_settings;
  OptionMap common_options;
  std::shared_ptr<BundleForensicsConfiguration> forensics;

 private:
  void Parse(arch::FilePath& bundle_file, bool lazy_default, bool engines_optional);
};

// Stores every member of the object `node` (string values) under prefix +
// member name, replacing existing entries.
void AddPrefixedOptions(OptionMap& options, const yajl::Node& node, const std::string& prefix);

// The options of one engine without prefixes: those under "common.", then
// those under the engine's name and ".", which win.
OptionMap ExtractEngineOptions(const BundleEngineConfiguration& engine, const OptionMap& options);

}  // namespace qz::id
