#pragma once
// The template image integrator: keeps, over the frames of one recognition
// session, the best image of one document template. It is a configured
// component of the bundle ({"mclass": "TemplateImageIntegrator", "type":
// key, "settings": {...}}), created by registry key and shared through the
// component cache. For every template it handles, the template's
// postprocessing session loads the template's field requirements once
// (LoadFieldRequirements) and spawns one integrator session with them and
// the template's size; it then pushes the template image of every confirmed
// frame and republishes the session's result as an image field.

#include <map>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/size.h"
#include "fpw/physical_field.h"
#include "id/recognition_result.h"
#include "piximg/pix_img.h"
#include "recognizer/image_integrator/image_integration_result.h"
#include "tplfinder/tplfinder_result.h"

namespace tolvex_internal {

// The fields a template must show before its image is worth keeping; read
// from a JSON file by the integrator that uses it.
class TemplateFieldRequirements {
 public:
  virtual ~TemplateFieldRequirements() = default;
};

class TemplateImageIntegratorSession {
 public:
  virtual ~TemplateImageIntegratorSession() = default;
  // One frame: the found template, the whole template image, a factor on the
  // focus score (the postprocessing stage passes 1.0), the terminal state of
  // the document's fields, the frame's physical and string fields, a name for
  // the template and the session options.
  virtual void PushImage(qz::tplfinder::Template& tpl, const PixImg& image, float focus_scale,
                         const std::map<std::string, bool>& terminal_fields,
                         const qz::fpw::PhysicalFieldMap& physical_fields,
                         const std::map<std::string, StringField>& string_fields, const std::string& name,
                         const std::map<std::string, std::string>& options) = 0;
  virtual void Reset() = 0;
  virtual const qz::image_integrator::ImageIntegrationResult& GetResult() const = 0;
};

class TemplateImageIntegrator {
 public:
  virtual std::string GetName() const = 0;
  virtual ~TemplateImageIntegrator() = default;
  virtual std::unique_ptr<TemplateImageIntegratorSession> SpawnSession(
      std::shared_ptr<const TemplateFieldRequirements> requirements, qz::common::Size tpl_size) const = 0;
  virtual std::unique_ptr<TemplateImageIntegrator> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const = 0;
  virtual std::unique_ptr<TemplateFieldRequirements> LoadFieldRequirements(const qz::arch::FilePath& file) const = 0;
};

}  // namespace tolvex_internal

template <>
struct qz::arch::ComponentInterface<tolvex_internal::TemplateImageIntegrator>
    : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "TemplateImageIntegrator";
};
