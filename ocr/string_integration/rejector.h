#pragma once
// Rejectors: a rejector looks at one recognised field and may withdraw its
// acceptance (clear is_accepted), recording its judgement as one entry
// {"Rejector", <key>, self, cumulative} at the end of the field's confidence
// trail. Implementations are registered under keys and built from
// {"mclass": "Rejector", "type": <key>, "settings": {...}} and a FilePath:
//
//   Rejector::CreateFromConfig(node, path)   the path is handed on unchanged
//   Rejector::CreateFromFile(file)           the rejector receives the path of
//                                            its own file (so does the
//                                            component cache's GetComponent)
//
// Errors (std::runtime_error): "Trying to configure Rejector <type> without
// specified \"mclass\"", "Trying to configure Rejector with a config of mclass
// <mclass>", "Rejector <type> is not registered"; a missing or non-string
// "type" is the node's own error. A file that names itself, directly or
// through other files, is refused by the loaders' cycle guard.
//
// A rejector is immutable once built and keeps no state between fields, so
// one instance serves any number of threads.

#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"

namespace qz::ocr {

// The class name of the trail entries that rejectors append.
inline constexpr char kRejectorClassName[] = "Rejector";

class Rejector {
 public:
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // Judges the field in place; only is_accepted and the trail may change.
  virtual void Reject(OcrField& field) const = 0;
  virtual ~Rejector();
  // A new rejector of the receiver's class from settings and path.
  virtual std::unique_ptr<Rejector> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;

  static std::unique_ptr<Rejector> CreateFromConfig(const yajl::Node& config, const arch::FilePath& path);
  static std::unique_ptr<Rejector> CreateFromFile(const arch::FilePath& path);
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::Rejector> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Rejector";
  static constexpr bool kFileIsBase = true;
};
