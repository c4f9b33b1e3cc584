#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/json_dump_file.h"
#include "common/string_utils.h"
#include "ocr/forensic_check.h"
#include "recognizer/postprocessing/data_postprocessor.h"
#include "recognizer/postprocessing/internal/best_text.h"
#include "recognizer/postprocessing/postprocessor_runs.h"
#include "recognizer/session/utils/common_session_settings.h"
#include "recognizer/session/utils/rect_attributes.h"

namespace tolvex_internal {
namespace {

constexpr char kLegalStatusField[] = "legal_status";
constexpr char kValidityField[] = "validity";
constexpr char kTrackedSuffix[] = "_tracked";

bool OptionIs(const std::map<std::string, std::string>& options, const std::string& key, const std::string& value) {
  const auto found = options.find(key);
  return found != options.end() && found->second == value;
}

// A seen template's session; a template without one is std::out_of_range
// "map::at", never a call through a null pointer.
const TmplPostprocessorSession& SessionOf(const TmplPostprocessorSessions& sessions, const std::string& name) {
  const std::unique_ptr<TmplPostprocessorSession>& session = sessions.at(name);
  if (!session) throw std::out_of_range("map::at");
  return *session;
}

// One frame's object in a dump, built apart and appended whole when the
// frame's writing is done; a writing error drops that object only.
class FrameDump {
 public:
  explicit FrameDump(qz::utils::JsonDumpFile* file) : file_(file) {
    if (file_ == nullptr) return;
    emitter_ = std::make_unique<qz::yajl::Emitter>(&text_, qz::yajl::Form::kIndented);
    Write([](qz::yajl::Emitter& emitter) { emitter.OpenObject(); });
  }
  bool IsOpen() const { return emitter_ != nullptr && !failed_; }
  template <typename Writer>
  void Write(Writer&& writer) {
    if (!IsOpen()) return;
    try {
      writer(*emitter_);
    } catch (const std::exception&) {
      failed_ = true;
    }
  }
  void Close() {
    Write([](qz::yajl::Emitter& emitter) { emitter.CloseObject(); });
    if (!IsOpen()) return;
    emitter_.reset();
    file_->AppendValue(text_);
    file_ = nullptr;
  }

 private:
  qz::utils::JsonDumpFile* file_;
  std::string text_;
  std::unique_ptr<qz::yajl::Emitter> emitter_;
  bool failed_ = false;
};

class DataPostprocessorConcreteSession final : public DataPostprocessorSession {
 public:
  DataPostprocessorConcreteSession(const DataPostprocessor& owner, const InternalSessionSettings& settings,
                                   const std::vector<std::set<std::string>>& expected_templates,
                                   const std::set<std::string>& required_fields,
                                   const DocumentTemplateSource* templates)
      : owner_(owner),
        settings_(settings),
        expected_templates_(expected_templates),
        required_fields_(required_fields),
        templates_(templates) {
    const std::map<std::string, std::string>& options = settings.options;
    enable_stoppers_ = !OptionIs(options, "enableStoppers", "false");
    Reset();
    OpenDumps(options);
  }

  void Process(const PhysicalFieldsByTemplate& physical_fields, const StringFieldsByTemplate& string_fields,
               const TmplPostprocessorSessions& sessions, bool tracking) override;
  void CollectTerminalFieldGroups(std::set<std::string>& out, const TmplPostprocessorSessions& sessions) override;
  RecognitionResult& GetResult() override { return result_; }
  void Reset() override {
    result_.ClearFields();
    result_.document_type.clear();
    result_.is_terminal = false;
    result_.processed_frames = 0;
    result_.ClearTemplates();
    forensic_image_cache_.clear();
    template_image_names_.clear();
  }

 private:
  void OpenDumps(const std::map<std::string, std::string>& options);
  void WriteOcrStrings(const StringFieldsByTemplate& string_fields) const;
  void MergeIntegratedFields(const TmplPostprocessorSessions& sessions, StringFieldMap& fields,
                             std::map<std::string, std::int32_t>& counts) const;
  void Reject(StringFieldMap& fields, std::map<std::string, std::int32_t>& counts, FrameDump& result_frame);
  void AddLegalStatus(const TmplPostprocessorSessions& sessions, StringFieldMap& fields) const;
  void DecideTerminal(const TmplPostprocessorSessions& sessions, bool tracking);
  const std::set<std::string>& SupportedOutputFields(const std::string& type) const;
  const std::set<std::string>& SupportedForensicFields(const std::string& type) const;

  const DataPostprocessor& owner_;
  const InternalSessionSettings& settings_;
  const std::vector<std::set<std::string>>& expected_templates_;
  const std::set<std::string>& required_fields_;
  const DocumentTemplateSource* templates_;
  StringFieldMap forensic_image_cache_;
  RecognitionResult result_;
  std::mutex process_mutex_;
  bool enable_stoppers_ = true;
  std::unique_ptr<qz::utils::JsonDumpFile> rejector_modelling_dump_;
  std::unique_ptr<qz::utils::JsonDumpFile> result_dump_;
  std::set<std::string> template_image_names_;
};

void DataPostprocessorConcreteSession::OpenDumps(const std::map<std::string, std::string>& options) {
  const auto mask = options.find("modellingMask");
  if (mask == options.end()) return;
  const auto directory = options.find("debugDirectory");
  const bool has_directory = directory != options.end();
  // An empty directory means no debug output, never the file-system root;
  // a group name that would leave the directory writes nothing.
  if ((has_directory && directory->second.empty()) || !qz::utils::IsSafeDumpName(owner_.name)) return;
  const std::string folder = has_directory ? directory->second : std::string("debug");
  if (qz::utils::ContainsDelimitedToken(mask->second, "rejector", '|')) {
    rejector_modelling_dump_ = std::make_unique<qz::utils::JsonDumpFile>("rejector_modelling_" + owner_.name, folder);
  }
  if (qz::utils::ContainsDelimitedToken(mask->second, "data_postprocessor", '|')) {
    const std::string separator = has_directory ? "-" : "";
    result_dump_ =
        std::make_unique<qz::utils::JsonDumpFile>("data_postprocessor_result" + separator + owner_.name, folder);
  }
}

void DataPostprocessorConcreteSession::WriteOcrStrings(const StringFieldsByTemplate& string_fields) const {
  const std::map<std::string, std::string>& options = settings_.options;
  const auto directory = options.find("debugDirectory");
  if (options.count("serializeOcrStrings") == 0 || directory == options.end() || directory->second.empty()) return;
  for (const auto& by_template : string_fields) {
    for (const auto& entry : by_template.second) {
      const std::string& name = entry.first;
      const StringField& record = entry.second;
      if (!qz::utils::IsSafeDumpName(name)) continue;
      try {
        qz::utils::JsonDumpFile file(name, directory->second);
        file.WriteValue([&record](qz::yajl::Emitter& emitter) {
          emitter.OpenObject();
          emitter.Field("type", "qz::ocr::OcrString");
          emitter.Key("cells");
          emitter.OpenArray();
          for (const qz::ocr::OcrCell& cell : record.field.value.cells) cell.Serialize(emitter);
          emitter.CloseArray();
          emitter.CloseObject();
        });
        file.WriteValue([&record](qz::yajl::Emitter& emitter) {
          emitter.OpenObject();
          emitter.Field("best_string", qz::ocr::OcrString::GetBestString(record.field.value));
          emitter.CloseObject();
        });
      } catch (const std::exception&) {
        // A field whose string cannot be written loses its file only.
      }
    }
  }
}

void DataPostprocessorConcreteSession::MergeIntegratedFields(const TmplPostprocessorSessions& sessions,
                                                             StringFieldMap& fields,
                                                             std::map<std::string, std::int32_t>& counts) const {
  for (const std::string& tpl : result_.seen_templates) {
    for (const auto& [name, integration] : SessionOf(sessions, tpl).GetFieldIntegratorSessions()) {
      const qz::ocr::OcrFieldIntegrationResult integrated = integration->GetResult();
      StringField record(name, integrated.field);
      counts[name] = static_cast<std::int32_t>(std::min<std::size_t>(integration->GetCount(), INT32_MAX));
      record.is_terminal = enable_stoppers_ && integrated.is_terminal;
      if (integrated.field.value.cells.empty()) {
        qz::ocr::OcrField field = integrated.field;
        field.confidence = qz::ocr::ConfidenceInfo({qz::ocr::ConfidenceEntry("", "", 0.0f, 0.0f)});
        record.field = std::move(field);
        record.is_accepted = false;
        record.confidence = 0.0;
      }
      fields.insert_or_assign(name, std::move(record));
    }
  }
}

void DataPostprocessorConcreteSession::Reject(StringFieldMap& fields, std::map<std::string, std::int32_t>& counts,
                                              FrameDump& result_frame) {
  FrameDump rejector_frame(rejector_modelling_dump_.get());
  for (auto& entry : fields) {
    const std::string& name = entry.first;
    StringField& record = entry.second;
    auto holder = owner_.rejectors.find(name);
    if (holder == owner_.rejectors.end()) holder = owner_.rejectors.find(kDefaultComponentKey);
    if (holder == owner_.rejectors.end()) {
      throw std::runtime_error("No rejector (and no \"__default__\") for field \"" + name + "\" is set");
    }
    qz::ocr::OcrField field = record.field;
    const auto empty = field.attributes.find("empty");
    if (empty == field.attributes.end() || empty->second != "true") {
      if (rejector_modelling_dump_) {
        const auto own_path = owner_.rejector_paths.find(name);
        const std::string& path = own_path != owner_.rejector_paths.end()
                                      ? own_path->second
                                      : owner_.rejector_paths.at(kDefaultComponentKey);
        rejector_frame.Write([&](qz::yajl::Emitter& emitter) {
          emitter.Key(name);
          emitter.OpenObject();
          emitter.Field("rejector", path);
          emitter.Key("input");
          field.Serialize(emitter);
        });
      }
      if (result_dump_) {
        const std::int32_t count = counts[name];
        result_frame.Write([&](qz::yajl::Emitter& emitter) {
          emitter.Field(name, qz::ocr::OcrString::GetBestString(field.value));
          emitter.Field(name + "_samples_pushed", static_cast<int>(count));
        });
      }
      holder->second.Get()->Reject(field);
      rejector_frame.Write([&](qz::yajl::Emitter& emitter) {
        emitter.Key("output");
        field.Serialize(emitter);
        emitter.CloseObject();
      });
    }
    record.SetField(field);
    record.is_accepted = field.is_accepted;
    record.confidence = field.confidence.GetCumulativeConfidence();
  }
  rejector_frame.Close();
  result_frame.Close();
}

void DataPostprocessorConcreteSession::AddLegalStatus(const TmplPostprocessorSessions& sessions,
                                                      StringFieldMap& fields) const {
  qz::ocr::OcrField legal_status(qz::ocr::OcrString(owner_.legal_status), qz::ocr::ConfidenceInfo());
  qz::ocr::OcrField validity(qz::ocr::OcrString(owner_.validity), qz::ocr::ConfidenceInfo());
  if (qz::utils::IsForensicZonesEnabled(settings_.options)) {
    std::vector<std::string> zones;
    for (const std::string& tpl : result_.seen_templates) {
      if (tpl.find(kTrackedSuffix) != std::string::npos) continue;
      const qz::common::Size size = SessionOf(sessions, tpl).GetTemplateSize();
      zones.push_back(utils::RectsToJsonAttribute(tpl, {MinRect{0, 0, size.width, size.height}}, "vis", 1.0f, 1.0f));
    }
    // No empty zone attribute is ever written.
    const std::string merged = utils::ParseRectsAttribute(zones);
    if (!merged.empty()) {
      legal_status.attributes[kCheckedZonesAttribute] = merged;
      validity.attributes[kCheckedZonesAttribute] = merged;
    }
  }
  fields.insert_or_assign(kLegalStatusField, StringField(kLegalStatusField, legal_status));
  fields.insert_or_assign(kValidityField, StringField(kValidityField, validity));
}

void DataPostprocessorConcreteSession::DecideTerminal(const TmplPostprocessorSessions& sessions, bool tracking) {
  if (result_.is_terminal) return;
  if (result_.seen_templates.empty()) return;
  bool all = true;
  for (const std::string& tpl : result_.seen_templates) all = all && SessionOf(sessions, tpl).IsTerminal();
  if (expected_templates_.empty()) {
    result_.is_terminal = all && enable_stoppers_;
    return;
  }
  for (const std::set<std::string>& expected : expected_templates_) {
    bool satisfied = true;
    for (const std::string& tpl : expected) {
      const bool tracked = tpl.size() >= 8 && tpl.compare(tpl.size() - 8, 8, kTrackedSuffix) == 0;
      if (tracked && !tracking) continue;
      if (result_.seen_templates.count(tpl) == 0 || !SessionOf(sessions, tpl).IsTerminal()) {
        satisfied = false;
        break;
      }
    }
    if (satisfied) {
      result_.is_terminal = all && enable_stoppers_;
      return;
    }
  }
}

const std::set<std::string>& DataPostprocessorConcreteSession::SupportedOutputFields(const std::string& type) const {
  if (!settings_.document_collection) throw std::runtime_error("DataPostprocessor session: no document collection");
  return settings_.document_collection->GetSupportedOutputFields(type);
}

const std::set<std::string>& DataPostprocessorConcreteSession::SupportedForensicFields(
    const std::string& type) const {
  if (!settings_.document_collection) throw std::runtime_error("DataPostprocessor session: no document collection");
  return settings_.document_collection->GetSupportedForensicFields(type);
}

void DataPostprocessorConcreteSession::Process(const PhysicalFieldsByTemplate& physical_fields,
                                               const StringFieldsByTemplate& string_fields,
                                               const TmplPostprocessorSessions& sessions, bool tracking) {
  const std::lock_guard<std::mutex> lock(process_mutex_);
  const std::map<std::string, std::string>& options = settings_.options;

  StringFieldMap fields;
  for (const auto& entry : string_fields) {
    for (const auto& [name, record] : entry.second) fields.insert_or_assign(name, record);
  }
  for (const auto& entry : physical_fields) {
    for (const auto& field : entry.second) result_.seen_templates.insert(field.second.GetName());
  }
  FrameDump result_frame(result_dump_.get());
  WriteOcrStrings(string_fields);

  std::map<std::string, std::int32_t> counts;
  MergeIntegratedFields(sessions, fields, counts);

  std::map<std::string, std::string> postprocessing_options = options;
  postprocessing_options["__document_type__"] = owner_.name;
  std::map<std::string, qz::ocr::ImageField> no_images;
  StringFieldMap cache;
  RunPostprocessorSlots(options, *owner_.postprocessors, postprocessing_options, nullptr, fields, no_images,
                        required_fields_, cache);

  Reject(fields, counts, result_frame);

  for (const auto& entry : physical_fields) {
    for (const auto& [key, field] : entry.second) {
      if (field.GetType() == qz::fpw::PhysicalField::kTemplateImageField) template_image_names_.insert(key);
    }
  }
  std::map<std::string, qz::ocr::ImageField> images;
  for (const std::string& tpl : result_.seen_templates) {
    for (const auto& [name, image] : SessionOf(sessions, tpl).GetImageFields()) images[name] = image;
  }
  RunPostprocessorSlots(options, *owner_.image_postprocessors, postprocessing_options, nullptr, fields, images,
                        required_fields_, cache);
  const bool forensics = qz::utils::IsForensicsEnabled(options);
  const bool zones = qz::utils::IsForensicZonesEnabled(options);
  if (forensics) {
    RunPostprocessorSlots(options, *owner_.forensic_image_postprocessors, postprocessing_options, nullptr, fields,
                          images, required_fields_, forensic_image_cache_);
    AddLegalStatus(sessions, fields);
    RunPostprocessorSlots(options, *owner_.forensic_postprocessors, postprocessing_options, nullptr, fields,
                          no_images, required_fields_, cache);
  }

  const auto type_field = fields.find(kDocumentTypeField);
  const std::string document_type =
      type_field != fields.end() ? internal::BestTextOrEmpty(type_field->second.field.value) : owner_.name;
  const std::vector<std::string>& enabled = settings_.enabled_document_types;
  const bool is_enabled = std::find(enabled.begin(), enabled.end(), document_type) != enabled.end();
  if (is_enabled) {
    const std::set<std::string>& disabled =
        qz::utils::GetDocumentTypeFieldSet(settings_.disabled_fields, document_type, "GetDisabledFields");
    const std::set<std::string>& disabled_forensic =
        qz::utils::GetDocumentTypeFieldSet(settings_.disabled_forensic_fields, document_type,
                                           "GetDisabledForensicFields");
    const std::set<std::string>& forensic_fields = SupportedForensicFields(document_type);
    const std::set<std::string>& output_fields = SupportedOutputFields(document_type);
    for (auto field = fields.begin(); field != fields.end();) {
      const std::string& name = field->first;
      const bool disabled_here = disabled.count(name) != 0 && template_image_names_.count(name) == 0 &&
                                 (!forensics || disabled_forensic.count(name) != 0);
      const bool unsupported = output_fields.count(name) == 0 && forensic_fields.count(name) == 0;
      field = disabled_here || unsupported ? fields.erase(field) : std::next(field);
    }
    for (auto image = images.begin(); image != images.end();) {
      const std::string& name = image->first;
      const bool removed = template_image_names_.count(name) == 0 &&
                           (disabled.count(name) != 0 || output_fields.count(name) == 0);
      image = removed ? images.erase(image) : std::next(image);
    }
  }

  for (const std::string& tpl : result_.seen_templates) {
    if (SessionOf(sessions, tpl).IsTerminal()) result_.terminal_templates.insert(tpl);
  }
  DecideTerminal(sessions, tracking);
  if (!is_enabled) return;

  if (zones) {
    const TemplateLookup lookup = [this, &document_type](const std::string& tpl) -> const DocumentTemplate& {
      if (templates_ == nullptr) {
        throw std::runtime_error("DataPostprocessor session: no document templates to rescale zones of \"" +
                                 document_type + "\"");
      }
      return templates_->GetDocumentTemplate(document_type, tpl);
    };
    for (auto& [name, record] : fields) {
      qz::ocr::OcrField field = record.field;
      RescaleZoneRects(lookup, field, name, kCheckedZonesAttribute);
      RescaleZoneRects(lookup, field, name, kFocusZonesAttribute);
      record.field = std::move(field);
    }
  }

  std::map<std::string, ForensicCheckField> checks;
  if (forensics) {
    const std::set<std::string>& disabled_forensic =
        qz::utils::GetDocumentTypeFieldSet(settings_.disabled_forensic_fields, document_type,
                                           "GetDisabledForensicFields");
    for (const std::string& name : SupportedForensicFields(document_type)) {
      const auto field = fields.find(name);
      if (disabled_forensic.count(name) != 0) {
        if (field != fields.end()) fields.erase(field);
      } else if (field != fields.end()) {
        const StringField& record = field->second;
        checks[name] = ForensicCheckField(name, internal::BestTextOrEmpty(record.field.value), record.is_accepted,
                                          record.is_terminal, record.field.attributes, record.confidence);
        fields.erase(field);
      } else {
        checks[name] = ForensicCheckField(name, "undefined", true, false,
                                          {{"reason", "forensic field is auto-generated"}}, 1.0);
      }
    }
  }

  for (const auto& entry : physical_fields) {
    for (const auto& [key, field] : entry.second) {
      if (field.GetType() != qz::fpw::PhysicalField::kAnimationField || !field.GetImage()) continue;
      const PixImg& image = field.GetImage()->GetLeadOverlayRef();
      if (result_.HasAnimatedField(key)) {
        result_.AddAnimatedFieldImage(key, image);
      } else {
        result_.SetAnimatedField(key, image);
      }
    }
  }

  for (auto& entry : fields) {
    entry.second.field.attributes.erase(kCheckedZonesAttribute);
    entry.second.field.attributes.erase(kFocusZonesAttribute);
  }
  if (!zones) {
    for (auto& entry : checks) {
      entry.second.attributes.erase(kCheckedZonesAttribute);
      entry.second.attributes.erase(kFocusZonesAttribute);
    }
  }

  result_.document_type = document_type;
  if (!fields.empty()) result_.text_fields = std::move(fields);
  if (!checks.empty()) result_.forensic_check_fields = std::move(checks);
  result_.image_fields = std::move(images);
  result_.processed_frames += 1;
}

void DataPostprocessorConcreteSession::CollectTerminalFieldGroups(std::set<std::string>& out,
                                                                  const TmplPostprocessorSessions& sessions) {
  out.clear();
  for (const std::string& tpl : result_.seen_templates) {
    const TmplPostprocessorSession& session = SessionOf(sessions, tpl);
    const FieldIntegratorSessions& integrations = session.GetFieldIntegratorSessions();
    for (const auto& [required, dependents] : session.GetFieldDependents()) {
      if (dependents.empty()) continue;
      bool complete = true;
      for (const std::string& dependent : dependents) {
        const auto found = integrations.find(dependent);
        if (found == integrations.end() || !found->second->GetResult().is_terminal) {
          complete = false;
          break;
        }
      }
      if (complete) out.insert(required);
    }
  }
}

}  // namespace

std::unique_ptr<DataPostprocessorSession> DataPostprocessor::SpawnSession(
    const InternalSessionSettings& settings, const std::set<std::string>& required_fields,
    const DocumentTemplateSource* templates) const {
  const bool forensics = qz::utils::IsForensicsEnabled(settings.options);
  return std::make_unique<DataPostprocessorConcreteSession>(
      *this, settings, forensics ? forensic_expected_templates : expected_templates, required_fields, templates);
}

}  // namespace tolvex_internal
