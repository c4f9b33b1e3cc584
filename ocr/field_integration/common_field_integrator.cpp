#include "ocr/field_integration/common_field_integrator.h"

#include "ocr/field_integration/internal/frame_weighting.h"

namespace qz::ocr {

class CommonOcrFieldIntegratorSession final : public OcrFieldIntegratorSession {
 public:
  CommonOcrFieldIntegratorSession(std::unique_ptr<OcrStringIntegratorSession> string_session,
                                  std::shared_ptr<Rejector> rejector,
                                  std::unique_ptr<OcrFieldIntegratorSession> attributes_session, std::string criterion)
      : string_session_(std::move(string_session)),
        weighting_rejector_(std::move(rejector)),
        attributes_session_(std::move(attributes_session)),
        weighting_criterion_(std::move(criterion)) {}

  void AddField(const OcrField& field, const std::vector<PixImg>& images, const std::string&) override {
    if (!internal::IsWeightingCriterion(weighting_criterion_)) internal::ThrowUndefinedCriterion(weighting_criterion_);
    OcrField judged = field;
    weighting_rejector_->Reject(judged);
    float weight = 0.0f;
    if (weighting_criterion_ == "default") {
      weight = judged.is_accepted ? 1.0f : 0.1f;
    } else if (weighting_criterion_ == "focus_score") {
      weight = internal::MeanFocusScore(images);
    } else {
      weight = internal::LowestBestConfidence(judged.value, 0.5f);
    }
    string_session_->AddField(judged, {}, weight);
    if (attributes_session_) attributes_session_->AddField(judged, {}, {});
  }
  void SetTerminal(bool terminal) override { string_session_->SetTerminal(terminal); }
  OcrFieldIntegrationResult GetResult() const override {
    return internal::IntegratedResult(string_session_->GetResult(), attributes_session_.get());
  }
  void Reset() override {
    string_session_->Reset();
    if (attributes_session_) attributes_session_->Reset();
  }
  std::size_t GetCount() const override { return static_cast<std::size_t>(string_session_->GetCount()); }

 private:
  std::unique_ptr<OcrStringIntegratorSession> string_session_;
  std::shared_ptr<Rejector> weighting_rejector_;
  std::unique_ptr<OcrFieldIntegratorSession> attributes_session_;
  std::string weighting_criterion_;
};

CommonOcrFieldIntegrator::CommonOcrFieldIntegrator(const yajl::Node& settings, const arch::FilePath& base)
    : string_integrator_(internal::CreateStringIntegratorEntry(settings.MaybeChild("internal_integrator"), base)),
      weighting_rejector_(internal::CreateRejectorEntry(settings.MaybeChild("weighting_rejector"), base)) {
  if (settings.HasChild("attributes_integrator")) {
    attributes_integrator_ = CreateFromEntry(settings.Child("attributes_integrator"), base);
  }
  if (settings.HasChild("weighting_criterion")) weighting_criterion_ = settings.Child("weighting_criterion").AsString();
}

std::unique_ptr<OcrFieldIntegratorSession> CommonOcrFieldIntegrator::CreateSession(
    const std::map<std::string, std::string>&, const std::map<std::string, std::string>&) const {
  return std::make_unique<CommonOcrFieldIntegratorSession>(
      string_integrator_->CreateSession({}), weighting_rejector_,
      attributes_integrator_ ? attributes_integrator_->CreateSession({}, {}) : nullptr, weighting_criterion_);
}

std::unique_ptr<OcrFieldIntegrator> CommonOcrFieldIntegrator::Create(const yajl::Node& settings,
                                                                     const arch::FilePath& base) const {
  return std::make_unique<CommonOcrFieldIntegrator>(settings, base);
}

}  // namespace qz::ocr
