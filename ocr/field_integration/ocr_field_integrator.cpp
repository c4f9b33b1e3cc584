#include "ocr/field_integration/ocr_field_integrator.h"

namespace qz::ocr {

OcrFieldIntegratorSession::~OcrFieldIntegratorSession() = default;

OcrFieldIntegrator::~OcrFieldIntegrator() = default;

std::unique_ptr<OcrFieldIntegrator> OcrFieldIntegrator::CreateFromConfig(const yajl::Node& config,
                                                                         const arch::FilePath& base) {
  return arch::CreateFromConfig<OcrFieldIntegrator>(config, base);
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldIntegrator::CreateFromFile(const arch::FilePath& path) {
  return arch::CreateFromConfigFile<OcrFieldIntegrator>(path);
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldIntegrator::CreateFromEntry(const yajl::Node& entry,
                                                                        const arch::FilePath& base) {
  if (entry.IsString()) return CreateFromFile(base / entry.AsString());
  return CreateFromConfig(entry, base);
}

}  // namespace qz::ocr
