#include "ocr/field_integration/test_field_integrator.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include "common/json_dump_file.h"
#include "common/string_utils.h"
#include "ocr/field_integration/internal/frame_weighting.h"
#include "ocr/string_integration/internal/rover_alignment.h"

namespace qz::ocr {

namespace {

// Every cell's variants in ascending code order, one after another, with
// where each cell's run starts (one more entry than cells).
struct CellsByCode {
  explicit CellsByCode(const OcrString& string) {
    starts.reserve(string.cells.size() + 1);
    for (const OcrCell& cell : string.cells) {
      starts.push_back(variants.size());
      variants.insert(variants.end(), cell.variants.begin(), cell.variants.end());
      std::stable_sort(variants.begin() + static_cast<std::ptrdiff_t>(starts.back()), variants.end(),
                       [](const OcrVariant& x, const OcrVariant& y) { return x.value < y.value; });
    }
    starts.push_back(variants.size());
  }
  std::span<const OcrVariant> Cell(std::size_t i) const {
    return std::span<const OcrVariant>(variants).subspan(starts[i], starts[i + 1] - starts[i]);
  }
  std::vector<OcrVariant> variants;
  std::vector<std::size_t> starts;
};

}  // namespace

float OcrStringEditDistance(const OcrString& a, const OcrString& b) {
  const OcrVariant gap[] = {OcrVariant{64, 1.0f, 0.0f}};
  const CellsByCode a_cells(a);
  const CellsByCode b_cells(b);
  const std::size_t m = a.cells.size();
  const std::size_t n = b.cells.size();
  std::vector<float> b_gap(n);
  for (std::size_t j = 0; j < n; ++j) b_gap[j] = integration::CellDistance(b_cells.Cell(j), gap);
  std::vector<float> above(n + 1);
  std::vector<float> row(n + 1);
  above[0] = 0.0f;
  for (std::size_t j = 1; j <= n; ++j) above[j] = above[j - 1] + b_gap[j - 1];
  for (std::size_t i = 1; i <= m; ++i) {
    const std::span<const OcrVariant> a_cell = a_cells.Cell(i - 1);
    const float a_gap = integration::CellDistance(a_cell, gap);
    row[0] = above[0] + a_gap;
    for (std::size_t j = 1; j <= n; ++j) {
      const float deletion = above[j] + a_gap;
      const float insertion = row[j - 1] + b_gap[j - 1];
      const float substitution = above[j - 1] + integration::CellDistance(a_cell, b_cells.Cell(j - 1));
      row[j] = std::min({deletion, insertion, substitution});
    }
    std::swap(above, row);
  }
  return above[n];
}

float NormalizedOcrStringEditDistance(const OcrString& a, const OcrString& b) {
  const float distance = OcrStringEditDistance(a, b);
  const float cells = static_cast<float>(a.cells.size() + b.cells.size());
  // Two empty strings are equal: their distance is 0, not 0/0.
  if (cells == 0.0f && distance == 0.0f) return 0.0f;
  return 2.0f * distance / (cells + distance);
}

class TestOcrFieldIntegratorSession final : public OcrFieldIntegratorSession {
 public:
  TestOcrFieldIntegratorSession(std::unique_ptr<OcrStringIntegratorSession> internal_session,
                                std::shared_ptr<Rejector> rejector,
                                std::unique_ptr<OcrFieldIntegratorSession> attributes_session,
                                const TestOcrFieldIntegrator::Settings& settings,
                                const std::map<std::string, std::string>& session_options,
                                const std::map<std::string, std::string>& document_context)
      : internal_session_(std::move(internal_session)),
        weighting_rejector_(std::move(rejector)),
        attributes_session_(std::move(attributes_session)),
        settings_(settings),
        session_options_(session_options),
        document_context_(document_context) {
    const auto mask = session_options_.find("modellingMask");
    modelling_enabled_ =
        mask != session_options_.end() && utils::ContainsDelimitedToken(mask->second, "integrator", '|');
  }

  void AddField(const OcrField& field, const std::vector<PixImg>& images, const std::string& field_name) override;
  void SetTerminal(bool terminal) override {
    internal_session_->SetTerminal(terminal);
    if (attributes_session_) attributes_session_->SetTerminal(terminal);
  }
  OcrFieldIntegrationResult GetResult() const override { return result_; }
  void Reset() override;
  std::size_t GetCount() const override { return static_cast<std::size_t>(internal_session_->GetCount()); }

 private:
  struct Frame {
    OcrField field;
    float weight;
  };

  void OpenLog(const std::string& field_name);
  void Log(float mean_distance);
  float Distance(const OcrString& a, const OcrString& b) const {
    return settings_.thresholding_type == 1 ? NormalizedOcrStringEditDistance(a, b) : OcrStringEditDistance(a, b);
  }

  std::unique_ptr<OcrStringIntegratorSession> internal_session_;
  std::shared_ptr<Rejector> weighting_rejector_;
  std::unique_ptr<OcrFieldIntegratorSession> attributes_session_;
  std::vector<Frame> history_;
  TestOcrFieldIntegrator::Settings settings_;
  std::map<std::string, std::string> session_options_;
  std::map<std::string, std::string> document_context_;
  bool modelling_enabled_ = false;
  std::unique_ptr<utils::JsonDumpFile> modelling_log_;
  OcrFieldIntegrationResult result_;
};

void TestOcrFieldIntegratorSession::AddField(const OcrField& field, const std::vector<PixImg>& images,
                                             const std::string& field_name) {
  if (modelling_enabled_ && !modelling_log_) OpenLog(field_name);
  const std::string& criterion = settings_.weighting_criterion;
  if (!internal::IsWeightingCriterion(criterion)) internal::ThrowUndefinedCriterion(criterion);
  OcrField judged = field;
  weighting_rejector_->Reject(judged);
  float weight = judged.is_accepted ? 1.0f : 0.1f;
  if (criterion == "conf") {
    weight *= internal::LowestBestConfidence(judged.value, 0.0f);
  } else if (criterion == "focus_score") {
    weight *= internal::MeanFocusScore(images);
  }
  history_.push_back(Frame{judged, weight});
  internal_session_->AddField(judged, {}, weight);
  if (attributes_session_) attributes_session_->AddField(judged, {}, {});

  const OcrStringIntegrationResult integrated = internal_session_->GetResult();
  // The record's terminal flag is the session's own, latched.
  OcrFieldIntegrationResult candidate = internal::IntegratedResult(integrated, attributes_session_.get());
  candidate.is_terminal = result_.is_terminal;

  const std::size_t frames = history_.size();
  float mean_distance = 0.0f;
  if (settings_.min_frames <= frames && !candidate.is_terminal) {
    float sum = 0.0f;
    for (const Frame& frame : history_) {
      const std::unique_ptr<OcrStringIntegratorSession> clone = internal_session_->Clone();
      clone->AddField(frame.field, {}, frame.weight);
      sum += Distance(integrated.value, clone->GetResult().value);
    }
    const float n = static_cast<float>(frames);
    candidate.is_terminal = settings_.threshold * n >= sum;
    mean_distance = sum / n;
  }
  result_ = std::move(candidate);
  if (modelling_log_) Log(mean_distance);
}

void TestOcrFieldIntegratorSession::OpenLog(const std::string& field_name) {
  std::string name = "integrator_data_" + field_name;
  const auto type = document_context_.find("document_type");
  if (type != document_context_.end()) name += "-" + type->second;
  // Option values name the file: none may lead it out of its directory.
  if (!utils::IsSafeDumpName(name)) return;
  const auto directory = session_options_.find("debugDirectory");
  modelling_log_ =
      std::make_unique<utils::JsonDumpFile>(name, directory == session_options_.end() ? "debug" : directory->second);
}

void TestOcrFieldIntegratorSession::Log(float mean_distance) {
  // A distance that is not a number (from NaN confidences upstream) or a value
  // that has no text is not logged; the log never fails the frame.
  if (!std::isfinite(mean_distance)) return;
  try {
    const std::string value = OcrString::GetBestString(result_.field.value);
    modelling_log_->WriteValue([&](yajl::Emitter& emitter) {
      emitter.OpenObject();
      emitter.Field("value", value);
      emitter.Field("ldist", static_cast<double>(mean_distance));
      emitter.Field("threshold", static_cast<double>(settings_.threshold));
      emitter.CloseObject();
    });
  } catch (const std::exception&) {
  }
}

void TestOcrFieldIntegratorSession::Reset() {
  internal_session_->Reset();
  if (attributes_session_) attributes_session_->Reset();
  history_.clear();
  if (modelling_log_) {
    modelling_log_->AppendValue("\"wtf&!\"");
    modelling_log_->AppendValue("\"reset\"");
    modelling_log_.reset();
  }
}

TestOcrFieldIntegrator::TestOcrFieldIntegrator(const yajl::Node& settings, const arch::FilePath& base)
    : internal_integrator_(internal::CreateStringIntegratorEntry(settings.MaybeChild("internal_integrator"), base)),
      weighting_rejector_(internal::CreateRejectorEntry(settings.MaybeChild("weighting_rejector"), base)) {
  if (settings.HasChild("attributes_integrator")) {
    attributes_integrator_ = CreateFromEntry(settings.Child("attributes_integrator"), base);
  }
  if (settings.HasChild("thresholding_type")) {
    const std::string type = settings.Child("thresholding_type").AsString();
    if (type == "levenshtein") {
      settings_.thresholding_type = 0;
    } else if (type == "normalized_levenshtein") {
      settings_.thresholding_type = 1;
    } else {
      throw std::runtime_error("Unknown thresholding type \"" + type + "\"");
    }
  }
  settings_.threshold = settings.MaybeChild("threshold").AsFloat();
  // A negative count becomes a count no session reaches.
  const std::int64_t min_frames = settings.MaybeChild("min_frames").AsInt();
  settings_.min_frames = static_cast<std::uint64_t>(min_frames);
  settings_.min_accumulated_weight = settings.MaybeChild("min_accumulated_weight").AsFloat();
  if (settings.HasChild("weighting_criterion")) {
    settings_.weighting_criterion = settings.Child("weighting_criterion").AsString();
  }
}

std::unique_ptr<OcrFieldIntegratorSession> TestOcrFieldIntegrator::CreateSession(
    const std::map<std::string, std::string>& session_options,
    const std::map<std::string, std::string>& document_context) const {
  return std::make_unique<TestOcrFieldIntegratorSession>(
      internal_integrator_->CreateSession({}), weighting_rejector_,
      attributes_integrator_ ? attributes_integrator_->CreateSession({}, {}) : nullptr, settings_, session_options,
      document_context);
}

std::unique_ptr<OcrFieldIntegrator> TestOcrFieldIntegrator::Create(const yajl::Node& settings,
                                                                   const arch::FilePath& base) const {
  return std::make_unique<TestOcrFieldIntegrator>(settings, base);
}

}  // namespace qz::ocr
