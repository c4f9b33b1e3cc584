#pragma once
// The document recognizer's session: the frames (or data records) of one
// document, one call at a time. It keeps across calls what makes the
// recognition converge over frames: the template finder's and tracker's
// sessions, one zone session per zone and one field session per field of
// each document type, the postprocessing sessions that integrate every
// document type's fields, and the frame counter. Every public operation
// holds the session's mutex for its whole run.
//
// A frame: the frame's colour layer; templates from the finder (or from the
// option "s2p_tplfinder_result"); the tracker's templates; the match report;
// the document group; every found template's zones, one task per zone
// (parallel with "enableMultiThreading" = "true"); its fields, one task per
// field; the template and document postprocessing; the result of the
// document group that has integrated the most frames (ties to the first
// name), with the frame's match and segmentation lists and, with
// "extractRawFields" = "true", the raw fields of the frame.
//
// Reporter order of a processed frame: DocumentMatched, DocumentSegmented
// (FeedbackReceived from the zone tasks in between), SnapshotProcessed with
// the result's terminal flag twice; a rejected frame: SnapshotRejected only.
// FeedbackReceived calls are serialised per session, so the reporter is never
// entered twice at once.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fpw/field_group_processing_workflow.h"
#include "fpw/field_processing_workflow.h"
#include "id/internal_session_settings.h"
#include "id/recognizer_session.h"
#include "id/result_reporter.h"
#include "matcher/doctracker/doc_tracker.h"
#include "recognizer/session/engine_resources.h"
#include "recognizer/session/postprocessing_steps.h"
#include "recognizer/session/utils/common_session_settings.h"
#include "tplfinder/tplfinder_engine.h"
#include "zpw/zone_processing_workflow.h"

namespace tolvex_internal {

// Physical fields of a frame: template name -> field name -> field.
using FieldsByTemplate = std::map<std::string, qz::fpw::PhysicalFieldMap>;
// Recognised fields of a frame: template name -> its postprocessed fields.
using RecognisedByTemplate = StringFieldsByTemplate;

// The resolution check of every found template: the physical field
// "check_1000000010001" (kind 3, no image) of each template of every variant,
// "passed" when its "DPI" attribute, read as a decimal integer, exceeds the
// threshold, "failed" otherwise. Templates whose name contains "tracked",
// "usa.drvlic:back", "rus.passport.national.signatures", "barcode",
// "phone.lines" or "aus.edrvlic", or is "document", "card" or "face", are
// exempt. With `forensic_zones` the field names the whole template as its
// "checked_zones". std::runtime_error "Template <name> has no attribute DPI".
void AddDpiCheckField(const qz::tplfinder::TplFinderResult& result,
                      std::map<std::string, qz::fpw::PhysicalFieldMap>& fields, std::int32_t threshold,
                      bool forensic_zones);

// "brt_off_scale" = "true" on every template of the first variant of which
// more than three quarters lie under highlight (the highlight layer, 127 and
// above, where the template lies on the frame), counted in 64 bits. The
// template is warped from the frame at its size (`nominal` by template name
// when the finder gave none). The attribute is never cleared.
void AddBrightnessOffScaleTplAttribute(qz::tplfinder::TplFinderResult& result,
                                       std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                                       const std::map<std::string, MinSize>& nominal);

// A decimal integer as strtol reads it (leading blanks and a sign, up to the
// first non-digit, 0 without digits), kept to its low 32 bits.
std::int32_t ReadDecimalOption(const std::string& text);

// Whether the first occurrence of `token` in the "|"-separated `list` is a
// whole item ("zones|tplfinder" holds "tplfinder", "tplfinders" does not).
bool FirstOccurrenceIsItem(const std::string& list, const std::string& token);

// The date a forensic session is checked against is a real calendar date
// "DD.MM.YYYY" (February 29 only in leap years).
bool IsValidSessionDate(const std::string& text);

class TolvexRecognizerConcreteSession : public TolvexRecognizerSession {
 public:
  // Takes the settings, keeps the reporter (not owned, may be null) and the
  // shared resources, and initialises: std::invalid_argument "Session option
  // currentDate is not valid. The valid format is DD.MM.YYYY" (only with
  // "enableForensics" = "true"), std::runtime_error "Unsupported document
  // type: <name>", and the errors of the components it loads.
  TolvexRecognizerConcreteSession(InternalSessionSettings settings, ResultReporterInterface* reporter,
                                  std::shared_ptr<EngineResources> resources,
                                  std::shared_ptr<const PostprocessingSessionSpawner> spawner);
  ~TolvexRecognizerConcreteSession() override;
  TolvexRecognizerConcreteSession(const TolvexRecognizerConcreteSession&) = delete;
  TolvexRecognizerConcreteSession& operator=(const TolvexRecognizerConcreteSession&) = delete;

  RecognitionResult ProcessSnapshot(const PixImg& image, const MinRect& region,
                                    const std::map<std::string, const PixImg*>& layers) override;
  RecognitionResult ProcessData(const char* base64_text) override;
  ProcessingState GetProcessingState() override;
  void Reset() override;

  // Frames handled since the last Reset (data records excluded).
  std::int64_t GetFrameCounter();
  const std::vector<std::string>& GetEnabledDocumentTypes() const { return settings_.enabled_document_types; }
  // The fields each template must deliver, and each document group.
  const FieldSets& GetTemplateFields() const { return postprocessing_.template_field_sets; }
  const FieldSets& GetRequiredFields() const { return postprocessing_.document_field_sets; }

 private:
  void SessionInit();
  void ResetLocked();

  // The templates of a frame: the finder's, or, with "stagingMask",
  // "checkTplDocType" or "simulateROI", steered by the markup of
  // "markupContents" (entry by the frame counter).
  qz::tplfinder::TplFinderResult MarkupTemplate(std::shared_ptr<qz::utils::ImageOverlaysContainer>& container);
  bool ReportDocumentMatched(bool strict, std::vector<MatchResult>& matches, qz::tplfinder::TplFinderResult& result,
                             SegmentationResults& segmentation, FieldsByTemplate& fields,
                             RecognisedByTemplate& recognised);
  void ProcessZonesOnTemplates(FieldsByTemplate& fields, SegmentationResults& segmentation,
                               std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                               qz::tplfinder::TplFinderResult& result, const std::string& document);
  void ProcessFieldsOnTemplates(qz::tplfinder::TplFinderResult& result,
                                std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                                FieldsByTemplate& fields, const std::string& document);
  void ProcessFieldGroups(FieldsByTemplate& fields, std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                          const qz::tplfinder::TplFinderResult& result, const std::string& document);
  void ProcessPhysicalFields(const std::string& template_name, qz::fpw::PhysicalFieldMap& fields,
                             std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                             const std::string& document);
  int FinalizeSnapshot(RecognitionResult& out, qz::tplfinder::TplFinderResult& result,
                       std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                       SegmentationResults& segmentation, FieldsByTemplate& fields, RecognisedByTemplate& recognised,
                       const std::string& document, bool matched, std::vector<MatchResult>& matches);
  RecognitionResult ReportSnapshotRejected();
  void CreateRecognitionResultForBestDocument(RecognitionResult& out, const std::vector<MatchResult>& matches,
                                              const SegmentationResults& segmentation,
                                              const FieldsByTemplate& fields,
                                              std::shared_ptr<qz::utils::ImageOverlaysContainer>& container);
  // The reporter's FeedbackReceived, one call at a time.
  void ReportFeedback(const std::map<std::string, MinQuad2d>& quadrangles);
  PostprocessingContext Context() const;
  bool OptionIs(const std::string& name, const std::string& value) const;

  // Holds the session's mutex for one public operation; a reporter callback
  // that calls back into its session on the processing thread is
  // std::logic_error "TolvexRecognizerConcreteSession: a reporter callback
  // called back into its own session", not a deadlock.
  class OperationLock {
   public:
    explicit OperationLock(TolvexRecognizerConcreteSession& session);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

   private:
    TolvexRecognizerConcreteSession& session_;
  };

  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  InternalSessionSettings settings_;
  std::shared_ptr<qz::css::CommonSessionSettings> settings_snapshot_;
  qz::fpw::SessionOptionsPtr options_snapshot_;
  ResultReporterInterface* reporter_;
  std::unique_ptr<qz::tplfinder::TplFinderSession> tplfinder_session_;
  std::unique_ptr<qz::doctracker::DocTrackerSession> doctracker_session_;
  // Document group -> zone name -> session.
  std::map<std::string, std::map<std::string, std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession>>>
      zone_sessions_;
  // Document group -> field name -> session.
  std::map<std::string, std::map<std::string, std::unique_ptr<qz::fpw::FieldProcessingWorkflowSession>>>
      field_sessions_;
  // Document group -> field group name -> the session of the last frame.
  std::map<std::string, std::map<std::string, std::unique_ptr<FieldGroupProcessingWorkflowSession>>>
      field_group_sessions_;
  // Template and document postprocessing sessions and the field sets:
  // template_field_sets (what each template must deliver),
  // document_field_sets (what each document group must deliver) and
  // document_result_field_sets (what the postprocessing has settled).
  PostprocessingState postprocessing_;
  std::shared_ptr<const PostprocessingSessionSpawner> spawner_;
  std::shared_ptr<EngineResources> resources_;
  std::int64_t frame_counter_ = 0;
  std::int32_t rejected_frames_ = 0;
  std::mutex feedback_mutex_;
};

}  // namespace tolvex_internal
