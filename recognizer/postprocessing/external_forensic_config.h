#pragma once
// External forensic files: a configuration node may name, under
// "external_forensic", one JSON file (a string) or several (an array of
// strings), relative to its base. Each file adds forensic checks to a
// document group or a template without editing the main configuration; each
// reader loads the files itself and takes the keys it knows, with names
// inside a file relative to that file's directory:
//   "formatters"                    slot list (template)
//   "integrators", "image_integrators", "fields"
//                                   objects, required when a template reads
//                                   the file
//   "forensic_postprocessors", "forensic_image_postprocessors"
//                                   slot lists (document group)
//   "forensic_fields", "output_fields"
//                                   field-set maps (ReadFieldSetMap)
//   "forensic_expected_templates"   a template name or an array of them
//   "rejectors"                     object: field name or "__default__" to a
//                                   rejector file name

#include <map>
#include <set>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/string_integration/rejector.h"
#include "recognizer/image_integrator/image_integrator.h"
#include "recognizer/postprocessing/postprocessor_slots.h"

namespace tolvex_internal {

using RejectorHolders = std::map<std::string, qz::arch::LazyComponent<qz::ocr::Rejector>>;
using FieldIntegratorHolders = std::map<std::string, qz::arch::LazyComponent<qz::ocr::OcrFieldIntegrator>>;
using ImageIntegratorHolders =
    std::map<std::string, qz::arch::LazyComponent<qz::image_integrator::ImageIntegrator>>;

class ExternalForensicConfig {
 public:
  // `missing` when the node has no member `key`; otherwise the member is a
  // string or an array of strings (the node's errors otherwise).
  ExternalForensicConfig(const qz::yajl::Node& node, const qz::arch::FilePath& base, const std::string& key);

  // Each appends one slot per element of the file's "formatters".
  void ReadFormatters(PostprocessorSlotList<qz::ocr::Postprocessor>& list) const;
  // Each file's required object, key by key: a new key adds a holder, a
  // known one is re-pointed (its loaded component dropped); eager paths load
  // at once.
  void ReadIntegrators(FieldIntegratorHolders& holders) const;
  void ReadImageIntegrators(ImageIntegratorHolders& holders) const;
  // The keys of each file's required "fields" object.
  void ReadFields(std::set<std::string>& fields) const;
  void ReadForensicPostprocessors(PostprocessorSlots<qz::ocr::Postprocessor>& slots) const;
  void ReadForensicImagePostprocessors(PostprocessorSlots<qz::ocr::ImagePostprocessor>& slots) const;
  // Adds the files' "forensic_expected_templates" to `templates` and sets
  // `found` when a file has the key. Another JSON type is
  // std::invalid_argument "Invalid forensic expected templates
  // node in external forensic config!".
  void ReadForensicExpectedTemplates(std::set<std::string>& templates, bool& found) const;
  // Sets the files' "rejectors" (optional) as the group's own are set, and
  // their path strings.
  void ReadRejectors(RejectorHolders& rejectors, std::map<std::string, std::string>& paths) const;

  bool missing = true;
  std::vector<qz::arch::FilePath> files;
};

// Adds a field-set member of the node to the map: an array of field names
// goes under the default key (accumulating), an object's members (document
// type -> array of field names) replace the sets of their keys; nothing when
// the member is absent. The node's errors propagate.
void ReadFieldSetMap(const qz::yajl::Node& node, const std::string& key,
                     std::map<std::string, std::set<std::string>>& map, const std::string& default_key);

// Points every member of an object (name -> file name relative to `base`) at
// its file: a new name gets a holder, a known one is re-pointed; a path that
// is not lazy loads at once. `paths`, when given, receives the path strings.
template <typename T>
void SetComponentPaths(const qz::yajl::Node& object, const qz::arch::FilePath& base,
                       std::map<std::string, qz::arch::LazyComponent<T>>& holders,
                       std::map<std::string, std::string>* paths = nullptr) {
  std::vector<std::string> keys;
  object.GetKeys(keys);
  for (const std::string& key : keys) {
    qz::arch::LazyComponent<T>& holder = holders[key];
    const qz::arch::FilePath path = base / object.Child(key).AsString();
    holder.SetPath(path);
    if (paths != nullptr) (*paths)[key] = path.GetPath();
  }
}

}  // namespace tolvex_internal
