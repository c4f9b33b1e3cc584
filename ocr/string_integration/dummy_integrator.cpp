#include "ocr/string_integration/dummy_integrator.h"

#include "ocr/string_integration/integration_math.h"

namespace qz::ocr {

namespace {

class DummyIntegratorSession final : public OcrStringIntegratorSession {
 public:
  explicit DummyIntegratorSession(std::unique_ptr<StopperSession> stopper) : stopper_(std::move(stopper)) { Reset(); }

  void AddField(const OcrField& field, IntegratorReservedList, float weight) override {
    ++count_;
    result_.value = field.value;
    result_.confidence = field.confidence;
    integration::MakeFinite(result_.value);
    integration::MakeFinite(result_.confidence);
    result_.frame_count = 1;
    result_.mean_weight = integration::UsableWeight(weight);
    if (stopper_) stopper_->Update(result_, field, weight);
  }
  // Starts reset: only the settings and the stopper's kind come along.
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override {
    return std::make_unique<DummyIntegratorSession>(stopper_ ? stopper_->Clone() : nullptr);
  }
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  OcrStringIntegrationResult GetResult() const override { return result_; }
  void Reset() override {
    count_ = 0;
    result_ = OcrStringIntegrationResult();
    if (stopper_) stopper_->Reset();
  }
  std::uint64_t GetCount() const override { return count_; }

 private:
  OcrStringIntegrationResult result_;
  std::unique_ptr<StopperSession> stopper_;
  std::uint64_t count_ = 0;
};

}  // namespace

DummyIntegrator::DummyIntegrator(const yajl::Node& settings, const arch::FilePath& path)
    : stopper_(CreateConfiguredStopper(settings, path)) {}

std::unique_ptr<OcrStringIntegratorSession> DummyIntegrator::CreateSession(
    const std::map<std::string, std::string>&) const {
  return std::make_unique<DummyIntegratorSession>(stopper_ ? stopper_->CreateSession() : nullptr);
}

std::unique_ptr<OcrStringIntegrator> DummyIntegrator::Create(const yajl::Node& settings,
                                                             const arch::FilePath& path) const {
  return std::make_unique<DummyIntegrator>(settings, path);
}

}  // namespace qz::ocr
