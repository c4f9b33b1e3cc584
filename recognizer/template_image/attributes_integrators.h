#pragma once
// Template image integrators that keep no image, only attributes:
// "multi_attributes" splits the frames by the attribute names of the found
// template, one child session per name; "priority_attributes" decides one
// attribute's value from a priority list over the frames.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/lazy_object.h"
#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

// Settings: "attributes_list" (object, required): attribute name or
// "__default__" -> path of a template image integrator configuration.
class MultiAttributesTemplateImageIntegrator : public TemplateImageIntegrator {
 public:
  using Children = std::map<std::string, qz::arch::LazyComponent<TemplateImageIntegrator>>;

  // The node's error without "attributes_list"; std::runtime_error "Node
  // 'attributes_list' must contain path to attribute integrator" for a
  // member that is not a string. Children load now unless the path is lazy.
  MultiAttributesTemplateImageIntegrator(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "multi_attributes"; }
  // The arguments are not used.
  std::unique_ptr<TemplateImageIntegratorSession> SpawnSession(
      std::shared_ptr<const TemplateFieldRequirements> requirements, qz::common::Size tpl_size) const override;
  std::unique_ptr<TemplateImageIntegrator> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;

 private:
  // Loaded lazily by sessions, under each entry's own lock.
  mutable Children children_;
};

class MultiAttributesTemplateImageIntegratorSession : public TemplateImageIntegratorSession {
 public:
  explicit MultiAttributesTemplateImageIntegratorSession(MultiAttributesTemplateImageIntegrator::Children& children);
  // Forwards the push to the child session of every attribute name of tpl
  // (spawned on first need from the name's integrator or "__default__",
  // without requirements), then gathers the children's attributes: a key
  // keeps its first value, except a key named like a child, which shows that
  // child's latest value. `weight` grows by 1.0.
  void PushImage(qz::tplfinder::Template& tpl, const PixImg& image, real32_t focus_scale,
                 const std::map<std::string, bool>& terminal_fields, const qz::fpw::PhysicalFieldMap& physical_fields,
                 const std::map<std::string, StringField>& string_fields, const std::string& name,
                 const std::map<std::string, std::string>& options) override;
  void Reset() override;

 private:
  MultiAttributesTemplateImageIntegrator::Children& children_;
  std::map<std::string, std::unique_ptr<TemplateImageIntegratorSession>> sessions_;
};

// Settings: "priority" (array of strings, highest first), "min_samples" and
// "min_percents" (integers, default 1, at least 1), "attribute" (string).
class PriorityAttributesTemplateImageIntegrator : public TemplateImageIntegrator {
 public:
  PriorityAttributesTemplateImageIntegrator(const qz::yajl::Node& settings, const qz::arch::FilePath& path);
  std::string GetName() const override { return "priority_attributes"; }
  std::unique_ptr<TemplateImageIntegratorSession> SpawnSession(
      std::shared_ptr<const TemplateFieldRequirements> requirements, qz::common::Size tpl_size) const override;
  std::unique_ptr<TemplateImageIntegrator> Create(const qz::yajl::Node& settings,
                                                  const qz::arch::FilePath& path) const override;

  struct Settings {
    std::vector<std::string> priority;
    std::map<std::string, std::uint64_t> initial_counts;
    std::uint64_t min_samples = 1;
    std::uint64_t min_percents = 1;
    std::string attribute;
  };

 private:
  Settings settings_;
};

class PriorityAttributesTemplateImageIntegratorSession : public TemplateImageIntegratorSession {
 public:
  explicit PriorityAttributesTemplateImageIntegratorSession(const PriorityAttributesTemplateImageIntegrator::Settings& s);
  // Only the template's attributes are read. A template without the decided
  // attribute changes nothing.
  void PushImage(qz::tplfinder::Template& tpl, const PixImg& image, real32_t focus_scale,
                 const std::map<std::string, bool>& terminal_fields, const qz::fpw::PhysicalFieldMap& physical_fields,
                 const std::map<std::string, StringField>& string_fields, const std::string& name,
                 const std::map<std::string, std::string>& options) override;
  // Empties the result; counts stay.
  void Reset() override;

 private:
  PriorityAttributesTemplateImageIntegrator::Settings settings_;
  std::map<std::string, std::uint64_t> counts_;
  std::uint64_t counted_pushes_ = 0;
};

}  // namespace tolvex_internal
