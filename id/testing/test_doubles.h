#pragma once
// Test doubles of the recognition interface's neighbours: a recognizer
// session that returns scripted results and records its calls, an internal
// engine with fixed tables, a recording client feedback and a scripted file
// analysis.

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/testing/thrown.h"
#include "id/engine/concrete_session.h"
#include "id/engine/feedback_adapter.h"
#include "id/engine/internal_engine.h"
#include "id/file_analysis_session.h"
#include "id/internal_session_settings.h"
#include "id/recognizer_session.h"
#include "id/testing/test_images.h"

namespace qz::id::testing {

// What a recognizer session saw, kept beyond the session's life.
struct RecognizerLog {
  struct Frame {
    MinRect region{};
    int first_sample = -1;
    // Layer name -> first sample of the layer's pixels.
    std::map<std::string, int> layers;
    int arena_concurrency = 0;
    std::size_t worker_threads = 0;
  };
  std::vector<Frame> frames;
  std::vector<std::string> data_texts;
  int resets = 0;
  int state_queries = 0;
  bool destroyed = false;
};

class ScriptedRecognizerSession : public tolvex_internal::TolvexRecognizerSession {
 public:
  ScriptedRecognizerSession(std::shared_ptr<RecognizerLog> log,
                            tolvex_internal::ResultReporterInterface* reporter)
      : log_(std::move(log)), reporter_(reporter) {}
  ~ScriptedRecognizerSession() override { log_->destroyed = true; }

  // Results returned by the frames in order; the last one repeats.
  std::deque<tolvex_internal::RecognitionResult> script;
  tolvex_internal::ProcessingState state;
  // Named quadrangles reported before the matches of every frame.
  std::map<std::string, MinQuad2d> quadrangles;
  // Runs inside every frame (after the recording), e.g. to throw.
  std::function<void()> during_frame;
  bool fail_state_query = false;

  tolvex_internal::RecognitionResult ProcessSnapshot(
      const PixImg& image, const MinRect& region,
      const std::map<std::string, const PixImg*>& layers) override {
    RecognizerLog::Frame frame;
    frame.region = region;
    frame.first_sample = FirstSampleOf(image);
    for (const auto& [name, pixels] : layers) frame.layers[name] = FirstSampleOf(*pixels);
    frame.arena_concurrency = oneapi::tbb::this_task_arena::max_concurrency();
    frame.worker_threads = ThreadsOfParallelWork();
    log_->frames.push_back(frame);
    return Next();
  }

  tolvex_internal::RecognitionResult ProcessData(const char* base64_text) override {
    log_->data_texts.emplace_back(base64_text);
    return Next();
  }

  tolvex_internal::ProcessingState GetProcessingState() override {
    ++log_->state_queries;
    if (fail_state_query) throw std::runtime_error("state unavailable");
    return state;
  }

  void Reset() override { ++log_->resets; }

 private:
  // How many threads a parallel loop of the frame runs on.
  static std::size_t ThreadsOfParallelWork() {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    oneapi::tbb::parallel_for(0, 256, [&](int) {
      volatile double sink = 0;
      for (int i = 0; i < 20000; ++i) sink = sink + i;
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    return threads.size();
  }

  tolvex_internal::RecognitionResult Next() {
    if (during_frame) during_frame();
    tolvex_internal::RecognitionResult result;
    if (!script.empty()) {
      result = script.front();
      if (script.size() > 1) script.pop_front();
    }
    if (reporter_ != nullptr) {
      reporter_->FeedbackReceived(quadrangles);
      reporter_->DocumentMatched(result.match_results);
      reporter_->DocumentSegmented(result.segmentation_results);
      reporter_->SnapshotProcessed(result, result.is_terminal, result.is_terminal);
    }
    return result;
  }

  std::shared_ptr<RecognizerLog> log_;
  tolvex_internal::ResultReporterInterface* reporter_;
};

class RecordingFeedback : public IdFeedback {
 public:
  std::vector<std::vector<std::string>> quadrangle_names;
  std::vector<std::string> detected;
  std::vector<std::int64_t> segmented_raw_fields;
  std::vector<std::string> frames_document_types;
  int timeouts = 0;
  std::function<void()> during_callback;

  void QuadranglesFound(const common::QuadranglesMap& quadrangles) override {
    std::vector<std::string> names;
    for (auto it = quadrangles.QuadranglesBegin(); it != quadrangles.QuadranglesEnd(); ++it) {
      names.emplace_back(it.GetKey());
    }
    quadrangle_names.push_back(names);
    if (during_callback) during_callback();
  }
  void TemplateDetected(const IdTemplateDetectionResult& detection) override {
    detected.emplace_back(detection.GetName());
    if (during_callback) during_callback();
  }
  void TemplateSegmented(const IdTemplateSegmentationResult& segmentation) override {
    segmented_raw_fields.push_back(segmentation.GetRawFieldsCount());
    if (during_callback) during_callback();
  }
  void FrameProcessed(const IdResult& result) override {
    frames_document_types.emplace_back(result.GetDocumentType());
    if (during_callback) during_callback();
  }
  void SessionTimedOut() override { ++timeouts; }
};

class ScriptedFileAnalysis : public FileAnalysisSession {
 public:
  FileAnalysisResult result;
  int calls = 0;
  FileAnalysisResult ProcessImage(const common::Image& image) override {
    static_cast<void>(image);
    ++calls;
    return result;
  }
};

// The configuration of an internal engine of the mode "default" serving
// `types`.
inline BundleEngineConfiguration EngineConfiguration(const std::string& name,
                                                     const std::vector<std::string>& types) {
  BundleEngineConfiguration configuration;
  configuration.name = name;
  configuration.type = "tolvex_engine";
  configuration.doctypes = types;
  return configuration;
}

// Document types with fixed supported fields and forensic fields; document
// infos named after their type.
class StubInternalEngine : public IdInternalEngine {
 public:
  StubInternalEngine(const std::string& name, const std::vector<std::string>& types,
                     const std::set<std::string>& fields,
                     const std::set<std::string>& forensic_fields, bool initialized = true)
      : IdInternalEngine(EngineConfiguration(name, types), nullptr), initialized_(initialized) {
    for (const std::string& type : supported_doctypes_) {
      supported_fields_[type] = fields;
      enabled_forensic_checks_[type] = forensic_fields;
      document_infos_[type] = IdDocumentInfoImpl(type, "about " + type, 1, {}, {}, {});
    }
  }

  bool IsInitialized() const override { return initialized_; }
  void Initialize() override { initialized_ = true; }
  std::unique_ptr<IdSession> SpawnSession(
      std::unique_ptr<IdSessionSettings>, IdFeedback*,
      std::shared_ptr<qz::tolvex::FileAnalysisSettings>,
      std::unique_ptr<FileAnalysisSession>) override {
    return nullptr;
  }

 private:
  bool initialized_;
};

using common::testing::ThrownText;

// A point quadrangle of the unit square scaled by s.
inline MinQuad2d Square(double s) {
  return MinQuad2d{{0, 0}, {s, 0}, {s, s}, {0, s}};
}

inline tolvex_internal::StringField Text(const std::string& name, const std::string& text,
                                         bool accepted = true, double confidence = 0.9) {
  tolvex_internal::StringField field;
  field.is_accepted = accepted;
  field.confidence = confidence;
  field.name = name;
  field.field.value = qz::ocr::OcrString(text);
  return field;
}

inline qz::ocr::ImageField Picture(const std::string& name, int width, int height,
                                           int channels, int seed) {
  qz::ocr::ImageField field;
  field.is_accepted = true;
  field.confidence = 0.75;
  field.name = name;
  TestImage image(width, height, channels, seed);
  field.image = qz::utils::SimpleImage(image.Pixels());
  return field;
}

inline tolvex_internal::ForensicCheckField Verdict(const std::string& name,
                                                   const std::string& verdict) {
  tolvex_internal::ForensicCheckField field;
  field.is_accepted = true;
  field.confidence = 1.0;
  field.name = name;
  field.value = verdict;
  return field;
}

}  // namespace qz::id::testing
