#include "recognizer/documents/tests/test_support.h"

#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "common/json_emitter.h"
#include "fpw/workflows/dummy_field_workflow.h"
#include "id/engine_components.h"
#include "zpw/zone_processing_workflow.h"

namespace tolvex_internal::testing {

const std::string kDataDir = std::string(QZ_MODULE_DIR) + "/tests/data";

namespace {

class ZoneSession : public qz::zpw::ZoneProcessingWorkflowSession {
 public:
  using ZoneProcessingWorkflowSession::ZoneProcessingWorkflowSession;
  using ZoneProcessingWorkflowSession::ProcessCroppedZone;
  void ProcessCroppedZone(qz::fpw::PhysicalFieldMap&, const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>&,
                          qz::zpw::FrameContainer&, qz::ocr::ConfidenceInfo&, qz::tplfinder::Template&) override {}
  std::set<std::string> GetZoneSupportedFields() const override { return {}; }
};

class Zone : public qz::zpw::ZoneProcessingWorkflow {
 public:
  Zone(const qz::yajl::Node&, const qz::arch::FilePath&) {}
  std::string GetName() const override { return "documents_test_zone"; }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& path) const override {
    return std::make_unique<Zone>(settings, path);
  }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> SpawnSession(
      const qz::fpw::SessionOptionsPtr& options, const qz::zpw::ForensicFeaturesPtr& features) const override {
    return std::make_unique<ZoneSession>(options, features);
  }
};

class GroupSession : public FieldGroupProcessingWorkflowSession {
 public:
  using FieldGroupProcessingWorkflowSession::FieldGroupProcessingWorkflowSession;
  void ProcessFieldGroup(qz::fpw::PhysicalFieldMap&, const std::unique_ptr<DocumentTemplate>&,
                         const std::unique_ptr<DocumentFieldGroup>&, const PixImg&) override {}
};

class Group : public FieldGroupProcessingWorkflow {
 public:
  Group(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
    if (settings.HasChild("next")) {
      next_ = (path / settings.Child("next").AsString()).GetComponent<FieldGroupProcessingWorkflow>();
    }
  }
  std::string GetName() const override { return "documents_test_group"; }
  std::unique_ptr<FieldGroupProcessingWorkflowSession> SpawnSession(
      std::shared_ptr<qz::css::CommonSessionSettings> settings) const override {
    return std::make_unique<GroupSession>(std::move(settings));
  }
  std::unique_ptr<FieldGroupProcessingWorkflow> Create(const qz::yajl::Node& settings,
                                                       const qz::arch::FilePath& path) const override {
    return std::make_unique<Group>(settings, path);
  }

 private:
  std::shared_ptr<FieldGroupProcessingWorkflow> next_;
};

void Strings(qz::yajl::Emitter& out, const std::vector<std::string>& values) {
  out.OpenArray();
  for (const std::string& value : values) out.String(value);
  out.CloseArray();
}

void Size(qz::yajl::Emitter& out, int width, int height) {
  out.OpenArray();
  out.Int(width);
  out.Int(height);
  out.CloseArray();
}

class ModelPrinter {
 public:
  explicit ModelPrinter(qz::yajl::Emitter& out) : out_(out) {}

  void Document(const tolvex_internal::Document& document) {
    out_.OpenObject();
    out_.Field("description", document.GetDescription());
    out_.Field("has_rfid", document.GetHasRfid());
    out_.Field("name", document.GetName());
    out_.Key("prado_links");
    const std::set<std::string> links = document.GetPradoLinks();
    Strings(out_, {links.begin(), links.end()});
    out_.Key("templates");
    out_.OpenObject();
    for (const std::string& key : document.GetTemplateNames()) {
      out_.Key(key);
      Template(document, key);
    }
    out_.CloseObject();
    out_.Key("thresholds");
    out_.OpenObject();
    for (const auto& [field, threshold] : document.GetCumulativeConfidenceThresholds()) out_.Field(field, threshold);
    out_.CloseObject();
    out_.Key("types");
    const std::set<std::string> types = document.GetDataPostprocessor()->GetDocumentTypes();
    Strings(out_, {types.begin(), types.end()});
    out_.CloseObject();
  }

 private:
  void Template(const tolvex_internal::Document& document, const std::string& key) {
    const DocumentTemplate& tpl = *document.GetTemplate(key);
    out_.OpenObject();
    out_.Key("config");
    out_.OpenObject();
    out_.Field("name", tpl.GetConfiguration()->GetName());
    out_.Key("size_px");
    Size(out_, tpl.GetConfiguration()->GetSizePx().width, tpl.GetConfiguration()->GetSizePx().height);
    out_.CloseObject();
    out_.Key("field_groups");
    out_.OpenObject();
    for (const std::string& name : tpl.GetFieldGroupNames()) {
      const DocumentFieldGroup& group = *tpl.GetFieldGroup(name);
      out_.Key(name);
      out_.OpenObject();
      out_.Field("lead_spectrum_type", group.GetLeadSpectrumType());
      out_.Key("names");
      Strings(out_, {group.GetNames().document_name, group.GetNames().template_key, group.GetNames().item_name});
      const auto id = processors_.emplace(group.GetWorkflow().get(), processors_.size()).first->second;
      out_.Field("processor", "p" + std::to_string(id));
      out_.CloseObject();
    }
    out_.CloseObject();
    out_.Key("fields");
    out_.OpenObject();
    for (const std::string& name : tpl.GetFieldNames()) {
      const qz::fpw::DocumentField& field = *tpl.GetField(name);
      out_.Key(name);
      out_.OpenObject();
      out_.Field("document", field.GetFieldInfo().document_name);
      out_.Field("lead_spectrum_type", field.GetLeadSpectrumType());
      out_.Field("name", field.GetName());
      out_.Field("ppmm", field.GetPpmm());
      out_.Field("template", field.GetFieldInfo().template_name);
      out_.CloseObject();
    }
    out_.CloseObject();
    out_.Field("key", document.IsKeyTemplate(key));
    const TmplPostprocessor& stage = *document.GetTemplatePostprocessor(key);
    out_.Key("postprocessor");
    out_.OpenObject();
    out_.Key("fields");
    Strings(out_, {stage.GetFields().begin(), stage.GetFields().end()});
    out_.Field("name", stage.GetName());
    out_.Field("template", stage.GetDocumentTemplate()->GetName());
    out_.CloseObject();
    out_.Key("size");
    Size(out_, tpl.GetSize().width, tpl.GetSize().height);
    out_.Key("zones");
    out_.OpenObject();
    for (const std::string& name : tpl.GetZoneNames()) {
      const qz::zpw::DocumentZoneConfiguration& zone = *tpl.GetZone(name);
      out_.Key(zone.GetZoneName());
      out_.OpenObject();
      out_.Field("document", zone.GetDocumentName());
      out_.Field("lead_spectrum_type", zone.GetLeadSpectrumType());
      out_.Field("template", zone.GetTemplateName());
      out_.CloseObject();
    }
    out_.CloseObject();
    out_.CloseObject();
  }

  qz::yajl::Emitter& out_;
  std::map<const void*, std::size_t> processors_;
};

}  // namespace

void RegisterAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    qz::id::RegisterEngineComponents();
    qz::arch::RegisterImpl<qz::zpw::ZoneProcessingWorkflow, Zone>("documents_test_zone");
    qz::arch::RegisterImpl<qz::fpw::FieldProcessingWorkflow, qz::fpw::DummyFieldProcessingWorkflow>("image");
    qz::arch::RegisterImpl<FieldGroupProcessingWorkflow, Group>("documents_test_group");
  });
}

Bundle Bundle::Folder() {
  RegisterAll();
  return {TestBundle::Folder(kDataDir)};
}

Bundle Bundle::Zip() {
  RegisterAll();
  return {TestBundle::Zip(kDataDir)};
}

std::string PrintModel(const DocumentCollection& collection, const std::vector<std::string>& document_names) {
  std::ostringstream text;
  {
    qz::yajl::Emitter out(&text);
    ModelPrinter printer(out);
    out.OpenObject();
    out.Key("documents");
    out.OpenObject();
    std::set<std::string> names(document_names.begin(), document_names.end());
    for (const std::string& name : names) {
      out.Key(name);
      printer.Document(*collection.GetDocumentGroup(name));
    }
    out.CloseObject();
    out.Key("resolved");
    out.OpenObject();
    for (const std::string& type : collection.GetDocumentTypes()) out.Field(type, collection.ResolveDocumentName(type));
    out.CloseObject();
    out.CloseObject();
  }
  return text.str();
}

}  // namespace tolvex_internal::testing
