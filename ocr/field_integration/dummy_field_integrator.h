#pragma once
// "dummy": the field integrator that does not combine frames. Its session
// keeps the latest field until one whose attribute "status" is exactly "Ok"
// arrives; that field then stays until Reset. The result is terminal when the
// kept field is and the session option "barcodeFeedMode" is not "sequence";
// terminal_confidence, weight and has_value are 0, and GetCount is always 0.

#include <map>
#include <memory>
#include <string>

#include "ocr/field_integration/ocr_field_integrator.h"

namespace qz::ocr {

class DummyOcrFieldIntegrator final : public OcrFieldIntegrator {
 public:
  DummyOcrFieldIntegrator() = default;
  // Takes nothing from the settings.
  DummyOcrFieldIntegrator(const yajl::Node& settings, const arch::FilePath& base);
  std::string GetName() const override { return "dummy"; }
  std::unique_ptr<OcrFieldIntegratorSession> CreateSession(
      const std::map<std::string, std::string>& session_options,
      const std::map<std::string, std::string>& document_context) const override;
  std::unique_ptr<OcrFieldIntegrator> Create(const yajl::Node& settings, const arch::FilePath& base) const override;
};

}  // namespace qz::ocr
