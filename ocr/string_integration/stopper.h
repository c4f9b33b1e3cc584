#pragma once
// Stoppers decide, after every frame a string-integrator session integrates,
// whether the integrated field is stable enough for recognition of it to
// stop. A stopper holds the configuration; the session of one field owns a
// stopper session, which keeps what the decision needs and writes is_terminal
// and terminal_confidence of the session's result.
//
// Implementations are registered under keys and built from {"mclass":
// "Stopper", "type": <key>, "settings": {...}} and a FilePath:
//
//   Stopper::CreateFromConfig(node, path)   the path is handed on unchanged
//   Stopper::CreateFromFile(file)           the stopper receives the file's
//                                           directory; a parse error names the
//                                           document by its first 35 bytes
//
// with the errors of Rejector::CreateFromConfig under the name "Stopper".

#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/string_integration/ocr_string_integration_result.h"

namespace qz::ocr {

class StopperSession {
 public:
  virtual ~StopperSession();
  // The decision after one frame: reads the session's own state, the
  // integrated result and the frame's value; writes the result's is_terminal
  // and terminal_confidence. No stopper of this module reads the weight.
  virtual void Update(OcrStringIntegrationResult& result, const OcrString& value, float weight) = 0;
  // The same for a frame given as a field: its value decides. String
  // integrator sessions call this one.
  void Update(OcrStringIntegrationResult& result, const OcrField& field, float weight);
  // A copy with the same settings and state (each Part of a stopper says
  // which state it keeps).
  virtual std::unique_ptr<StopperSession> Clone() const = 0;
  // Back to the state of a new session.
  virtual void Reset() = 0;
};

class Stopper {
 public:
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  virtual ~Stopper();
  virtual std::unique_ptr<StopperSession> CreateSession() const = 0;
  virtual std::unique_ptr<Stopper> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;

  static std::unique_ptr<Stopper> CreateFromConfig(const yajl::Node& config, const arch::FilePath& path);
  static std::unique_ptr<Stopper> CreateFromFile(const arch::FilePath& path);
};

// The "stopper" member of a string integrator's settings: none when absent;
// an object is a stopper configuration node (created with `path`); otherwise
// the member must be a string naming a stopper file relative to `path` (":/"
// from the bundle root), else the node's "node not a string" error.
std::unique_ptr<Stopper> CreateConfiguredStopper(const yajl::Node& settings, const arch::FilePath& path);

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::Stopper> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Stopper";
};
