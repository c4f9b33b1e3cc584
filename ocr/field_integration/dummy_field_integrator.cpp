#include "ocr/field_integration/dummy_field_integrator.h"

namespace qz::ocr {

class DummyOcrFieldIntegratorSession final : public OcrFieldIntegratorSession {
 public:
  explicit DummyOcrFieldIntegratorSession(bool terminal_allowed) : terminal_allowed_(terminal_allowed) {}

  void AddField(const OcrField& field, const std::vector<PixImg>&, const std::string&) override {
    const auto status = stored_field_.attributes.find("status");
    if (status != stored_field_.attributes.end() && status->second == "Ok") return;
    stored_field_ = field;
  }
  void SetTerminal(bool terminal) override { stored_field_.is_terminal = terminal; }
  OcrFieldIntegrationResult GetResult() const override {
    OcrFieldIntegrationResult result;
    result.field = stored_field_;
    result.is_terminal = stored_field_.is_terminal && terminal_allowed_;
    return result;
  }
  void Reset() override { stored_field_ = OcrField(); }
  std::size_t GetCount() const override { return 0; }

 private:
  OcrField stored_field_;
  bool terminal_allowed_;
};

DummyOcrFieldIntegrator::DummyOcrFieldIntegrator(const yajl::Node&, const arch::FilePath&) {}

std::unique_ptr<OcrFieldIntegratorSession> DummyOcrFieldIntegrator::CreateSession(
    const std::map<std::string, std::string>& session_options, const std::map<std::string, std::string>&) const {
  const auto mode = session_options.find("barcodeFeedMode");
  const bool sequence = mode != session_options.end() && mode->second == "sequence";
  return std::make_unique<DummyOcrFieldIntegratorSession>(!sequence);
}

std::unique_ptr<OcrFieldIntegrator> DummyOcrFieldIntegrator::Create(const yajl::Node&, const arch::FilePath&) const {
  return std::make_unique<DummyOcrFieldIntegrator>();
}

}  // namespace qz::ocr
