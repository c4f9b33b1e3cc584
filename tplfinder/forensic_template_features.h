#pragma once
// The forensic description of a template: where the security elements of a
// document page are. A separate JSON file, named by the template
// description's "forensic_features", lists the page's optically variable
// device (OVD) templates, each a list of elements with a kind, a rectangle
// normalised by the page's pixel size, a "supported" flag and an id, and the
// page's internal fields, each with a kind code, an area (one rectangle,
// several, or none), an optional mask file, the ids of its OVD elements and
// an optional photo zone.
//
// Built once per file by the bundle's component cache
// (path.GetComponent<ForensicTemplateFeatures>()) and shared by every
// template naming the file; immutable.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::tplfinder {

struct OvdTemplateElement {
  std::string type;
  // x, y, width, height as fractions of the page's pixel size.
  qz::rect2<double> rect{};
  bool supported = false;
  std::int32_t id = 0;
};

struct ForensicInternalField {
  // Area kinds.
  static constexpr std::int32_t kSingleArea = 0;
  static constexpr std::int32_t kNoArea = 1;
  static constexpr std::int32_t kAreaList = 2;

  // The area of the intersection of the field's area with rect: the one
  // rectangle's, or the sum over the list (overlaps within the list counted
  // once per rectangle). 64-bit, saturating at the largest value. A field
  // without an area of its own: std::runtime_error "Not implemented".
  std::int64_t IntersectionArea(const MinRect& rect) const;
  // Whether the field's rectangle (or one of its list) holds the point, both
  // bounds inclusive. A field without an area: "Not implemented".
  bool Contains(std::int32_t x, std::int32_t y) const;

  std::int32_t type = 0;
  std::int32_t area_kind = kNoArea;
  MinRect area{};
  std::vector<MinRect> area_list;
  qz::arch::FilePath mask_path;
  std::set<std::int32_t> match_list;
  MinRect photo_zone{};
};

class ForensicTemplateFeatures {
 public:
  // From the description's root node; directory is the description's folder,
  // against which mask paths are resolved. A "size_px" that is not two
  // positive integers: std::runtime_error
  // "ForensicTemplateFeatures::ForensicTemplateFeatures: <directory> do not
  // have mandatory field \"size_px\" or the field not an array of the length
  // 2". Other malformed members fail with the node's errors.
  ForensicTemplateFeatures(const qz::yajl::Node& config, const qz::arch::FilePath& directory);

  const std::map<std::string, std::vector<OvdTemplateElement>>& GetOvdTemplates() const { return ovd_templates_; }
  // The first OVD template, in name order, holding an element with the id;
  // empty when none does.
  std::string FindOvdTemplateName(std::int32_t id) const;
  const std::map<std::string, ForensicInternalField>& GetInternalFields() const { return internal_fields_; }
  MinSize GetSizePx() const { return size_px_; }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
  MinSize size_px_{};
  std::map<std::string, std::vector<OvdTemplateElement>> ovd_templates_;
  std::map<std::string, ForensicInternalField> internal_fields_;
};

}  // namespace qz::tplfinder

// How the component cache makes one from its file.
template <>
std::shared_ptr<qz::tplfinder::ForensicTemplateFeatures>
qz::arch::CreateComponent<qz::tplfinder::ForensicTemplateFeatures>(const qz::arch::FilePath& file);
