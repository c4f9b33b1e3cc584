#pragma once
// String integrators combine the OCR strings that the recognizers produce for
// one field over successive frames into one integrated string with per-cell
// confidences. The integrator holds the configuration; one field's
// integration lives in a session that the integrator creates:
//
//   auto integrator = OcrStringIntegrator::CreateFromConfig(node, path);
//   auto session = integrator->CreateSession({});
//   for (each frame) session->AddField(field, {}, weight);
//   OcrStringIntegrationResult result = session->GetResult();
//
// An integrator configured with a "stopper" owns a Stopper, and each of its
// sessions a StopperSession that judges the result after every integrated
// frame.
//
// Implementations are registered under keys and built from {"mclass":
// "OcrStringIntegrator", "type": <key>, "settings": {...}} and a FilePath:
// CreateFromConfig hands the path on unchanged; CreateFromFile hands on the
// file's directory (a parse error names the document by its first 35 bytes).
// Errors as Rejector::CreateFromConfig under the name "OcrStringIntegrator".
//
// Integrators are immutable and may be shared by any number of threads; a
// session is used by one caller at a time and takes no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/string_integration/ocr_string_integration_result.h"
#include "ocr/string_integration/stopper.h"

namespace qz::ocr {

// The class name of the trail entries that integrators write for themselves.
inline constexpr char kOcrStringIntegratorClassName[] = "OcrStringIntegrator";

// A list that AddString and AddField carry for future use; nothing fills or
// reads it, and callers pass it empty.
using IntegratorReservedList = std::vector<std::int32_t>;

class OcrStringIntegratorSession {
 public:
  virtual ~OcrStringIntegratorSession();
  // AddField with the accepted, non-terminal field of the value with the
  // default confidence trail.
  virtual void AddString(const OcrString& value, const IntegratorReservedList& reserved, float weight);
  // Integrates one frame of the field; the use of the weight is the
  // implementation's (a weight that is negative or not finite counts as 0).
  // is_accepted, is_terminal and attributes of the field are not read.
  virtual void AddField(const OcrField& field, IntegratorReservedList reserved, float weight) = 0;
  // A session of the same kind and settings; each implementation says
  // whether the integrated state comes along.
  virtual std::unique_ptr<OcrStringIntegratorSession> Clone() const = 0;
  virtual void SetTerminal(bool terminal) = 0;
  // The reset record until a frame is integrated.
  virtual OcrStringIntegrationResult GetResult() const = 0;
  virtual void Reset() = 0;
  // The frames taken in since creation or Reset (each implementation says
  // which calls count).
  virtual std::uint64_t GetCount() const = 0;
};

class OcrStringIntegrator {
 public:
  // The registry key of the class.
  virtual std::string GetName() const = 0;
  virtual ~OcrStringIntegrator();
  // A new session in its reset state; no integrator of this module reads the
  // options. Sessions hold what they need of the integrator's settings, so
  // they may outlive it.
  virtual std::unique_ptr<OcrStringIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& options) const = 0;
  virtual std::unique_ptr<OcrStringIntegrator> Create(const yajl::Node& settings, const arch::FilePath& path) const = 0;

  static std::unique_ptr<OcrStringIntegrator> CreateFromConfig(const yajl::Node& config, const arch::FilePath& path);
  static std::unique_ptr<OcrStringIntegrator> CreateFromFile(const arch::FilePath& path);
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::OcrStringIntegrator> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "OcrStringIntegrator";
};
