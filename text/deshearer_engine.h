#pragma once
// Deshearer engines: measure the slant of the strokes of a text image (the
// shear, dx/dy with rows growing downward, positive when a stroke's lower end
// lies to the right of its upper end) and write a copy of the image with that
// slant undone. Engines are components of the bundle, created by key:
//
//   {"mclass": "DeshearerEngine", "type": "dummy", "settings": {...}}
//   qz::ocr::DeshearerEngine::CreateFromConfig(node, path)
//   qz::ocr::DeshearerEngine::Create(file)        (relative names against its folder)
//   file.GetComponent<qz::ocr::DeshearerEngine>() (one engine per bundle path)
//
// Built so far: "dummy" (shear 0, confidence 1; the normalised image is a
// plain copy). The estimating engines join the registry with their family.
//
// Engines are immutable after construction; every operation is const and may
// run on several threads at once.

#include <memory>
#include <ostream>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "piximg/pix_img.h"

namespace qz::ocr {

struct DeshearerResult {
  float shear = 0.0f;       // tangent of the slant angle
  float confidence = 0.0f;  // 1 for a successful estimate
};

// "rad: <atan(shear)>, degrees: <...>, confidence: <...>", fixed with two
// decimals.
std::ostream& operator<<(std::ostream& out, const DeshearerResult& result);

class DeshearerEngine {
 public:
  virtual ~DeshearerEngine() = default;

  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // A new engine of the same class, as the registry builds one.
  virtual std::unique_ptr<DeshearerEngine> CreateInstance(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const = 0;

  // The estimate of image's slant; the engine's errors are exceptions.
  DeshearerResult Process(const PixImg& image, bool enable_multithreading) const {
    return ProcessImpl(image, enable_multithreading);
  }
  // dst (empty) receives src with the slant of result undone, in src's
  // format and size. 0, or the image core's negative code (callers report it).
  int Normalize(PixImg& dst, const PixImg& src, const DeshearerResult& result) const {
    return NormalizeImpl(dst, src, result);
  }

  // The registry's factory: std::runtime_error "Trying to configure
  // DeshearerEngine <type> without specified \"mclass\"", "Trying to configure
  // DeshearerEngine with a config of mclass <other>", "DeshearerEngine <type>
  // is not registered".
  static std::unique_ptr<DeshearerEngine> CreateFromConfig(const qz::yajl::Node& config,
                                                           const qz::arch::FilePath& path);
  // The same from a JSON file; read and parse errors pass through.
  static std::unique_ptr<DeshearerEngine> Create(const qz::arch::FilePath& file);

 protected:
  virtual DeshearerResult ProcessImpl(const PixImg& image, bool enable_multithreading) const = 0;
  virtual int NormalizeImpl(PixImg& dst, const PixImg& src, const DeshearerResult& result) const = 0;
};

// Registers Impl under key unless the key is present; always 0.
template <typename Impl>
int RegisterDeshearerEngine(const std::string& key) {
  return qz::arch::RegisterImpl<DeshearerEngine, Impl>(key);
}

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::DeshearerEngine> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "DeshearerEngine";
};
