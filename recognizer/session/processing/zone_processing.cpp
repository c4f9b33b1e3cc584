// The zones and fields of the templates found on a frame: one task per zone
// (each on its own field map, segmentation record, template copy and
// verdict flags, so parallel tasks share nothing they write), merged in zone
// name order afterwards; then one task per physical field.

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "arch/task_group.h"
#include "common/plane_transform.h"
#include "common/projective_transform.h"
#include "piximg/record.h"
#include "recognizer/session/field_task.h"
#include "recognizer/session/recognizer_session.h"

namespace tolvex_internal {

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using TaskGroup = qz::arch::parallel_internal::TbbParallelUtils::TaskGroup;

// Half away from zero.
std::int32_t Round(double x) { return static_cast<std::int32_t>(x > 0 ? x + 0.5 : x - 0.5); }

bool HasWorkingImage(const qz::fpw::PhysicalField& field) {
  return field.GetImage() && field.GetImage()->GetLeadOverlayType() != OverlayType::COUNT;
}

MinQuad2f ToFloat(const qz::fpw::FieldQuad& q) {
  return MinQuad2f{{static_cast<float>(q.a.x), static_cast<float>(q.a.y)},
                   {static_cast<float>(q.b.x), static_cast<float>(q.b.y)},
                   {static_cast<float>(q.c.x), static_cast<float>(q.c.y)},
                   {static_cast<float>(q.d.x), static_cast<float>(q.d.y)}};
}

template <typename T>
MinQuad2d ToDouble(const qz::quad2<T>& q) {
  return MinQuad2d{{static_cast<double>(q.a.x), static_cast<double>(q.a.y)},
                   {static_cast<double>(q.b.x), static_cast<double>(q.b.y)},
                   {static_cast<double>(q.c.x), static_cast<double>(q.c.y)},
                   {static_cast<double>(q.d.x), static_cast<double>(q.d.y)}};
}

MinQuad2f Truncated(const MinQuad2f& q) {
  const auto t = [](float v) { return static_cast<float>(static_cast<std::int32_t>(v)); };
  return MinQuad2f{{t(q.a.x), t(q.a.y)}, {t(q.b.x), t(q.b.y)}, {t(q.c.x), t(q.c.y)}, {t(q.d.x), t(q.d.y)}};
}

// What one zone task reads and writes; owned by ProcessZonesOnTemplates.
struct ZoneWork {
  qz::fpw::PhysicalFieldMap fields;
  SegmentationResult segmentation;
  qz::tplfinder::Template copy;
  int confirmed = 0;
  int rejected = 0;
};

}  // namespace

void TolvexRecognizerConcreteSession::ProcessZonesOnTemplates(
    FieldsByTemplate& fields_by_template, SegmentationResults& segmentation_results,
    std::shared_ptr<ImageOverlaysContainer>& container, qz::tplfinder::TplFinderResult& result,
    const std::string& document_type) {
  if (!container || !container->IsAvailable(container->GetLeadOverlayType()) ||
      piximg::AssureImageIsAllocated(container->GetLeadOverlayRef()) < 0) {
    throw std::invalid_argument("TolvexRecognizerConcreteSession::" + std::string(31, ' ') +
                                "ProcessZonesOnTemplates zone image is invalid");
  }
  if (result.variants.empty()) return;
  auto& variant = result.variants[0];
  segmentation_results.reserve(segmentation_results.size() + variant.size());
  TaskGroup tasks(qz::arch::parallel_internal::TbbParallelUtils::GetMaxConcurrency(), 0, false);
  const std::shared_ptr<Document>& document = resources_->documents->GetDocumentGroup(document_type);
  const bool parallel = settings_.options.at("enableMultiThreading") == "true";
  const std::set<std::string>& finished = postprocessing_.document_result_field_sets.at(document_type);
  auto& sessions = zone_sessions_[document_type];

  for (std::size_t index = 0; index < variant.size(); ++index) {
    qz::tplfinder::Template& found = variant[index];
    const std::unique_ptr<DocumentTemplate>& document_template = document->GetTemplate(found.type.str);
    const qz::common::Size nominal = document_template->GetSize();
    MinSize size{nominal.width, nominal.height};
    if (size.width == 0 && size.height == 0) size = found.type.size;
    if (!qz::geo::IsNondegenerateQuad(found.quad.quad)) continue;
    if (size.width <= 0 || size.height <= 0) {
      throw std::invalid_argument("TolvexRecognizerConcreteSession::ProcessZonesOnTemplates: template " +
                                  found.type.str + " has no size");
    }

    qz::zpw::RoiExtractorInfo roi;
    roi.SetTemplate(found);
    roi.SetRelativeSize(MinSize{nominal.width, nominal.height});
    const MinQuad2f quad{{static_cast<float>(found.quad.quad.a.x), static_cast<float>(found.quad.quad.a.y)},
                         {static_cast<float>(found.quad.quad.b.x), static_cast<float>(found.quad.quad.b.y)},
                         {static_cast<float>(found.quad.quad.c.x), static_cast<float>(found.quad.quad.c.y)},
                         {static_cast<float>(found.quad.quad.d.x), static_cast<float>(found.quad.quad.d.y)}};
    const MinQuad2f rectangle{{0.0f, 0.0f},
                              {static_cast<float>(size.width), 0.0f},
                              {static_cast<float>(size.width), static_cast<float>(size.height)},
                              {0.0f, static_cast<float>(size.height)}};
    roi.SetTemplateTransform(qz::geo::ProjectiveTransformF(rectangle, quad));
    roi.SetTemplateInfo(document_template->GetConfiguration());
    for (const std::string& name : document_template->GetFieldNames()) {
      roi.AddField(name, document_template->GetField(name).get());
    }

    const std::vector<std::string> zone_names = document_template->GetZoneNames();
    const auto& configuration = document_template->GetConfiguration();
    const qz::zpw::ForensicFeaturesPtr forensic = configuration ? configuration->GetForensicFeatures() : nullptr;
    for (const std::string& zone_name : zone_names) {
      if (sessions.count(zone_name) != 0) continue;
      const auto& zone = document_template->GetZone(zone_name);
      auto spawned = zone->GetWorkflow()->SpawnSession(options_snapshot_, forensic);
      spawned->ResetFeedback();
      sessions.emplace(zone_name, std::move(spawned));
    }
    const std::set<std::string>& requested = postprocessing_.template_field_sets.at(found.type.str);
    std::map<std::string, ZoneWork> work;
    for (const std::string& zone_name : zone_names) work[zone_name].copy = found;

    for (const std::string& zone_name : zone_names) {
      const auto& zone = document_template->GetZone(zone_name);
      qz::zpw::ZoneProcessingWorkflowSession& session = *sessions.at(zone_name);
      bool runs = zone->GetForceProcessing();
      for (const std::string& name : session.GetZoneSupportedFields()) {
        const std::string out = zone->GetOutputFieldName(name);
        runs = runs || (requested.count(out) != 0 && finished.count(out) == 0);
      }
      if (!runs) continue;
      ZoneWork& mine = work[zone_name];
      auto task = [&, zone_name] {
        qz::zpw::RoiExtractorInfo context = roi;
        context.ComputeBandSizes(zone);
        qz::fpw::PhysicalFieldMap returned;
        session.Process(returned, container, context, zone, mine.copy);
        if (std::shared_ptr<qz::zpw::ZoneFeedback> feedback = session.GetFeedback()) {
          const std::map<std::string, MinQuad2d> quadrangles = std::move(*feedback);
          feedback->clear();
          ReportFeedback(quadrangles);
        }
        mine.confirmed = mine.copy.confirmed ? 1 : 0;
        mine.rejected = mine.copy.excluded ? 1 : 0;
        if (returned.empty()) return;
        mine.segmentation.has_fields = true;
        for (auto& [name, field] : returned) {
          const std::string out = zone->GetOutputFieldName(name);
          if (!zone->GetForceProcessing() && (requested.count(out) == 0 || finished.count(out) != 0)) continue;
          const std::int32_t kind = field.GetType();
          if (kind != qz::fpw::PhysicalField::kValueField && kind != qz::fpw::PhysicalField::kAnimationField) {
            const MinQuad2f q = Truncated(qz::geo::TransformQuadrangle(field.GetTransform(), ToFloat(field.GetQuadrangle())));
            if (!qz::geo::IsNondegenerateQuad(ToDouble(q))) continue;
            mine.segmentation.image_quadrangles[out] = ToDouble(q);
            if (!zone->GetUseSourceImage()) mine.segmentation.template_quadrangles[out] = ToDouble(field.GetQuadrangle());
            if (!HasWorkingImage(field)) {
              if (!field.GetImage()) field.GetImage() = ImageOverlaysContainer::Create();
              std::shared_ptr<ImageOverlaysContainer>& image = field.GetImage();
              if (image->GetWidth() == -1 || image->GetHeight() == -1) {
                throw std::runtime_error("PhysicalField " + name + "(" + out +
                                         "): image has not been extracted by zone processing, and the sizes has "
                                         "not been initialized");
              }
              if (!document_template->HasField(out)) {
                throw std::runtime_error("PhysicalField " + out +
                                         " marked as required, but there is no such field registered anywhere in "
                                         "document templates");
              }
              const auto& description = document_template->GetField(out);
              const float scale = description->GetScale();
              const std::int32_t width = Round(static_cast<float>(image->GetWidth()) * scale);
              const std::int32_t height = Round(static_cast<float>(image->GetHeight()) * scale);
              if (width <= 0 || height <= 0) {
                throw std::runtime_error("PhysicalField " + out + " has an empty image size");
              }
              image->AddProjToQuadParent(container, width, height, q);
              const std::string& spectrum = zone->GetLeadSpectrumType();
              if (spectrum == "ir" || spectrum == "uv") {
                image->SetLeadOverlayType(ImageOverlaysContainer::GetOvTypeByImgProcType(spectrum));
              }
            }
          }
          mine.fields.insert_or_assign(out, std::move(field));
        }
      };
      if (parallel) {
        tasks.ScheduleTask(task);
      } else {
        task();
      }
    }
    if (parallel) tasks.RunScheduledTasks();

    bool confirmed = false, rejected = false;
    for (const auto& [zone_name, mine] : work) {
      confirmed = confirmed || mine.confirmed == 1;
      rejected = rejected || mine.rejected == 1;
    }
    if (!found.confirmed && confirmed) found.confirmed = true;
    if (found.excluded) continue;
    if (rejected) {
      found.excluded = true;
      continue;
    }

    SegmentationResult& record = segmentation_results.emplace_back();
    for (auto& [zone_name, mine] : work) {
      auto& target = fields_by_template[found.type.str];
      for (auto& [name, field] : mine.fields) target.insert_or_assign(name, std::move(field));
      for (const auto& [name, q] : mine.segmentation.image_quadrangles) record.image_quadrangles[name] = q;
      for (const auto& [name, q] : mine.segmentation.template_quadrangles) record.template_quadrangles[name] = q;
      record.has_fields = record.has_fields || mine.segmentation.has_fields;
    }
    if (fields_by_template.count(found.type.str) != 0 && fields_by_template[found.type.str].empty()) {
      fields_by_template.erase(found.type.str);
    }
  }
  std::erase_if(variant, [](const qz::tplfinder::Template& found) { return found.excluded; });
}

void TolvexRecognizerConcreteSession::ProcessFieldsOnTemplates(qz::tplfinder::TplFinderResult& result,
                                                               std::shared_ptr<ImageOverlaysContainer>& container,
                                                               FieldsByTemplate& fields,
                                                               const std::string& document) {
  if (OptionIs("enableForensics", "true")) {
    const auto threshold = settings_.options.find("DPIThreshold");
    AddDpiCheckField(result, fields, threshold == settings_.options.end() ? 125 : ReadDecimalOption(threshold->second),
                     qz::utils::IsForensicZonesEnabled(settings_.options));
  }
  ProcessFieldGroups(fields, container, result, document);
  if (result.variants.empty()) return;
  for (const auto& found : result.variants[0]) {
    ProcessPhysicalFields(found.type.str, fields[found.type.str], container, document);
  }
}

void TolvexRecognizerConcreteSession::ProcessFieldGroups(FieldsByTemplate& fields,
                                                         std::shared_ptr<ImageOverlaysContainer>& container,
                                                         const qz::tplfinder::TplFinderResult& result,
                                                         const std::string& document_type) {
  const std::shared_ptr<Document>& document = resources_->documents->GetDocumentGroup(document_type);
  if (result.variants.empty()) return;
  auto& sessions = field_group_sessions_[document_type];
  for (const auto& found : result.variants[0]) {
    const std::unique_ptr<DocumentTemplate>& document_template = document->GetTemplate(found.type.str);
    for (const std::string& name : document_template->GetFieldGroupNames()) {
      const std::unique_ptr<DocumentFieldGroup>& group = document_template->GetFieldGroup(name);
      auto& session = sessions[name];
      session = group->GetWorkflow()->SpawnSession(settings_snapshot_);
      const std::string spectrum = group->GetLeadSpectrumType();
      const OverlayType type = spectrum == "vis" ? container->GetLeadOverlayType()
                                                 : ImageOverlaysContainer::GetOvTypeByImgProcType(spectrum);
      if (!container->IsAvailable(type)) continue;
      session->ProcessFieldGroup(fields[found.type.str], document_template, group, *container->GetPtr(type));
    }
  }
}

void TolvexRecognizerConcreteSession::ProcessPhysicalFields(const std::string& template_name,
                                                            qz::fpw::PhysicalFieldMap& fields,
                                                            std::shared_ptr<ImageOverlaysContainer>& container,
                                                            const std::string& document_type) {
  const std::shared_ptr<Document>& document = resources_->documents->GetDocumentGroup(document_type);
  const bool parallel = settings_.options.at("enableMultiThreading") == "true";
  TaskGroup tasks(qz::arch::parallel_internal::TbbParallelUtils::GetMaxConcurrency(), 0, false);
  auto& sessions = field_sessions_[document_type];
  const std::unique_ptr<DocumentTemplate>& document_template = document->GetTemplate(template_name);
  for (auto& [name, field] : fields) {
    field.GetOcrField().attributes["CorrespondingRawFieldNames"] = name;
    if (!document_template->HasField(name)) {
      if (field.GetType() == qz::fpw::PhysicalField::kTemplateImageField) continue;
      throw std::runtime_error("Template " + template_name + " has no field " + name);
    }
    const std::unique_ptr<qz::fpw::DocumentField>& description = document_template->GetField(name);
    auto session = sessions.find(name);
    if (session == sessions.end()) {
      session = sessions.emplace(name, description->GetWorkflow()->SpawnSession(options_snapshot_)).first;
    }
    const FieldProcessingTask task(description, field, container, *session->second, name);
    if (parallel) {
      tasks.ScheduleTask(task);
    } else {
      task();
    }
  }
  if (parallel) tasks.RunScheduledTasks();
}

}  // namespace tolvex_internal
