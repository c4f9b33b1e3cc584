#pragma once
// The interface of field integrators: a field integrator combines the
// recognitions of one document field made on successive frames into one
// field. The integrator is configuration only; one integration lives in a
// session that the integrator creates. Implementations are registered under
// keys and built from {"mclass": "OcrFieldIntegrator", "type": <key>,
// "settings": {...}} and the FilePath of the file that holds the node; an
// entry that embeds an integrator is such a node or the path of a file
// holding one.
//
// The module registers "common", "dummy", "test" (common_field_integrator.h,
// dummy_field_integrator.h, test_field_integrator.h) and the attribute
// integrators "frequency_attributes", "average_attributes",
// "priority_attributes", "merge_attributes", "multi_attributes" and
// "last_value_attributes" (attributes_integrators.h); other modules register
// their own keys into the same registry, the first registration of a key
// winning.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "piximg/pix_img.h"

namespace qz::ocr {

// What a session answers: the integrated field and the integration's state.
struct OcrFieldIntegrationResult {
  OcrField field;
  bool is_terminal = false;
  float terminal_confidence = 0.0f;
  float weight = 0.0f;
  std::int32_t has_value = 0;
};

class OcrFieldIntegratorSession {
 public:
  virtual ~OcrFieldIntegratorSession();

  // Integrates the field as recognised on one more frame; `images` (the
  // field's images on that frame) and `field_name` may be empty.
  virtual void AddField(const OcrField& field, const std::vector<PixImg>& images, const std::string& field_name) = 0;
  virtual void SetTerminal(bool terminal) = 0;
  virtual OcrFieldIntegrationResult GetResult() const = 0;
  virtual void Reset() = 0;
  virtual std::size_t GetCount() const = 0;
};

class OcrFieldIntegrator {
 public:
  virtual ~OcrFieldIntegrator();

  // The registry key of the class.
  virtual std::string GetName() const = 0;
  // A new, empty session for one field. Callers without session options or
  // document context pass two empty maps. The integrator outlives its
  // sessions.
  virtual std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const = 0;
  // A new integrator of the receiver's class from settings and base path.
  virtual std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const = 0;

  // From a node {"mclass", "type", "settings"}: errors as
  // arch::CreateFromConfig ("Trying to configure OcrFieldIntegrator <type>
  // without specified \"mclass\"", "... with a config of mclass <m>",
  // "OcrFieldIntegrator <type> is not registered").
  static std::unique_ptr<OcrFieldIntegrator> CreateFromConfig(const yajl::Node& config, const arch::FilePath& base);
  // From the JSON file at `path`; relative paths inside resolve against the
  // file's folder. A file that names itself is refused by the loader's cycle
  // guard.
  static std::unique_ptr<OcrFieldIntegrator> CreateFromFile(const arch::FilePath& path);
  // An embedded entry: a node, or a string naming a file relative to `base`.
  static std::unique_ptr<OcrFieldIntegrator> CreateFromEntry(const yajl::Node& entry, const arch::FilePath& base);
};

}  // namespace qz::ocr

template <>
struct qz::arch::ComponentInterface<qz::ocr::OcrFieldIntegrator> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "OcrFieldIntegrator";
};
