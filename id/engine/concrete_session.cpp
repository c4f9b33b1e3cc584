#include "id/engine/concrete_session.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "common/ocr_string.h"
#include "id/engine/api_text.h"
#include "id/engine/engine_images.h"
#include "id/engine/field_converters.h"
#include "id/engine/session_options.h"
#include "id/id_result_impl.h"

namespace qz::id {

namespace {

// A text field "check_" + code is a forensic verdict delivered as text; the
// bare prefix is an ordinary name.
bool IsCheckName(const std::string& name) {
  return name.size() > 6 && name.compare(0, 6, "check_") == 0;
}

// "a,b" names the raw fields a and b; every piece counts, an empty one too.
std::vector<std::string> RawFieldNames(const std::string& value) {
  std::vector<std::string> names;
  std::string piece;
  for (const char c : value + ",") {
    if (c == ',') {
      names.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return names;
}

std::string OptionValue(const IdSessionSettings& settings, const char* name) {
  return settings.GetOption(name);
}

}  // namespace

IdConcreteSession::IdConcreteSession(
    std::unique_ptr<tolvex_internal::TolvexRecognizerSession> internal_session,
    std::unique_ptr<IdSessionSettings> settings, IdFeedback* feedback,
    std::unique_ptr<i2e::Feedback> reporter,
    const std::shared_ptr<qz::tolvex::FileAnalysisSettings>& file_analysis_settings,
    std::unique_ptr<FileAnalysisSession> file_analysis_session)
    : IdSessionImpl(file_analysis_settings),
      file_analysis_session_(std::move(file_analysis_session)),
      internal_session_(std::move(internal_session)),
      settings_(std::move(settings)),
      feedback_(feedback),
      reporter_(std::move(reporter)),
      result_(false),
      compute_metrics_(false),
      ignore_internal_terminality_(false) {
  if (!settings_) return;
  const IdSessionSettings& options = *settings_;
  if (options.HasOption("computeMetrics")) {
    compute_metrics_ = IsOptionTrue(OptionValue(options, "computeMetrics"));
    if (compute_metrics_) RestartMetrics();
  }
  if (options.HasOption("ignoreInternalTerminality")) {
    ignore_internal_terminality_ = IsOptionTrue(OptionValue(options, "ignoreInternalTerminality"));
  }
  if (options.HasOption("sessionTimeout")) {
    const std::optional<std::int64_t> limit =
        ParseSessionTimeoutMs(OptionValue(options, "sessionTimeout"));
    if (limit) {
      watcher_ = std::make_unique<qz::arch::ProcessWatcher>(qz::arch::ProcessWatcherSettings{*limit});
    }
  }
  if (options.HasOption("enableMultiThreading") &&
      !IsOptionTrue(OptionValue(options, "enableMultiThreading"))) {
    return;
  }
  if (options.HasOption("constrainMultiThreading")) {
    const std::int32_t bound = ParseThreadBound(OptionValue(options, "constrainMultiThreading"));
    if (bound >= 1 && bound <= oneapi::tbb::this_task_arena::max_concurrency()) {
      // One slot stays reserved for the thread that calls Process.
      arena_ = std::make_unique<oneapi::tbb::task_arena>(
          bound, 1, oneapi::tbb::task_arena::priority::normal);
    }
  }
}

IdConcreteSession::~IdConcreteSession() = default;

const IdResult& IdConcreteSession::GetCurrentResult() const { return result_; }

bool IdConcreteSession::IsResultTerminal() const { return result_.GetIsTerminal(); }

void IdConcreteSession::RestartMetrics() {
  metrics_.Restart();
  if (reporter_) reporter_->SetMetrics(&metrics_);
}

template <typename Step>
void IdConcreteSession::RunInArena(Step& step) {
  if (arena_) {
    arena_->execute(step);
  } else {
    step();
  }
}

const IdResult& IdConcreteSession::ImplProcess(const common::Image& image) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!internal_session_) {
    throw common::UninitializedObjectException(
        "IdConcreteSession::Process: internal session is not initialized");
  }
  try {
    // Inside the protected block: a caller's image may fail even here.
    if (compute_metrics_) metrics_.StampImageFrame(image.GetWidth(), image.GetHeight());
    if (watcher_) watcher_->Start();
    FileAnalysisResult file_analysis;
    if (file_analysis_session_) {
      auto analyse = [&] { file_analysis = file_analysis_session_->ProcessImage(image); };
      RunInArena(analyse);
    }
    const PixImg& frame = GetEngineImagePixels(image);
    const MinRect region{0, 0, image.GetWidth(), image.GetHeight()};
    // The layer pixels are borrowed from the caller's image for this call.
    std::map<std::string, const PixImg*> layers;
    for (auto it = image.LayersBegin(); it != image.LayersEnd(); ++it) {
      layers[it.GetKey()] = &GetEngineImagePixels(it.GetValue());
    }
    tolvex_internal::RecognitionResult internal;
    auto recognise = [&] { internal = internal_session_->ProcessSnapshot(frame, region, layers); };
    RunInArena(recognise);
    ConvertResult(internal, file_analysis);
  } catch (const std::exception& error) {
    Raise<common::InternalException>(std::string("IdSession::Process: ") + error.what());
  }
  return result_;
}

const IdResult& IdConcreteSession::ImplProcess(const common::ByteString& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!internal_session_) {
    throw common::UninitializedObjectException(
        "IdConcreteSession::Process: internal session is not initialized");
  }
  if (compute_metrics_) metrics_.StampDataFrame();
  if (watcher_) watcher_->Start();
  try {
    const FileAnalysisResult no_file_analysis;
    const common::OwnedString text = data.GetBase64String();
    tolvex_internal::RecognitionResult internal;
    auto recognise = [&] { internal = internal_session_->ProcessData(text.GetCStr()); };
    RunInArena(recognise);
    ConvertResult(internal, no_file_analysis);
  } catch (const std::exception& error) {
    Raise<common::InternalException>(std::string("IdSession::Process: ") + error.what());
  }
  return result_;
}

void IdConcreteSession::ImplReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (internal_session_) internal_session_->Reset();
  if (watcher_) watcher_->Reset();
  result_ = IdResult(false);
  if (compute_metrics_) metrics_.Restart();
}

void IdConcreteSession::ConvertResult(const tolvex_internal::RecognitionResult& internal,
                                      const FileAnalysisResult& file_analysis) {
  // Everything that can fail is converted first; the result is changed only
  // once the whole frame has converted, so a failing frame never leaves a
  // half-updated result behind.
  std::vector<IdTemplateDetectionResult> detections =
      ConvertTemplateDetectionResults(internal.match_results);
  std::vector<IdTemplateSegmentationResult> segmentations =
      ConvertTemplateSegmentationResults(internal.segmentation_results);

  std::map<std::string, IdTextField> text_fields;
  std::vector<std::pair<std::string, IdCheckField>> checks;
  for (const auto& [name, field] : internal.text_fields) {
    if (IsCheckName(name)) {
      checks.emplace_back(name, MakeCheckFieldFromText(field));
    } else {
      text_fields.insert_or_assign(name, MakeTextField(field));
    }
  }
  for (const auto& [name, field] : internal.forensic_check_fields) {
    checks.emplace_back(name, MakeCheckField(field));
  }
  for (const auto& [name, field] : file_analysis.forensic_check_fields) {
    checks.emplace_back(name, MakeCheckField(field));
  }

  std::map<std::string, IdImageField> image_fields;
  for (const auto& [name, field] : internal.image_fields) {
    image_fields.insert_or_assign(name, MakeImageField(field));
  }
  for (const auto& [name, field] : file_analysis.image_fields) {
    image_fields.insert_or_assign(name, MakeImageField(field));
  }

  std::map<std::string, IdAnimatedField> animated_fields;
  for (const auto& [name, field] : internal.animated_fields) {
    animated_fields.insert_or_assign(name, MakeAnimatedField(field));
  }

  std::vector<std::pair<std::string, IdTextField>> raw_text_fields;
  for (const auto& [name, field] : internal.raw_text_fields) {
    raw_text_fields.emplace_back(name, MakeTextField(field));
  }
  std::vector<std::pair<std::string, IdImageField>> raw_image_fields;
  for (const auto& [name, field] : internal.raw_image_fields) {
    raw_image_fields.emplace_back(name, MakeImageField(field));
  }

  const tolvex_internal::ProcessingState state = internal_session_->GetProcessingState();

  std::vector<std::pair<std::string, std::string>> correspondences;
  for (const auto& [name, field] : internal.text_fields) {
    const auto raw = field.field.attributes.find(kCorrespondingRawFieldNames);
    if (raw == field.field.attributes.end()) continue;
    for (std::string& raw_name : RawFieldNames(raw->second)) {
      correspondences.emplace_back(name, std::move(raw_name));
    }
  }

  // Text, image and animated fields show the latest frame; forensic checks,
  // raw fields, correspondences and processing states accumulate until Reset.
  IdResultImpl& out = result_.GetImplementation();
  out.document_type = internal.document_type;
  out.seen_templates = internal.seen_templates;
  out.terminal_templates = internal.terminal_templates;
  out.template_detection_results.swap(detections);
  out.template_segmentation_results.swap(segmentations);
  out.is_terminal = internal.is_terminal;
  out.text_fields.swap(text_fields);
  out.image_fields.swap(image_fields);
  out.animated_fields.swap(animated_fields);
  for (auto& [name, check] : checks) out.forensic_check_fields.insert_or_assign(name, check);
  for (auto& [name, field] : raw_text_fields) out.raw_text_fields.insert_or_assign(name, field);
  for (auto& [name, field] : raw_image_fields) out.raw_image_fields.insert_or_assign(name, field);
  out.rejected_frames = state.count;
  for (const auto& [name, entry] : state.states) {
    out.field_integration_states.insert_or_assign(
        name, IdFieldIntegrationState{entry.is_terminal, entry.count});
  }
  for (const auto& [field, raw] : correspondences) {
    out.raw_names_of_fields[field].insert(raw);
    out.fields_of_raw_names[raw].insert(field);
  }

  if (ignore_internal_terminality_) out.is_terminal = false;

  // A run-out time limit makes the result terminal whatever the recognizer
  // and the options say.
  if (watcher_ && watcher_->IsTimeExceeded()) {
    out.is_terminal = true;
    if (feedback_ != nullptr) {
      if (compute_metrics_) metrics_.BeginCallback();
      feedback_->SessionTimedOut();
      if (compute_metrics_) metrics_.EndCallback();
    }
  }

  if (compute_metrics_) {
    metrics_.CountFrame();
    std::map<std::string, std::string> entries;
    metrics_.WriteTo(entries);
    for (const auto& [name, text] : entries) {
      result_.SetForensicTextField(
          name.c_str(), IdTextField(name.c_str(), common::OcrString(text.c_str()), true, 1.0));
    }
  }

  if (feedback_ != nullptr) {
    if (compute_metrics_) metrics_.BeginCallback();
    feedback_->FrameProcessed(result_);
    if (compute_metrics_) metrics_.EndCallback();
  }
}

}  // namespace qz::id
