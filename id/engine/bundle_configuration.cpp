#include "id/engine/bundle_configuration.h"

#include <iostream>
#include <stdexcept>

#include "common/json_document.h"

namespace qz::id {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The document types that an engine description's document files define:
// the members of a document's "output_fields" object, or the document's own
// name.
void CollectDocumentTypes(const arch::FilePath& engine_file, std::vector<std::string>& doctypes) {
  const yajl::Document engine_document = yajl::LoadDocument(engine_file);
  const arch::FilePath directory = engine_file.GetDirectory();
  const yajl::Document list_document =
      yajl::LoadDocument(directory / yajl::Node(engine_document).Child("documents").AsString());
  std::vector<std::string> files;
  yajl::Node(list_document).ToVector(files);
  std::vector<std::string> documents;
  std::vector<std::string> fields;
  for (const std::string& file : files) {
    const yajl::Document description = yajl::LoadDocument(directory / file);
    const yajl::Node root(description);
    root.GetKeys(documents);
    for (const std::string& document : documents) {
      const yajl::Node output_fields = root.Child(document).MaybeChild("output_fields");
      if (output_fields.IsObject()) {
        output_fields.GetKeys(fields);
        doctypes.insert(doctypes.end(), fields.begin(), fields.end());
      } else {
        doctypes.push_back(document);
      }
    }
  }
}

}  // namespace

void AddPrefixedOptions(OptionMap& options, const yajl::Node& node, const std::string& prefix) {
  std::vector<std::string> keys;
  node.GetKeys(keys);
  for (const std::string& key : keys) options[prefix + key] = node.Child(key).AsString();
}

OptionMap ExtractEngineOptions(const BundleEngineConfiguration& engine, const OptionMap& options) {
  OptionMap result;
  for (const std::string& prefix : {std::string("common."), engine.name + "."}) {
    for (auto it = options.lower_bound(prefix); it != options.end() && StartsWith(it->first, prefix); ++it) {
      result[it->first.substr(prefix.size())] = it->second;
    }
  }
  return result;
}

BundleEngineConfiguration::BundleEngineConfiguration(const std::string& engine_name, const yajl::Node& engine,
                                                     const arch::FilePath& bundle_file, const OptionMap& base_options)
    : name(engine_name) {
  mode = engine.MaybeChild("mode").AsString("default");
  type = engine.Child("type").AsString();
  path = bundle_file.GetDirectory() / engine.Child("path").AsString();
  const yajl::Node types = engine.MaybeChild("doctypes");
  if (!types.IsArray()) throw std::runtime_error("BundleEngineConfiguration: unsupported format of \"doctypes\" section");
  types.ToVector(doctypes);
  if (doctypes.empty()) CollectDocumentTypes(path, doctypes);
  for (const std::string& document_type : doctypes) disabled_fields[document_type];
  if (engine.HasChild("disabled_fields")) {
    const yajl::Node disabled = engine.Child("disabled_fields");
    std::vector<std::string> keys;
    disabled.GetKeys(keys);
    for (const std::string& key : keys) disabled.Child(key).ToVector(disabled_fields[key]);
  }
  options = base_options;
  AddPrefixedOptions(options, engine.Child("options"), name + ".");
}

BundleConfiguration::BundleConfiguration(arch::FilePath& bundle_file, bool lazy_default, bool engines_optional) {
  try {
    Parse(bundle_file, lazy_default, engines_optional);
  } catch (const std::exception& error) {
    modes.clear();
    file_analysis_settings.reset();
    common_options.clear();
    forensics.reset();
    throw std::runtime_error(std::string("Failed to parse bundle config: ") + error.what());
  }
}

void BundleConfiguration::Parse(arch::FilePath& bundle_file, bool lazy_default, bool engines_optional) {
  const yajl::Document document = yajl::LoadDocument(bundle_file);
  const yajl::Node root(document);
  bundle_file.SetLazy(lazy_default);
  if (root.HasChild("prefers_lazy_component_loading")) {
    bundle_file.SetLazy(root.Child("prefers_lazy_component_loading").AsBool());
  }

  OptionMap options;
  if (root.HasChild("common_options")) AddPrefixedOptions(options, root.Child("common_options"), "common.");
  if (root.HasChild("forensics")) {
    // The section alone decides the forensic options.
    for (auto it = options.begin(); it != options.end();) {
      const bool forensic = it->first.find("enableCheck") != std::string::npos ||
                            it->first.find("Forensics") != std::string::npos;
      it = forensic ? options.erase(it) : std::next(it);
    }
    forensics = std::make_shared<BundleForensicsConfiguration>(root.Child("forensics"), bundle_file, options);
  } else {
    options["common.enableForensics"] = "false";
    options["common.lockForensics"] = "true";
  }
  common_options = options;

  if (!(engines_optional && !root.HasChild("engines"))) {
    const yajl::Node engines = root.Child("engines");
    std::vector<std::string> names;
    engines.GetKeys(names);
    for (const std::string& name : names) {
      const yajl::Node engine = engines.Child(name);
      if (engine.Child("type").AsString() != "tolvex_engine") continue;
      BundleEngineConfiguration configuration(name, engine, bundle_file, options);
      modes[configuration.mode].push_back(std::move(configuration));
    }
    if (modes.count("default") == 0) throw std::runtime_error("For multiple-mode bundle there must be a default mode");
  }

  file_analysis_settings.reset();
  if (root.HasChild("file_analysis_settings")) {
    auto settings = std::make_shared<tolvex::FileAnalysisSettings>(bundle_file.GetDirectory() /
                                                                    root.Child("file_analysis_settings").AsString());
    try {
      settings->document = yajl::LoadDocument(settings->path);
      settings->root = yajl::Node(settings->document);
    } catch (const std::exception& error) {
      // An unusable file-analysis configuration does not stop the bundle.
      std::cerr << error.what() << std::endl;
      settings->document = yajl::Document();
      settings->root = yajl::Node();
    }
    file_analysis_settings = std::move(settings);
  }
}

}  // namespace qz::id
