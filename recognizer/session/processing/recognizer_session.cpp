#include "recognizer/session/recognizer_session.h"

#include <stdexcept>
#include <utility>

#include "common/base64.h"
#include "common/guarded_piximg_list.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/plane_transform.h"
#include "piximg/record.h"
#include "recognizer/session/data_records.h"
#include "recognizer/session/field_queries.h"
#include "recognizer/session/frame_preparation.h"
#include "recognizer/session/tracker_update.h"
#include "recognizer/utils/date_format.h"

namespace tolvex_internal {

namespace {

bool IsLeapYear(std::int32_t year) { return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0); }

bool HasTemplate(const qz::tplfinder::TplFinderResult& result) {
  for (const auto& variant : result.variants) {
    if (!variant.empty()) return true;
  }
  return false;
}

}  // namespace

bool IsValidSessionDate(const std::string& text) {
  const utils::Date date = utils::ParseDateForFormat(text, "DD.MM.YYYY");
  static constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  std::int32_t days = kDays[date.month - 1];
  if (date.month == 2 && IsLeapYear(date.year)) days = 29;
  return date.day <= days;
}

TolvexRecognizerConcreteSession::TolvexRecognizerConcreteSession(
    InternalSessionSettings settings, ResultReporterInterface* reporter, std::shared_ptr<EngineResources> resources,
    std::shared_ptr<const PostprocessingSessionSpawner> spawner)
    : settings_(std::move(settings)),
      reporter_(reporter),
      spawner_(std::move(spawner)),
      resources_(std::move(resources)) {
  if (!spawner_) spawner_ = std::make_shared<PostprocessingSessionSpawner>();
  if (OptionIs("enableForensics", "true")) {
    const auto date = settings_.options.find("currentDate");
    if (date != settings_.options.end() && !IsValidSessionDate(date->second)) {
      throw std::invalid_argument("Session option currentDate is not valid. The valid format is DD.MM.YYYY");
    }
  }
  SessionInit();
}

TolvexRecognizerConcreteSession::~TolvexRecognizerConcreteSession() = default;

TolvexRecognizerConcreteSession::OperationLock::OperationLock(TolvexRecognizerConcreteSession& session)
    : session_(session) {
  if (session_.owner_.load() == std::this_thread::get_id()) {
    throw std::logic_error("TolvexRecognizerConcreteSession: a reporter callback called back into its own session");
  }
  session_.mutex_.lock();
  session_.owner_.store(std::this_thread::get_id());
}

TolvexRecognizerConcreteSession::OperationLock::~OperationLock() {
  session_.owner_.store(std::thread::id());
  session_.mutex_.unlock();
}

bool TolvexRecognizerConcreteSession::OptionIs(const std::string& name, const std::string& value) const {
  const auto found = settings_.options.find(name);
  return found != settings_.options.end() && found->second == value;
}

void TolvexRecognizerConcreteSession::SessionInit() {
  settings_.options.try_emplace("enableMultiThreading", "true");
  const bool forensics = OptionIs("enableForensics", "true");
  const DocumentCollection& collection = *resources_->documents;

  std::vector<std::string> templates;
  for (const std::string& type : settings_.enabled_document_types) {
    if (!collection.HasDocument(type)) throw std::runtime_error("Unsupported document type: " + type);
    for (const std::string& name : collection.GetDocumentGroup(type)->GetTemplateNames()) templates.push_back(name);
  }

  qz::tplfinder::TplFinderSessionOptions finder_options{templates, settings_.options};
  std::shared_ptr<qz::tplfinder::TplFinderEngineInteface> finder = resources_->tplfinder.Get();
  if (!finder) throw std::runtime_error("TolvexRecognizerConcreteSession: no template finder is configured");
  tplfinder_session_ = finder->SpawnSession(finder_options, resources_->template_index.Get());
  doctracker_session_.reset();
  if (!resources_->doctracker.GetPath().GetPath().empty()) {
    doctracker_session_ = resources_->doctracker.Get()->SpawnSession();
  }

  // The fields each document group must deliver: the output fields of its
  // enabled types less the disabled ones (forensic checks only with
  // forensics on); a template delivers the fields of its postprocessing
  // that its group needs.
  for (const std::string& type : settings_.enabled_document_types) {
    const std::shared_ptr<Document>& group = collection.GetDocumentGroup(type);
    const std::string& name = collection.ResolveDocumentName(type);
    const std::string key = type.rfind("mrz.", 0) == 0 ? std::string("mrz") : name;
    std::set<std::string>& required = postprocessing_.document_field_sets[key];
    static const std::set<std::string> kNone;
    const DataPostprocessor& data = *group->GetDataPostprocessor();
    const std::set<std::string>& disabled = GetDisabledFields(settings_.disabled_fields, collection, type, kNone);
    const std::set<std::string>& forensic_fields = data.GetSupportedForensicFields(type);
    // Without forensics no forensic field is required.
    const std::set<std::string>& disabled_forensic =
        forensics ? GetDisabledForensicFields(settings_.disabled_forensic_fields, collection, type, kNone)
                  : forensic_fields;
    const std::set<std::string> required_now =
        CollectRequiredFields(data, disabled, data.GetSupportedOutputFields(type), disabled_forensic, forensic_fields);
    required.insert(required_now.begin(), required_now.end());
    if (key != name) postprocessing_.document_field_sets[name].insert(required.begin(), required.end());
    for (const std::string& template_name : group->GetTemplateNames()) {
      const std::set<std::string> wanted = group->GetTemplatePostprocessor(template_name)->GetRequiredFields(required);
      postprocessing_.template_field_sets[template_name].insert(wanted.begin(), wanted.end());
    }
    postprocessing_.document_result_field_sets[name];
  }

  settings_snapshot_ = std::make_shared<qz::css::CommonSessionSettings>();
  settings_snapshot_->SetOptions(settings_.options);
  settings_snapshot_->SetDocumentTypes(settings_.enabled_document_types);
  options_snapshot_ = std::make_shared<qz::fpw::SessionOptions>(settings_.options);
  ResetLocked();
}

void TolvexRecognizerConcreteSession::Reset() {
  OperationLock lock(*this);
  ResetLocked();
}

void TolvexRecognizerConcreteSession::ResetLocked() {
  if (tplfinder_session_) tplfinder_session_->Reset();
  zone_sessions_.clear();
  field_sessions_.clear();
  postprocessing_.template_sessions.clear();
  postprocessing_.document_sessions.clear();
  for (auto& [name, fields] : postprocessing_.document_result_field_sets) fields.clear();
  frame_counter_ = 0;
  rejected_frames_ = 0;
}

std::int64_t TolvexRecognizerConcreteSession::GetFrameCounter() {
  OperationLock lock(*this);
  return frame_counter_;
}

ProcessingState TolvexRecognizerConcreteSession::GetProcessingState() {
  OperationLock lock(*this);
  return tolvex_internal::GetProcessingState(postprocessing_.template_sessions, rejected_frames_);
}

PostprocessingContext TolvexRecognizerConcreteSession::Context() const {
  return PostprocessingContext{settings_, *resources_, doctracker_session_ != nullptr, *spawner_};
}

void TolvexRecognizerConcreteSession::ReportFeedback(const std::map<std::string, MinQuad2d>& quadrangles) {
  if (reporter_ == nullptr) return;
  std::lock_guard<std::mutex> lock(feedback_mutex_);
  reporter_->FeedbackReceived(quadrangles);
}

RecognitionResult TolvexRecognizerConcreteSession::ProcessSnapshot(
    const PixImg& image, const MinRect& region, const std::map<std::string, const PixImg*>& layers) {
  OperationLock lock(*this);
  std::shared_ptr<qz::utils::ImageOverlaysContainer> container = qz::utils::ImageOverlaysContainer::Create();
  qz::utils::GuardedPixImgList images;
  PrepareSnapshotRgbImage(settings_.options, container, image, region, images);

  qz::tplfinder::TplFinderResult result;
  const auto given = settings_.options.find("s2p_tplfinder_result");
  if (given == settings_.options.end()) {
    result = MarkupTemplate(container);
  } else {
    const qz::yajl::Document document(given->second, "");
    result = TplFinderResultFromJson(qz::yajl::Node(document));
  }
  UpdateTracker(settings_.options, doctracker_session_.get(), *resources_, result, container);
  AnnotateFullyPresented(result, container);
  AnnotateRotations(result, container);
  if (!HasTemplate(result)) return ReportSnapshotRejected();

  for (const auto& [name, layer] : layers) {
    if (layer == nullptr) throw std::invalid_argument("ProcessSnapshot: image layer " + name + " is null");
    const qz::utils::OverlayType type = qz::utils::ImageOverlaysContainer::GetOvTypeByImgProcType(name);
    if (container->AddImageOverlay<std::uint8_t>(*layer, type) < 0) {
      throw std::invalid_argument("ProcessSnapshot: image layer " + name + " does not fit the frame");
    }
  }
  std::vector<MinQuad2d> quads;
  if (!result.variants.empty()) {
    for (const auto& found : result.variants[0]) quads.push_back(found.quad.quad);
  }
  AddDetectorLayers(*container, resources_, quads);

  std::vector<MatchResult> matches;
  SegmentationResults segmentation;
  FieldsByTemplate fields;
  RecognisedByTemplate recognised;
  bool matched = ReportDocumentMatched(true, matches, result, segmentation, fields, recognised);
  const std::string document = DetermineDocumentGroup(result, *resources_, settings_.enabled_document_types);
  if (OptionIs("enableForensics", "true") && !resources_->highlight_detector.GetPath().GetPath().empty()) {
    std::map<std::string, MinSize> nominal;
    const std::shared_ptr<Document>& group = resources_->documents->GetDocumentGroup(document);
    for (const std::string& name : group->GetTemplateNames()) {
      const qz::common::Size size = group->GetTemplate(name)->GetSize();
      nominal[name] = MinSize{size.width, size.height};
    }
    AddBrightnessOffScaleTplAttribute(result, container, nominal);
  }

  if (!OptionIs("detectionOnly", "true")) {
    ProcessZonesOnTemplates(fields, segmentation, container, result, document);
    if (!HasTemplate(result)) return ReportSnapshotRejected();
    if (!matched) matched = ReportDocumentMatched(true, matches, result, segmentation, fields, recognised);
    if (matched && reporter_ != nullptr) reporter_->DocumentSegmented(segmentation);
    ProcessFieldsOnTemplates(result, container, fields, document);
  }

  RecognitionResult out;
  if (FinalizeSnapshot(out, result, container, segmentation, fields, recognised, document, matched, matches) == 0) {
    ++frame_counter_;
  }
  return out;
}

RecognitionResult TolvexRecognizerConcreteSession::ProcessData(const char* base64_text) {
  OperationLock lock(*this);
  std::shared_ptr<qz::utils::ImageOverlaysContainer> container = qz::utils::ImageOverlaysContainer::Create();
  const std::vector<std::uint8_t> bytes = qz::common::DecodeBase64(base64_text == nullptr ? "" : base64_text);
  const qz::yajl::Document document_json(std::string(bytes.begin(), bytes.end()), "");
  const qz::yajl::Node root(document_json);

  qz::tplfinder::TplFinderResult result = TplFinderResultFromData(root);
  std::vector<MatchResult> matches;
  SegmentationResults segmentation;
  FieldsByTemplate fields;
  RecognisedByTemplate recognised;
  const bool matched = ReportDocumentMatched(true, matches, result, segmentation, fields, recognised);
  const std::string document = DetermineDocumentGroup(result, *resources_, settings_.enabled_document_types);
  if (!OptionIs("detectionOnly", "true")) {
    if (root.HasChild("physical_fields")) {
      PhysicalFieldsFromData(root, result, postprocessing_.template_field_sets,
                             postprocessing_.document_result_field_sets.at(document), fields);
    }
    ProcessFieldsOnTemplates(result, container, fields, document);
  }
  RecognitionResult out;
  FinalizeSnapshot(out, result, container, segmentation, fields, recognised, document, matched, matches);
  return out;
}

bool TolvexRecognizerConcreteSession::ReportDocumentMatched(bool strict, std::vector<MatchResult>& matches,
                                                            qz::tplfinder::TplFinderResult& result,
                                                            SegmentationResults& segmentation,
                                                            FieldsByTemplate& fields,
                                                            RecognisedByTemplate& recognised) {
  bool all_confirmed = true;
  if (!result.variants.empty()) {
    for (const auto& found : result.variants[0]) all_confirmed = all_confirmed && found.confirmed;
  }
  if (!all_confirmed) {
    if (strict) return false;
    qz::tplfinder::TplFinderResult filtered;
    SegmentationResults kept;
    const auto& first = result.variants[0];
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (first[i].confirmed) {
        filtered.variants.push_back(qz::tplfinder::TplFinderResultVariant{first[i]});
        if (!segmentation.empty()) kept.push_back(segmentation.at(i));
      } else {
        if (auto entry = fields.find(first[i].type.str); entry != fields.end()) entry->second.clear();
        if (auto entry = recognised.find(first[i].type.str); entry != recognised.end()) entry->second.clear();
      }
    }
    if (!segmentation.empty()) segmentation = std::move(kept);
    result = std::move(filtered);
  }
  if (!HasTemplate(result)) return false;
  matches.clear();
  for (const auto& found : result.variants[0]) {
    MatchResult match;
    match.score = found.quad.score * found.type.score;
    match.accepted = true;
    match.name = found.type.str;
    match.quadrangle = found.quad.quad;
    match.size = found.type.size;
    match.attributes = found.attributes;
    matches.push_back(std::move(match));
  }
  if (reporter_ != nullptr) reporter_->DocumentMatched(matches);
  return true;
}

int TolvexRecognizerConcreteSession::FinalizeSnapshot(RecognitionResult& out, qz::tplfinder::TplFinderResult& result,
                                                      std::shared_ptr<qz::utils::ImageOverlaysContainer>& container,
                                                      SegmentationResults& segmentation, FieldsByTemplate& fields,
                                                      RecognisedByTemplate& recognised, const std::string& document,
                                                      bool matched, std::vector<MatchResult>& matches) {
  const PostprocessingContext context = Context();
  if (!result.variants.empty()) {
    for (auto& found : result.variants[0]) {
      StringFieldMap& entry = recognised[found.type.str];
      entry.clear();
      PostprocessTemplate(context, postprocessing_, fields[found.type.str], entry, document, found);
    }
  }
  if (HasTemplate(result)) {
    bool reported = matched;
    if (!matched) {
      reported = ReportDocumentMatched(false, matches, result, segmentation, fields, recognised);
      if (reported && reporter_ != nullptr) reporter_->DocumentSegmented(segmentation);
    }
    if (reported) {
      PostprocessDocument(context, postprocessing_, fields, recognised, document);
      CreateRecognitionResultForBestDocument(out, matches, segmentation, fields, container);
      if (reporter_ != nullptr) reporter_->SnapshotProcessed(out, out.IsTerminal(), out.IsTerminal());
      return 0;
    }
  }
  out = ReportSnapshotRejected();
  return 1;
}

RecognitionResult TolvexRecognizerConcreteSession::ReportSnapshotRejected() {
  if (reporter_ != nullptr) reporter_->SnapshotRejected();
  RecognitionResult out;
  std::shared_ptr<qz::utils::ImageOverlaysContainer> none;
  CreateRecognitionResultForBestDocument(out, {}, {}, {}, none);
  ++frame_counter_;
  ++rejected_frames_;
  return out;
}

void TolvexRecognizerConcreteSession::CreateRecognitionResultForBestDocument(
    RecognitionResult& out, const std::vector<MatchResult>& matches, const SegmentationResults& segmentation,
    const FieldsByTemplate& fields, std::shared_ptr<qz::utils::ImageOverlaysContainer>& container) {
  std::int32_t best_count = -1;
  DataPostprocessorSession* best = nullptr;
  for (const auto& [name, session] : postprocessing_.document_sessions) {
    const std::int32_t count = session->GetResult().GetProcessedFrames();
    if (count > best_count) {
      best_count = count;
      best = session.get();
    }
  }
  out = best != nullptr ? best->GetResult() : RecognitionResult();
  out.SetMatchResults(matches);
  out.SetSegmentationResults(segmentation);
  if (!OptionIs("extractRawFields", "true")) return;
  for (const auto& [template_name, template_fields] : fields) {
    for (const auto& [name, field] : template_fields) {
      if (field.GetType() == qz::fpw::PhysicalField::kTextField) {
        StringField raw(name, field.GetOcrField());
        raw.confidence = field.GetOcrField().confidence.GetCumulativeConfidence();
        out.SetRawTextField(name, raw);
      }
      const bool has_image = field.GetImage() && field.GetImage()->GetLeadOverlayType() != qz::utils::OverlayType::COUNT;
      if ((field.GetType() == qz::fpw::PhysicalField::kTextField ||
           field.GetType() == qz::fpw::PhysicalField::kImageField) &&
          has_image) {
        const PixImg& own = field.GetImage()->GetLeadOverlayRef();
        if (OptionIs("forceRawFieldsSourceExtraction", "true") && container &&
            container->IsAvailable(container->GetLeadOverlayType())) {
          // Cut again from the frame, white outside it.
          const qz::fpw::FieldQuad& fq = field.GetQuadrangle();
          const MinQuad2f on_field{{static_cast<float>(fq.a.x), static_cast<float>(fq.a.y)},
                                   {static_cast<float>(fq.b.x), static_cast<float>(fq.b.y)},
                                   {static_cast<float>(fq.c.x), static_cast<float>(fq.c.y)},
                                   {static_cast<float>(fq.d.x), static_cast<float>(fq.d.y)}};
          const MinQuad2f f = qz::geo::TransformQuadrangle(field.GetTransform(), on_field);
          const MinQuad2d on_frame{{f.a.x, f.a.y}, {f.b.x, f.b.y}, {f.c.x, f.c.y}, {f.d.x, f.d.y}};
          static constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};
          piximg::ImageGuard cut;
          qz::utils::ImageOverlaysContainer::ExtractZoneProjectiveFromQuad<QO_SUBPIXEL>(
              cut.get(), container->GetLeadOverlayRef(), MinSize{own.width, own.height}, on_frame, kWhite);
          if (cut->width != own.width || cut->height != own.height) {
            throw std::runtime_error("Raw field " + name + " could not be cut again from the frame");
          }
          out.SetRawImageField(name, qz::ocr::ImageField(name, qz::utils::SimpleImage(cut.get())));
        } else {
          out.SetRawImageField(name, qz::ocr::ImageField(name, qz::utils::SimpleImage(own)));
        }
      }
    }
  }
}

}  // namespace tolvex_internal
