#pragma once
// One template description: what a document page (a template) is called, its
// size in millimetres and pixels, which templates adjoin it and where, the
// named rectangles it carries, whether its quadrangle is refined, and where
// its feature set and forensic description live. Finders build their
// indexes from these records (held by std::shared_ptr<const ...>), match
// templates by name and read sizes, links, attributes and feature sets.
//
// The description file:
//   "name" string, "size_mm" [w, h] numbers (rounded to 0.1 mm), "size_px"
//   [w, h] integers, "const_field_height" integer (0), "linked_templates"
//   {name: "top" | "bot" | "left" | "right"}, "forensic_features" path
//   relative to the description's folder, "attributes" [{"type", "rect":
//   [x, y, w, h]}], "options" {"refine": bool (false)}, "features" (the
//   feature set, TemplateFeatures).
//
// The feature set and the forensic description are loaded through the
// bundle's component cache, once per file for the whole bundle: at
// construction when the bundle loads eagerly, else on the first Get; a lazy
// load that fails is tried again on the next call. The record is immutable
// otherwise and may be read from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"
#include "tplfinder/forensic_template_features.h"
#include "tplfinder/template_features.h"

namespace qz::tplfinder {

struct TemplateAttribute {
  MinRect rect{};
  std::string type;  // the kind, for example "mrz"
};

class TemplateConfiguration {
 public:
  // Reads and parses the description file, then Init with its folder.
  explicit TemplateConfiguration(const qz::arch::FilePath& path);
  // From a node already parsed: directory resolves the forensic path, file is
  // the description itself (where the feature set is read from).
  TemplateConfiguration(const qz::yajl::Node& config, const qz::arch::FilePath& directory,
                        const qz::arch::FilePath& file);
  TemplateConfiguration(const TemplateConfiguration&) = delete;
  TemplateConfiguration& operator=(const TemplateConfiguration&) = delete;

  const std::string& GetName() const { return name_; }
  qz::size2<double> GetSizeMm() const { return size_mm_; }
  MinSize GetSizePx() const { return size_px_; }
  bool GetRefine() const { return refine_; }
  std::int32_t GetConstFieldHeight() const { return const_field_height_; }
  const std::map<std::string, std::string>& GetLinkedTemplates() const { return linked_templates_; }
  const std::vector<TemplateAttribute>& GetAttributes() const { return attributes_; }
  bool HasMrzAttribute() const;
  // Loads on first use in a lazy bundle; a failure is "Failed to load
  // component from path \"<description>\" : <reason>".
  std::shared_ptr<TemplateFeatures> GetFeatures() const;
  // Null when the description names no forensic description.
  std::shared_ptr<ForensicTemplateFeatures> GetForensicFeatures() const;

  // Fills the record from the node. Failures: the node's errors for missing
  // or mistyped members, and std::runtime_error
  //   "TemplateConfiguration::Init: <name> linked_templates should be a dict",
  //   "TemplateConfiguration::Init: <name> location is not set properly, the
  //    value should be \"top/bot/left/right\"",
  //   "TemplateConfiguration::Init: <name> is self-linked".
  void Init(const qz::yajl::Node& config, const qz::arch::FilePath& directory, const qz::arch::FilePath& file);

 private:
  std::string name_;
  qz::size2<double> size_mm_{};
  MinSize size_px_{};
  std::int32_t const_field_height_ = 0;
  bool refine_ = false;
  std::vector<TemplateAttribute> attributes_;
  std::map<std::string, std::string> linked_templates_;
  mutable qz::arch::LazyComponent<TemplateFeatures> features_;
  mutable qz::arch::LazyComponent<ForensicTemplateFeatures> forensic_features_;
};

// A size in millimetres as descriptions give it, rounded half away from zero
// to 0.1 mm in double precision (53.98 -> 54.0, -0.05 -> -0.1).
double RoundSizeMm(double value);

}  // namespace qz::tplfinder
