#include "ocr/field_integration/attributes_integrators.h"
#include "ocr/field_integration/internal/attributes_session.h"

namespace qz::ocr {

class OcrFieldLastValueAttributesIntegratorSession final : public internal::AttributesSession {
 public:
  // The whole field, value and is_accepted included; nothing is counted.
  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    result_field_ = field;
  }
  void Reset() override { result_field_ = OcrField(); }
};

OcrFieldLastValueAttributesIntegrator::OcrFieldLastValueAttributesIntegrator(const yajl::Node&,
                                                                             const arch::FilePath&) {}

std::unique_ptr<OcrFieldIntegratorSession> OcrFieldLastValueAttributesIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<OcrFieldLastValueAttributesIntegratorSession>();
}

std::unique_ptr<OcrFieldIntegrator> OcrFieldLastValueAttributesIntegrator::Create(const yajl::Node&,
                                                                                  const arch::FilePath&) const {
  return std::make_unique<OcrFieldLastValueAttributesIntegrator>();
}

}  // namespace qz::ocr
