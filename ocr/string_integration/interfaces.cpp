// The factories and the shared operations of the three interfaces.

#include "ocr/string_integration/internal/unnamed_file.h"
#include "ocr/string_integration/ocr_string_integrator.h"
#include "ocr/string_integration/rejector.h"
#include "ocr/string_integration/stopper.h"

namespace qz::ocr {

Rejector::~Rejector() = default;

std::unique_ptr<Rejector> Rejector::CreateFromConfig(const yajl::Node& config, const arch::FilePath& path) {
  return arch::CreateFromConfig<Rejector>(config, path);
}

std::unique_ptr<Rejector> Rejector::CreateFromFile(const arch::FilePath& path) {
  return arch::CreateFromConfigFile<Rejector>(path);
}

StopperSession::~StopperSession() = default;

void StopperSession::Update(OcrStringIntegrationResult& result, const OcrField& field, float weight) {
  Update(result, field.value, weight);
}

Stopper::~Stopper() = default;

std::unique_ptr<Stopper> Stopper::CreateFromConfig(const yajl::Node& config, const arch::FilePath& path) {
  return arch::CreateFromConfig<Stopper>(config, path);
}

std::unique_ptr<Stopper> Stopper::CreateFromFile(const arch::FilePath& path) {
  return integration::CreateFromUnnamedFile<Stopper>(path);
}

std::unique_ptr<Stopper> CreateConfiguredStopper(const yajl::Node& settings, const arch::FilePath& path) {
  if (!settings.HasChild("stopper")) return nullptr;
  const yajl::Node stopper = settings.Child("stopper");
  if (stopper.IsObject()) return Stopper::CreateFromConfig(stopper, path);
  return Stopper::CreateFromFile(path / stopper.AsString());
}

OcrStringIntegratorSession::~OcrStringIntegratorSession() = default;

void OcrStringIntegratorSession::AddString(const OcrString& value, const IntegratorReservedList& reserved,
                                           float weight) {
  AddField(OcrField(value, ConfidenceInfo(), true, false), reserved, weight);
}

OcrStringIntegrator::~OcrStringIntegrator() = default;

std::unique_ptr<OcrStringIntegrator> OcrStringIntegrator::CreateFromConfig(const yajl::Node& config,
                                                                           const arch::FilePath& path) {
  return arch::CreateFromConfig<OcrStringIntegrator>(config, path);
}

std::unique_ptr<OcrStringIntegrator> OcrStringIntegrator::CreateFromFile(const arch::FilePath& path) {
  return integration::CreateFromUnnamedFile<OcrStringIntegrator>(path);
}

}  // namespace qz::ocr
