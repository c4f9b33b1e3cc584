#pragma once
// A template's feature set: whatever a finder must know of one template to
// find it on a frame. Each finder family has its own kind, registered under a
// key, built from the "features" member of a template description:
// {"mclass": "TemplateFeatures", "type": <kind>, "content": {...}}, or from a
// file whose root is such a node.
//
//   qz::arch::CreateFromConfig<TemplateFeatures>(node, base)
//   qz::arch::CreateFromConfigFile<TemplateFeatures>(file)
//   file.GetComponent<TemplateFeatures>()   // one per description file
//
// A finder compares GetName with the kind it understands and casts; faced with
// "combination" it takes the entry stored under its own key. Feature sets
// are immutable once built and shared between threads.

#include <map>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"

namespace qz::tplfinder {

class TemplateFeatures {
 public:
  // The kind, equal to the registry key.
  virtual std::string GetName() const = 0;
  virtual ~TemplateFeatures() = default;
  // A new feature set of the same kind from a content node.
  virtual std::unique_ptr<TemplateFeatures> Create(const qz::yajl::Node& content,
                                                   const qz::arch::FilePath& base) const = 0;
};

// "dummy": an empty feature set.
class DummyTemplateFeatures : public TemplateFeatures {
 public:
  DummyTemplateFeatures() = default;
  DummyTemplateFeatures(const qz::yajl::Node& content, const qz::arch::FilePath& base);
  std::string GetName() const override { return "dummy"; }
  std::unique_ptr<TemplateFeatures> Create(const qz::yajl::Node& content,
                                           const qz::arch::FilePath& base) const override;
};

// "combination": named feature sets for templates that several finders must
// find. Content: {"features_map": {<entry>: <features node, or an object
// with a "features" member>, ...}}; a repeated entry name keeps its first
// set.
class CombinationTemplateFeatures : public TemplateFeatures {
 public:
  CombinationTemplateFeatures(const qz::yajl::Node& content, const qz::arch::FilePath& base);
  std::string GetName() const override { return "combination"; }
  std::unique_ptr<TemplateFeatures> Create(const qz::yajl::Node& content,
                                           const qz::arch::FilePath& base) const override;

  std::map<std::string, std::shared_ptr<TemplateFeatures>> features_map;
};

}  // namespace qz::tplfinder

template <>
struct qz::arch::ComponentInterface<qz::tplfinder::TemplateFeatures> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "TemplateFeatures";
  static constexpr const char* kWrapperMember = "features";
  static constexpr const char* kSettingsMember = "content";
};
