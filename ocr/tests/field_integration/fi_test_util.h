#pragma once
// Helpers of the field-integration tests: integrators from configuration text
// through the engine's registrations, the test bundle from its folder or
// zipped with a component cache, fields in few words, and a recording string
// integrator that shows what reaches it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "arch/zip_file_loader.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "ocr/field_integration/ocr_field_integrator.h"
#include "ocr/tests/string_integration/si_test_util.h"

namespace qz::ocr::testing {

using Attributes = std::map<std::string, std::string>;
using FieldSession = std::unique_ptr<OcrFieldIntegratorSession>;

const std::string kFiData = std::string(QZ_MODULE_DIR) + "/tests/data/field_integration/";

inline std::unique_ptr<OcrFieldIntegrator> Integrator(const std::string& type, const std::string& settings,
                                                      const arch::FilePath& path = {}) {
  return Make<OcrFieldIntegrator>(type, settings, path);
}

// The integrator, kept until the tests end, so that sessions made from it
// never outlive it.
inline OcrFieldIntegrator& Kept(std::unique_ptr<OcrFieldIntegrator> integrator) {
  static std::vector<std::unique_ptr<OcrFieldIntegrator>> kept;
  kept.push_back(std::move(integrator));
  return *kept.back();
}

// A field of the text with attributes.
inline OcrField Attributed(const Attributes& attributes, const std::string& text = "",
                           float cumulative = 1.0f) {
  OcrField field = FieldOf(Str(text), {ConfidenceEntry("", "", 1.0f, cumulative)});
  field.attributes = attributes;
  return field;
}

inline void Add(OcrFieldIntegratorSession& session, const OcrField& field) { session.AddField(field, {}, {}); }

// The test bundle with a component cache of its own, from its folder or
// zipped; `lazy` is the bundle's "prefers_lazy_component_loading".
struct Bundle {
  Bundle(bool zipped, bool lazy) : storage(std::make_shared<arch::ComponentStorage>()) {
    qz::id::RegisterEngineComponents();
    if (zipped) {
      const arch::FilePath archive(new arch::FileLoader(), kFiData + "bundle.zip", {}, false, false);
      root = arch::FilePath(std::make_shared<arch::ZipFileLoader>(archive, ""), "", storage, lazy, false);
    } else {
      root = arch::FilePath(new arch::RootedFileLoader(kFiData + "bundle"), "", storage, lazy, false);
    }
  }
  arch::FilePath operator/(const std::string& path) const { return root / path; }

  std::shared_ptr<arch::ComponentStorage> storage;
  arch::FilePath root;
};

// What the recording string integrator received, in order.
struct Received {
  OcrField field;
  float weight;
};
std::vector<Received>& Recording();

// Registers "fi_test_recording": a string integrator whose sessions record
// every frame and report the last one's value (Clone starts empty).
void RegisterRecordingIntegrator();

}  // namespace qz::ocr::testing
