#pragma once
// One template of a document (a page or a side): its zones, fields, field
// groups, size and template description, as its template file describes
// them. Built once while the document loads; afterwards every session of the
// engine reads it at the same time, without locks. Lookups by a name that is
// absent throw std::out_of_range "map::at"; the has-tests never throw; name
// lists come in byte-wise order.
//
// Template node (relative paths are taken against the template file's
// directory):
//   "config"                     required: path of the template description
//                                (qz::tplfinder::TemplateConfiguration)
//   "zones"                      required: zone key -> zone node; a zone is
//                                kept under "<template key>:<zone key>"
//   "fields"                     required: field key -> field node
//   "field_group_preprocessors"  group key -> group node
//   "size"                       [width, height] in pixels (0, 0 when absent)
//   "external_forensic"          path or paths of files whose "zones",
//                                "fields" and "field_group_preprocessors"
//                                (all three required) add items to the
//                                template, each relative to its own file; a
//                                later file's item replaces an earlier one and
//                                the template's own of the same name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/size.h"
#include "fpw/document_field.h"
#include "recognizer/documents/objects/document_field_group.h"
#include "tplfinder/template_configuration.h"
#include "zpw/document_zone_configuration.h"

namespace tolvex_internal {

using DocumentZones = std::map<std::string, std::unique_ptr<qz::zpw::DocumentZoneConfiguration>>;
using DocumentFields = std::map<std::string, std::unique_ptr<qz::fpw::DocumentField>>;
using DocumentFieldGroups = std::map<std::string, std::unique_ptr<DocumentFieldGroup>>;

class DocumentTemplate {
 public:
  DocumentTemplate() = default;
  virtual ~DocumentTemplate();
  DocumentTemplate(const DocumentTemplate&) = delete;
  DocumentTemplate& operator=(const DocumentTemplate&) = delete;

  // Fills an empty template from its node. Every failure is an exception
  // (the node's errors, those of the description, zones, fields, groups and
  // files read, std::runtime_error "DocumentTemplate::Init: template <key>:
  // \"size\" must not be negative"); the caller discards the template.
  void Init(const qz::yajl::Node& node, const qz::arch::FilePath& directory, const std::string& document_name,
            const std::string& template_key);

  const std::string& GetDocumentName() const { return document_name_; }
  const std::string& GetName() const { return template_key_; }
  qz::common::Size GetSize() const { return qz::common::Size(width_, height_); }
  const std::shared_ptr<qz::tplfinder::TemplateConfiguration>& GetConfiguration() const { return configuration_; }

  // By zone name: template key, ":" and zone key.
  const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>& GetZone(const std::string& zone_name) const {
    return zones_.at(zone_name);
  }
  bool HasZone(const std::string& zone_name) const { return zones_.count(zone_name) != 0; }
  std::vector<std::string> GetZoneNames() const;
  const std::unique_ptr<qz::fpw::DocumentField>& GetField(const std::string& field_key) const {
    return fields_.at(field_key);
  }
  bool HasField(const std::string& field_key) const { return fields_.count(field_key) != 0; }
  std::vector<std::string> GetFieldNames() const;
  const std::unique_ptr<DocumentFieldGroup>& GetFieldGroup(const std::string& group_key) const {
    return field_groups_.at(group_key);
  }
  std::vector<std::string> GetFieldGroupNames() const;

 private:
  std::string document_name_;
  std::string template_key_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  DocumentZones zones_;
  DocumentFields fields_;
  DocumentFieldGroups field_groups_;
  std::shared_ptr<qz::tplfinder::TemplateConfiguration> configuration_;
};

// Add the items of every external forensic file, in order, to a template's
// map of that kind, each built as the template builds its own but against its
// file's directory; the file's section is required.
void MergeExternalFieldGroups(const std::vector<qz::arch::FilePath>& files, DocumentFieldGroups& groups,
                              const std::string& document_name, const std::string& template_key);
void MergeExternalFields(const std::vector<qz::arch::FilePath>& files, DocumentFields& fields,
                         const std::string& document_name, const std::string& template_key);
void MergeExternalZones(const std::vector<qz::arch::FilePath>& files, DocumentZones& zones,
                        const std::string& document_name, const std::string& template_key);

}  // namespace tolvex_internal
