#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ocr/forensic_check.h"
#include "recognizer/postprocessing/internal/best_text.h"
#include "recognizer/postprocessing/tmpl_postprocessor.h"
#include "recognizer/session/utils/rect_attributes.h"

namespace tolvex_internal {
namespace {

using ImageIntegratorSessions = std::map<std::string, std::unique_ptr<qz::image_integrator::ImageIntegratorSession>>;
using TemplateImageSessions = std::map<std::string, std::unique_ptr<TemplateImageIntegratorSession>>;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

template <typename Holders>
auto* FindWithDefault(Holders& holders, const std::string& name) {
  auto found = holders.find(name);
  if (found == holders.end()) found = holders.find(kDefaultComponentKey);
  return found == holders.end() ? nullptr : &found->second;
}

class TmplPostprocessorConcreteSession final : public TmplPostprocessorSession {
 public:
  TmplPostprocessorConcreteSession(const TmplPostprocessor& owner, const std::map<std::string, std::string>& options,
                                   const std::set<std::string>& required_fields)
      : owner_(owner),
        options_(options),
        template_integrator_(owner.template_integrator),
        required_fields_(required_fields) {
    const auto stoppers = options.find("enableStoppers");
    enable_stoppers_ = stoppers == options.end() || stoppers->second != "false";
    InitResultFields();
    InitFieldDependents();
  }

  void Process(const qz::fpw::PhysicalFieldMap& fields, std::map<std::string, StringField>& result,
               qz::tplfinder::Template& found_template) override;
  const FieldIntegratorSessions& GetFieldIntegratorSessions() const override { return field_sessions_; }
  const std::map<std::string, qz::ocr::ImageField>& GetImageFields() const override { return image_fields_; }
  const std::map<std::string, std::set<std::string>>& GetFieldDependents() const override {
    return field_dependents_;
  }
  qz::common::Size GetTemplateSize() const override { return owner_.GetDocumentTemplate()->GetSize(); }
  bool IsTerminal() const override { return terminal_; }
  void Reset() override {
    terminal_ = false;
    field_sessions_.clear();
    image_sessions_.clear();
    template_image_sessions_.clear();
    image_fields_.clear();
  }

 private:
  void InitResultFields();
  void InitFieldDependents();
  std::map<std::string, StringField> FrameFields(const qz::fpw::PhysicalFieldMap& fields) const;
  void IntegrateFields(const qz::fpw::PhysicalFieldMap& fields, const std::map<std::string, StringField>& frame);
  void IntegrateImages(const qz::fpw::PhysicalFieldMap& fields, const std::map<std::string, StringField>& frame,
                       qz::tplfinder::Template& found_template);
  void PublishImageFields();
  void DecideTerminal();
  bool IntegrationTerminal(const std::string& name) const {
    const auto found = field_sessions_.find(name);
    return found != field_sessions_.end() && found->second->GetResult().is_terminal;
  }

  bool terminal_ = false;
  const TmplPostprocessor& owner_;
  const std::map<std::string, std::string>& options_;
  std::shared_ptr<TemplateIntegrationResources> template_integrator_;
  bool enable_stoppers_ = true;
  const std::set<std::string>& required_fields_;
  std::map<std::string, std::set<std::string>> field_dependents_;
  std::set<std::string> result_fields_;
  FieldIntegratorSessions field_sessions_;
  ImageIntegratorSessions image_sessions_;
  TemplateImageSessions template_image_sessions_;
  std::map<std::string, qz::ocr::ImageField> image_fields_;
  std::mutex mutex_;
};

void TmplPostprocessorConcreteSession::InitResultFields() {
  result_fields_ = required_fields_;
  for (const auto& slot : owner_.formatters->slots) {
    for (const std::string& input : slot->input_fields) result_fields_.erase(input);
  }
}

void TmplPostprocessorConcreteSession::InitFieldDependents() {
  const auto& slots = owner_.formatters->slots;
  std::set<std::string> available = required_fields_;
  std::set<std::string> produced;
  std::vector<std::size_t> active;
  for (std::size_t index = 0; index < slots.size(); ++index) {
    const auto& slot = *slots[index];
    bool missing = false;
    for (const std::string& input : slot.input_fields) missing = missing || available.count(input) == 0;
    if (missing && !slot.allow_incomplete_inputs) continue;
    active.push_back(index);
    available.insert(slot.output_fields.begin(), slot.output_fields.end());
    produced.insert(slot.output_fields.begin(), slot.output_fields.end());
  }
  produced.insert(result_fields_.begin(), result_fields_.end());
  for (auto name = available.begin(); name != available.end();) {
    name = produced.count(*name) == 0 ? available.erase(name) : std::next(name);
  }
  for (const std::string& name : required_fields_) field_dependents_[name];

  // The field groups' produced-field maps do not change between names.
  std::vector<std::map<std::string, std::vector<std::string>>> produced_maps;
  const DocumentTemplate& tpl = *owner_.GetDocumentTemplate();
  for (const std::string& group_name : tpl.GetFieldGroupNames()) {
    const auto& workflow = tpl.GetFieldGroup(group_name)->GetWorkflow();
    if (workflow) produced_maps.push_back(workflow->GetProducedFieldNames());
  }
  for (const std::string& name : available) {
    std::set<std::string> sources{name};
    for (const auto& map : produced_maps) {
      for (const auto& [source, derived] : map) {
        for (const std::string& field : derived) {
          if (sources.count(field) != 0) {
            sources.insert(source);
            break;
          }
        }
      }
    }
    for (auto index = active.rbegin(); index != active.rend(); ++index) {
      const auto& slot = *slots[*index];
      bool writes = false;
      for (const std::string& output : slot.output_fields) writes = writes || sources.count(output) != 0;
      if (writes) {
        sources.insert(slot.input_fields.begin(), slot.input_fields.end());
      } else if (Contains(slot.input_fields, kDocumentTypeField)) {
        sources.insert(kDocumentTypeField);
      }
    }
    for (const std::string& source : sources) {
      const auto entry = field_dependents_.find(source);
      if (entry != field_dependents_.end()) entry->second.insert(name);
    }
  }
}

std::map<std::string, StringField> TmplPostprocessorConcreteSession::FrameFields(
    const qz::fpw::PhysicalFieldMap& fields) const {
  const auto zones = options_.find(kEnableForensicZonesOption);
  const bool write_zones = zones != options_.end() && zones->second == "true";
  std::map<std::string, StringField> frame;
  for (const auto& [key, physical] : fields) {
    const std::int32_t type = physical.GetType();
    if (type != qz::fpw::PhysicalField::kTextField && type != qz::fpw::PhysicalField::kValueField) continue;
    qz::ocr::OcrField field = physical.GetOcrField();
    if (write_zones && field.attributes.count(kCheckedZonesAttribute) == 0 &&
        internal::BestTextOrEmpty(field.value) != "undefined") {
      field.attributes[kCheckedZonesAttribute] =
          utils::QuadToJsonAttribute(physical.GetName(), physical.GetQuadrangle(), "vis", 1.0f, 1.0f);
    }
    frame.insert_or_assign(key, StringField(key, field));
  }
  return frame;
}

void TmplPostprocessorConcreteSession::IntegrateFields(const qz::fpw::PhysicalFieldMap& fields,
                                                       const std::map<std::string, StringField>& frame) {
  std::map<std::string, std::set<std::string>> sources;
  for (const auto& entry : frame) sources[entry.first];
  for (const auto& [required, dependents] : GetFieldDependents()) {
    if (fields.count(required) == 0) continue;
    for (const std::string& dependent : dependents) {
      const auto source = sources.find(dependent);
      if (source != sources.end()) source->second.insert(required);
    }
  }

  const std::map<std::string, std::string> document_context{{"document_type", owner_.name}};
  for (const auto& [name, record] : frame) {
    if (field_sessions_.count(name) == 0) {
      auto* holder = FindWithDefault(owner_.integrators, name);
      if (holder == nullptr) continue;  // a field without integration is not an error
      field_sessions_[name] = holder->Get()->CreateSession(options_, document_context);
    }
    std::vector<PixImg> images;
    for (const std::string& source : sources[name]) {
      const qz::fpw::PhysicalField& physical = fields.at(source);
      if (physical.GetType() == qz::fpw::PhysicalField::kTextField && physical.GetImage()) {
        images.push_back(physical.GetImage()->GetLeadOverlayRef());
      }
    }
    qz::ocr::OcrFieldIntegratorSession& session = *field_sessions_.at(name);
    session.AddField(record.field, images, name);
    if (!enable_stoppers_) session.SetTerminal(false);
  }
}

void TmplPostprocessorConcreteSession::IntegrateImages(const qz::fpw::PhysicalFieldMap& fields,
                                                       const std::map<std::string, StringField>& frame,
                                                       qz::tplfinder::Template& found_template) {
  // Image fields are integrated under their field names; a template image
  // field is named after its template.
  for (const auto& [name, physical] : fields) {
    const std::int32_t type = physical.GetType();
    const bool template_image = type == qz::fpw::PhysicalField::kTemplateImageField;
    if (type == qz::fpw::PhysicalField::kImageField || (template_image && !template_integrator_)) {
      if (image_sessions_.count(name) == 0) {
        auto* holder = FindWithDefault(owner_.image_integrators, name);
        if (holder == nullptr) {
          throw std::runtime_error("No image_integrator (and no \"__default__\") for field \"" + name + "\" is set");
        }
        image_sessions_[name] = holder->Get()->SpawnSession(options_);
      }
      // A field that came without images has nothing to integrate.
      if (physical.GetImage()) image_sessions_.at(name)->PushImage(physical.GetImage(), physical.GetOcrField());
    } else if (template_image) {
      if (template_image_sessions_.count(name) == 0) {
        template_image_sessions_[name] = template_integrator_->integrator.Get()->SpawnSession(
            template_integrator_->params, template_integrator_->template_size);
      }
      if (!physical.GetImage()) continue;
      std::map<std::string, bool> terminal_fields;
      for (const auto& [field_name, session] : field_sessions_) {
        terminal_fields[field_name] = session->GetResult().is_terminal;
      }
      template_image_sessions_.at(name)->PushImage(found_template, physical.GetImage()->GetLeadOverlayRef(), 1.0f,
                                                   terminal_fields, fields, frame,
                                                   owner_.GetDocumentTemplate()->GetName(), options_);
    }
  }
}

void TmplPostprocessorConcreteSession::PublishImageFields() {
  const auto publish = [this](const std::string& name, const qz::image_integrator::ImageIntegrationResult& result) {
    qz::ocr::ImageField field(name, result.image);
    field.confidence = result.score;
    field.is_accepted = result.is_accepted;
    field.frames_count = result.count;
    field.is_terminal = enable_stoppers_ && result.is_accepted;
    field.attributes = result.attributes;
    image_fields_[name] = std::move(field);
  };
  for (const auto& [name, session] : image_sessions_) publish(name, session->GetBestImage());
  for (const auto& [name, session] : template_image_sessions_) publish(name, session->GetResult());
}

void TmplPostprocessorConcreteSession::DecideTerminal() {
  if (terminal_) return;
  if (owner_.expected_fields.empty()) {
    bool all = true;
    for (const auto& entry : field_sessions_) all = all && entry.second->GetResult().is_terminal;
    terminal_ = all;
    return;
  }
  for (const std::set<std::string>& alternative : owner_.expected_fields) {
    bool passes = true;
    for (const std::string& name : alternative) {
      if (required_fields_.count(name) != 0 && !IntegrationTerminal(name)) {
        passes = false;
        break;
      }
    }
    if (passes) {
      terminal_ = enable_stoppers_;
      return;
    }
  }
}

void TmplPostprocessorConcreteSession::Process(const qz::fpw::PhysicalFieldMap& fields,
                                               std::map<std::string, StringField>& result,
                                               qz::tplfinder::Template& found_template) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, StringField> frame = FrameFields(fields);

  std::set<std::string> allowed = result_fields_;
  qz::ocr::OcrFieldCollection working;
  for (const auto& [name, record] : frame) working.emplace(name, record.field);
  SlotLevels levels;
  BuildSlotLevels(owner_.formatters->slots, levels);
  for (const std::vector<unsigned>& level : levels) {
    for (const unsigned index : level) RunFormatterSlot(*owner_.formatters, working, index, options_, allowed, nullptr);
  }
  frame.clear();
  for (const auto& [name, field] : working) {
    if (allowed.count(name) != 0) frame.emplace(name, StringField(name, field));
  }
  for (const auto& entry : frame) result.insert(entry);

  if (found_template.confirmed || result.count(kTemplateConfirmedField) != 0) {
    IntegrateFields(fields, frame);
    IntegrateImages(fields, frame, found_template);
  }
  PublishImageFields();
  DecideTerminal();
}

}  // namespace

std::unique_ptr<TmplPostprocessorSession> TmplPostprocessor::SpawnSession(
    const std::map<std::string, std::string>& options, const std::set<std::string>& required_fields) const {
  return std::make_unique<TmplPostprocessorConcreteSession>(*this, options, required_fields);
}

}  // namespace tolvex_internal
