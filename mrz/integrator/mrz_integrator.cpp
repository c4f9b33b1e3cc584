#include "mrz/mrz_integrator.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "mrz/mrz_lines.h"
#include "ocr/string_integration/integration_math.h"

namespace qz::ocr {

namespace {

constexpr char kTypeName[] = "mrz_integrator";

class MrzIntegratorSession final : public OcrStringIntegratorSession {
 public:
  MrzIntegratorSession(std::shared_ptr<const OcrStringIntegrator> internal_integrator,
                       std::shared_ptr<const MrzLanguageModel> language_model)
      : internal_integrator_(std::move(internal_integrator)), language_model_(std::move(language_model)) {}
  MrzIntegratorSession(const MrzIntegratorSession& other)
      : OcrStringIntegratorSession(other),
        internal_integrator_(other.internal_integrator_),
        language_model_(other.language_model_),
        type_scores_(other.type_scores_),
        result_(other.result_),
        input_confidence_(other.input_confidence_),
        frame_count_(other.frame_count_),
        weight_sum_(other.weight_sum_) {
    for (const auto& [type, fields] : other.field_sessions_) {
      auto& copy = field_sessions_[type];
      for (const auto& [name, session] : fields) copy.emplace(name, session->Clone());
    }
  }

  void AddField(const OcrField& field, IntegratorReservedList, float weight) override {
    if (field.value.cells.empty()) return;
    weight = integration::UsableWeight(weight);
    const float frames_before = static_cast<float>(result_.frame_count);
    const float mean_weight_before = result_.mean_weight;
    weight_sum_ += weight;
    ++frame_count_;

    std::vector<OcrString> lines;
    SplitMrzLines(field.value, lines);
    const MrzTypeMatch match = language_model_->DetectMrzType(lines);
    if (match.type.empty()) return;
    OcrFieldCollection fields;
    language_model_->ParseLines(fields, lines, match.type);
    type_scores_[match.type] += integration::Finite(match.probability);

    auto& sessions = field_sessions_[match.type];
    for (const auto& [name, value] : fields) {
      auto& session = sessions[name];
      if (!session) session = internal_integrator_->CreateSession({});
      session->AddField(value, {}, weight);
    }

    // The best type: the current frame's among equal scores, else the first
    // by name.
    std::string best = match.type;
    float best_score = type_scores_[match.type];
    for (const auto& [type, score] : type_scores_) {
      if (score > best_score) {
        best = type;
        best_score = score;
      }
    }
    OcrFieldCollection integrated;
    bool all_terminal = true;
    float terminal_confidence = 0.0f;
    const auto& best_sessions = field_sessions_[best];
    for (const auto& [name, session] : best_sessions) {
      OcrStringIntegrationResult result = session->GetResult();
      if (result.is_terminal) {
        terminal_confidence += result.terminal_confidence;
      } else {
        all_terminal = false;
      }
      integrated.emplace(name, OcrField(std::move(result.value), std::move(result.confidence), true, false));
    }
    result_.frame_count = static_cast<std::int32_t>(std::min<std::int64_t>(frame_count_, INT32_MAX));
    result_.mean_weight = weight_sum_ / static_cast<float>(frame_count_);

    std::vector<OcrString> composed;
    language_model_->ComposeLines(composed, integrated, best);
    result_.value = OcrString();
    for (const OcrString& line : composed) result_.value.Append(line);

    IntegrateTrail(field.confidence, frames_before, mean_weight_before, weight);
    // With no field sessions nothing speaks for terminality.
    if (all_terminal && !best_sessions.empty()) {
      result_.is_terminal = true;
      result_.terminal_confidence = terminal_confidence / static_cast<float>(best_sessions.size());
    }
  }
  std::unique_ptr<OcrStringIntegratorSession> Clone() const override {
    return std::make_unique<MrzIntegratorSession>(*this);
  }
  void SetTerminal(bool terminal) override { result_.is_terminal = terminal; }
  OcrStringIntegrationResult GetResult() const override { return result_; }
  // The field sessions stay (reset) and the type scores stay as they are.
  void Reset() override {
    for (auto& [type, fields] : field_sessions_) {
      for (auto& [name, session] : fields) session->Reset();
    }
    result_ = OcrStringIntegrationResult();
    input_confidence_.clear();
    frame_count_ = 0;
    weight_sum_ = 0.0f;
  }
  std::uint64_t GetCount() const override { return static_cast<std::uint64_t>(std::max(result_.frame_count, 0)); }

 private:
  void IntegrateTrail(const ConfidenceInfo& incoming, float frames, float mean_weight, float weight) {
    ConfidenceInfo trail = incoming;
    integration::MakeFinite(trail);
    const float before = frames * mean_weight;
    if (frames == 0.0f) {
      input_confidence_ = trail.entries;
    } else if (integration::SameTrailNames(input_confidence_, trail.entries)) {
      for (std::size_t i = 0; i < input_confidence_.size(); ++i) {
        input_confidence_[i].self_confidence = integration::WeightedMean(
            input_confidence_[i].self_confidence, before, trail.entries[i].self_confidence, weight, frames, 1.0f);
      }
    } else {
      // The earlier frames count as certain.
      const float q = integration::WeightedMean(trail.GetCumulativeConfidence(), weight, 1.0f, before, 1.0f, frames);
      result_.confidence.entries = {ConfidenceEntry(kOcrStringIntegratorClassName, kTypeName, q, q)};
      return;
    }
    if (input_confidence_.empty()) return;
    integration::RecomputeCumulative(input_confidence_);
    result_.confidence.entries = input_confidence_;
  }

  std::shared_ptr<const OcrStringIntegrator> internal_integrator_;
  std::shared_ptr<const MrzLanguageModel> language_model_;
  // By MRZ type, then field name.
  std::map<std::string, std::map<std::string, std::unique_ptr<OcrStringIntegratorSession>>> field_sessions_;
  std::map<std::string, float> type_scores_;
  OcrStringIntegrationResult result_;
  std::vector<ConfidenceEntry> input_confidence_;
  std::int64_t frame_count_ = 0;
  float weight_sum_ = 0.0f;
};

}  // namespace

MrzIntegrator::MrzIntegrator(const yajl::Node& settings, const arch::FilePath& path) {
  language_model_ = (path / settings.MaybeChild("language_model").AsString()).GetComponent<MrzLanguageModel>();
  internal_integrator_ = OcrStringIntegrator::CreateFromConfig(settings.MaybeChild("internal_integrator"), path);
}

std::unique_ptr<OcrStringIntegratorSession> MrzIntegrator::CreateSession(
    const std::map<std::string, std::string>&) const {
  return std::make_unique<MrzIntegratorSession>(internal_integrator_, language_model_);
}

std::unique_ptr<OcrStringIntegrator> MrzIntegrator::Create(const yajl::Node& settings,
                                                           const arch::FilePath& path) const {
  return std::make_unique<MrzIntegrator>(settings, path);
}

}  // namespace qz::ocr
