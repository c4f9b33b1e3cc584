#pragma once
// Deskewer engines: estimate the skew of a text image, the slope dy/dx of its
// lines in the image's own pixels (y down: positive when the lines fall to
// the right). Callers rotate by atan(skew) or apply the skew warp. Engines are
// components of the bundle, created by key:
//
//   {"mclass": "DeskewerEngine", "type": "common", "settings": {...}}
//   qz::deskewer::DeskewerEngine::CreateFromConfig(node, path)
//   qz::deskewer::DeskewerEngine::Create(file)   (relative names against its folder)
//
// "common" (text/deskew/common_deskewer_engine.h) measures with
// mixangler::DetectSkewAngle, optionally on a resized copy. Engines are
// immutable; Process is const and may run on several threads at once.

#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::deskewer {

struct DeskewerResult {
  float skew = 0.0f;        // dy/dx of the text lines
  float confidence = 0.0f;  // as the estimator grades it (1 for "common")
};

class DeskewerEngine {
 public:
  virtual ~DeskewerEngine() = default;

  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // A new engine of the same class, as the registry builds one.
  virtual std::unique_ptr<DeskewerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                         const qz::arch::FilePath& path) const = 0;
  // The skew of a one-channel 8-bit image; errors are exceptions.
  virtual DeskewerResult Process(const PixImg& image) const = 0;

  // The registry's factory: std::runtime_error "Trying to configure
  // DeskewerEngine <type> without specified \"mclass\"", "Trying to configure
  // DeskewerEngine with a config of mclass <other>", "DeskewerEngine <type> is
  // not registered".
  static std::unique_ptr<DeskewerEngine> CreateFromConfig(const qz::yajl::Node& config,
                                                          const qz::arch::FilePath& path);
  // The same from a JSON file; read and parse errors pass through.
  static std::unique_ptr<DeskewerEngine> Create(const qz::arch::FilePath& file);
};

// Registers Impl under key unless the key is present; always 0.
template <typename Impl>
int RegisterDeskewerEngine(const std::string& key) {
  return qz::arch::RegisterImpl<DeskewerEngine, Impl>(key);
}

}  // namespace qz::deskewer

template <>
struct qz::arch::ComponentInterface<qz::deskewer::DeskewerEngine> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "DeskewerEngine";
};
