// The zones and fields of the templates found on a frame: one task per zone
// (each on its own field map, segmentation record, template copy and
// verdict flags, so parallel tasks share nothing they write), merged in zone
// name order afterwards; then one task per physical field.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "arch/task_group.h"
#include "common/plane_transform.h"
#include "common/projective_transform.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"
#include "recognizer/session/field_task.h"
#include "recognizer/session/utils/rect_attributes.h"
#include "recognizer/session/utils/rect_helpers.h"
#include "recognizer/session/recognizer_session.h"

namespace tolvex_internal {

namespace {

using qz::utils::ImageOverlaysContainer;
using qz::utils::OverlayType;
using TaskGroup = qz::arch::parallel_internal::TbbParallelUtils::TaskGroup;

// Half away from zero.
std::int32_t Round(double x) { return static_cast<std::int32_t>(x > 0 ? x + 0.5 : x - 0.5); }

// An image side computed from sizes that outside data may set to zero (a
// finder result without size, a field image of no pixels): a positive
// 32-bit size, or std::invalid_argument naming the field.
std::int32_t ImageSide(double x, const std::string& field, bool round) {
  if (!(x >= 1.0 - (round ? 0.5 : 0.0)) || !(x < 2147483647.0)) {
    throw std::invalid_argument("PhysicalField " + field + " has no valid image size");
  }
  return round ? Round(x) : static_cast<std::int32_t>(x);
}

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

double Distance(const qz::pnt2<std::int32_t>& p, const qz::pnt2<std::int32_t>& q) {
  const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

qz::fpw::FieldQuad TruncatedInt(const MinQuad2f& q) {
  const auto t = [](float v) { return static_cast<std::int32_t>(v); };
  return qz::fpw::FieldQuad{{t(q.a.x), t(q.a.y)}, {t(q.b.x), t(q.b.y)}, {t(q.c.x), t(q.c.y)}, {t(q.d.x), t(q.d.y)}};
}

bool Outside(const qz::pnt2<std::int32_t>& p, std::int32_t width, std::int32_t height) {
  return p.x < 0 || p.y < 0 || p.x > width || p.y > height;
}

// Moves the top corners up and the bottom corners down by the fractions of
// their sides, and pulls them back by bisection where they leave the frame.
void ExpandQuadByPaddings(qz::fpw::FieldQuad& quad, double& top, double& bottom, std::int32_t width,
                          std::int32_t height, const qz::geo::ProjectiveTransformF& transform) {
  const qz::fpw::FieldQuad o = quad;
  const auto moved = [](const qz::pnt2<std::int32_t>& from, const qz::pnt2<std::int32_t>& away, double fraction) {
    return qz::pnt2<std::int32_t>{from.x + static_cast<std::int32_t>((from.x - away.x) * fraction),
                                  from.y + static_cast<std::int32_t>((from.y - away.y) * fraction)};
  };
  quad.a = moved(o.a, o.d, top);
  quad.b = moved(o.b, o.c, top);
  quad.c = moved(o.c, o.b, bottom);
  quad.d = moved(o.d, o.a, bottom);
  const qz::fpw::FieldQuad mapped = TruncatedInt(qz::geo::TransformQuadrangle(transform, ToFloat(quad)));
  if (Outside(mapped.a, width, height) || Outside(mapped.b, width, height)) {
    FitTopExtension(o, quad, top, width, height, transform);
  }
  if (Outside(mapped.c, width, height) || Outside(mapped.d, width, height)) {
    FitBottomExtension(o, quad, bottom, width, height, transform);
  }
}

// Checks and places one returned field of a zone: its quadrangle on the
// frame (false when degenerate: the field is dropped), its segmentation
// entries, and, for a field the zone did not cut out, the size and the
// projection of its image from the frame.
bool PlaceZoneField(qz::fpw::PhysicalField& field, const std::string& name, const std::string& out,
                    const qz::zpw::DocumentZoneConfiguration& zone, const DocumentTemplate& document_template,
                    const qz::tplfinder::Template& copy, std::shared_ptr<ImageOverlaysContainer>& frame,
                    bool source_resolution, OverlayType lead, SegmentationResult& segmentation) {
  if (!field.GetImage()) field.GetImage() = ImageOverlaysContainer::Create();
  std::shared_ptr<ImageOverlaysContainer>& image = field.GetImage();
  const bool described = document_template.HasField(out);
  double top = 0.0, bottom = 0.0;
  if (described && !HasWorkingImage(field)) {
    const qz::fpw::FieldPaddings paddings = document_template.GetField(out)->GetFieldPaddings();
    if (paddings.first != 0.0f || paddings.second != 0.0f) {
      top = paddings.first;
      bottom = paddings.second;
      const PixImg& working = frame->GetLeadOverlayRef();
      ExpandQuadByPaddings(field.GetQuadrangle(), top, bottom, working.width, working.height, field.GetTransform());
    }
  }
  const MinQuad2f q = Truncated(qz::geo::TransformQuadrangle(field.GetTransform(), ToFloat(field.GetQuadrangle())));
  if (!qz::geo::IsNondegenerateQuad(ToDouble(q))) return false;
  segmentation.image_quadrangles[out] = ToDouble(q);
  const auto& configuration = document_template.GetConfiguration();
  const qz::size2<double> size_mm = configuration ? configuration->GetSizeMm() : qz::size2<double>{0.0, 0.0};
  const bool known_mm = size_mm.width >= 1e-6 && size_mm.height >= 1e-6;
  if (!zone.GetUseSourceImage()) {
    segmentation.template_quadrangles[out] = ToDouble(field.GetQuadrangle());
  } else if (known_mm) {
    const MinSize px = configuration->GetSizePx();
    const MinQuad2d rectangle{{0.0, 0.0},
                              {static_cast<double>(px.width), 0.0},
                              {static_cast<double>(px.width), static_cast<double>(px.height)},
                              {0.0, static_cast<double>(px.height)}};
    const qz::geo::ProjectiveTransformD to_frame(rectangle, copy.quad.quad);
    segmentation.template_quadrangles[out] = qz::geo::TransformQuadrangle(to_frame.GetInverse(), ToDouble(q));
  }
  if (HasWorkingImage(field)) return true;

  if (image->GetWidth() == -1 || image->GetHeight() == -1) {
    throw std::runtime_error("PhysicalField " + name + "(" + out +
                             "): image has not been extracted by zone processing, and the sizes has not been "
                             "initialized");
  }
  if (!described) {
    throw std::runtime_error("PhysicalField " + out +
                             " marked as required, but there is no such field registered anywhere in document "
                             "templates");
  }
  const std::unique_ptr<qz::fpw::DocumentField>& description = document_template.GetField(out);
  const qz::fpw::FieldPaddings paddings = description->GetFieldPaddings();
  const bool padded = paddings.first != 0.0f || paddings.second != 0.0f;
  if (padded) {
    const double h = image->GetHeight();
    image->SetSize(image->GetWidth(), ImageSide(h * (top + bottom) + h, out, false));
  }
  const qz::fpw::FieldQuad& fq = field.GetQuadrangle();
  const double lt = static_cast<std::int32_t>(Distance(fq.b, fq.a));
  const double ll = static_cast<std::int32_t>(Distance(fq.d, fq.a));
  const std::int32_t const_height = configuration ? configuration->GetConstFieldHeight() : 0;
  const qz::common::Size nominal = document_template.GetSize();
  if (zone.HasSizeOverride()) {
    const MinSize wo = zone.GetSizeOverride();
    const double w0 = image->GetWidth(), h0 = image->GetHeight();
    const std::size_t bands = zone.GetBands().size() + zone.GetRelativeBands().size();
    if (bands == 1 && zone.GetBands().size() == 1) {
      const qz::zpw::ZoneBand& band = zone.GetBands()[0];
      const double length = Distance({band.x0, band.y0}, {band.x1, band.y1});
      image->SetSize(ImageSide(w0 * length / wo.width, out, true), ImageSide(h0 * band.thickness / wo.height, out, true));
    } else if (bands == 0 && known_mm) {
      image->SetSize(ImageSide(w0 * nominal.width / wo.width, out, true),
                     ImageSide(h0 * nominal.height / wo.height, out, true));
    } else if (bands == 0 && const_height != 0) {
      image->SetSize(ImageSide(w0 * lt / wo.width, out, true), ImageSide(h0 * ll / wo.height, out, true));
    }
  }
  const double w1 = image->GetWidth(), h1 = image->GetHeight();
  if (w1 <= 0 || h1 <= 0) throw std::invalid_argument("PhysicalField " + out + " has no valid image size");
  const float scale = description->GetScale();
  std::int32_t width, height;
  if (known_mm) {
    const double wt = nominal.width != 0 ? nominal.width : copy.type.size.width;
    const double ht = nominal.height != 0 ? nominal.height : copy.type.size.height;
    if (wt <= 0 || ht <= 0) throw std::invalid_argument("PhysicalField " + out + " lies on a template without size");
    const double ppmm = description->GetPpmm();
    width = ImageSide(w1 / wt * size_mm.width * ppmm * scale, out, true);
    height = ImageSide(h1 / ht * size_mm.height * ppmm * scale, out, true);
  } else if (const_height != 0 && ll != 0) {
    height = ImageSide(scale * static_cast<float>(const_height), out, false);
    const std::int64_t ratio = static_cast<std::int64_t>(lt) * const_height / static_cast<std::int64_t>(ll);
    width = ImageSide(scale * static_cast<float>(ratio), out, false);
  } else {
    width = ImageSide(static_cast<float>(w1) * scale, out, true);
    height = ImageSide(static_cast<float>(h1) * scale, out, true);
  }
  const auto qi = TruncatedInt(q);
  if (source_resolution && (field.GetType() == qz::fpw::PhysicalField::kImageField ||
                            field.GetType() == qz::fpw::PhysicalField::kTemplateImageField)) {
    const double l = ImageSide(0.5 * std::max(Distance(qi.b, qi.c) + Distance(qi.d, qi.a),
                                              Distance(qi.a, qi.b) + Distance(qi.c, qi.d)),
                               out, true);
    if (w1 > h1) {
      width = static_cast<std::int32_t>(l);
      height = ImageSide(h1 * l / w1, out, true);
    } else {
      height = static_cast<std::int32_t>(l);
      width = ImageSide(w1 * l / h1, out, true);
    }
  }
  if (zone.GetKeepOriginalRatio()) {
    const double side = static_cast<std::int32_t>(Distance(qi.d, qi.a));
    width = ImageSide(static_cast<std::int32_t>(Distance(qi.b, qi.a)) * static_cast<double>(height) / side, out, true);
  }
  image->AddProjToQuadParent(frame, width, height, q);
  const std::string& spectrum = zone.GetLeadSpectrumType();
  if (spectrum == "ir" || spectrum == "uv") image->SetLeadOverlayType(lead);
  if (padded) {
    const double h = height;
    if (top != 0.0) field.GetTopPadding() = static_cast<std::int32_t>(h * top / (top + 1 + bottom));
    if (bottom != 0.0) field.GetBottomPadding() = static_cast<std::int32_t>(h * bottom / (1 + top + bottom));
  }
  return true;
}

// The whole template as a field named after it (kind 2): the frame warped
// to the template's size, or, in source resolution, the field alone (its
// image is projected from the frame by the caller). A template without size
// gets none; an existing field of that name keeps its members and gets the
// new image.
void ExtractFullTemplateImage(qz::fpw::PhysicalFieldMap& fields, const PixImg& rgb_image,
                              const std::unique_ptr<DocumentTemplate>& tpl, const qz::zpw::RoiExtractorInfo& roi,
                              bool source_resolution) {
  const qz::common::Size size = tpl->GetSize();
  if (size.width <= 0 || size.height <= 0) return;
  const auto insert = [&] {
    return fields
        .try_emplace(tpl->GetName(), qz::fpw::PhysicalField::kTemplateImageField, tpl->GetName(), qz::ocr::OcrField(),
                     qz::fpw::FieldQuad{})
        .first;
  };
  if (source_resolution) {
    insert();
    return;
  }
  piximg::ImageGuard tpl_image;
  PIXIMG_CALL(piximg::CloneResizedPrototype( tpl_image.get(), rgb_image, tpl->GetSize().width, tpl->GetSize().height));
  roi.FullImage(tpl_image.get(), rgb_image);
  auto field = insert();
  if (!field->second.GetImage()) field->second.GetImage() = ImageOverlaysContainer::Create();
  CORE_CALL(field->second.GetImage()->AddWorkingOverlay<std::uint8_t>(tpl_image.get(), false));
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
  const bool source_resolution = OptionIs("extractImageFieldsInSourceResolution", "true");
  const bool forensic_zones = qz::utils::IsForensicZonesEnabled(settings_.options);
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
        const OverlayType lead = ImageOverlaysContainer::GetOvTypeByImgProcType(zone->GetLeadSpectrumType());
        qz::zpw::RoiExtractorInfo context = roi;
        context.ComputeBandSizes(zone);
        qz::fpw::PhysicalFieldMap returned;
        session.Process(returned, container, context, zone, mine.copy);
        if (std::shared_ptr<qz::zpw::ZoneFeedback> feedback = session.GetFeedback()) {
          const std::map<std::string, MinQuad2d> quadrangles = std::move(*feedback);
          feedback->clear();
          ReportFeedback(quadrangles);
        }
        if (forensic_zones) {
          for (auto& [name, field] : returned) {
            qz::ocr::OcrField& value = field.GetOcrField();
            if (value.attributes.count("checked_zones") != 0 ||
                qz::ocr::OcrString::GetBestString(value.value) == "undefined") {
              continue;
            }
            utils::AddZoneBandsAttribute(value, zone->GetTemplateName(), zone->GetBands(), zone->GetLeadSpectrumType());
          }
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
            if (!PlaceZoneField(field, name, out, *zone, *document_template, mine.copy, container, source_resolution,
                                lead, mine.segmentation)) {
              continue;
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

    if (OptionIs("extractTemplateImages", "true")) {
      qz::fpw::PhysicalFieldMap& target = fields_by_template[found.type.str];
      ExtractFullTemplateImage(target, container->GetLeadOverlayRef(), document_template, roi, source_resolution);
      if (source_resolution && nominal.width > 0 && nominal.height > 0) {
        auto whole = target.find(document_template->GetName());
        if (whole != target.end()) {
          if (!whole->second.GetImage()) whole->second.GetImage() = ImageOverlaysContainer::Create();
          const MinQuad2d& tq = found.quad.quad;
          const MinQuad2f truncated{
              {static_cast<float>(static_cast<std::int32_t>(tq.a.x)), static_cast<float>(static_cast<std::int32_t>(tq.a.y))},
              {static_cast<float>(static_cast<std::int32_t>(tq.b.x)), static_cast<float>(static_cast<std::int32_t>(tq.b.y))},
              {static_cast<float>(static_cast<std::int32_t>(tq.c.x)), static_cast<float>(static_cast<std::int32_t>(tq.c.y))},
              {static_cast<float>(static_cast<std::int32_t>(tq.d.x)), static_cast<float>(static_cast<std::int32_t>(tq.d.y))}};
          const MinRect rect = utils::QuadNominalRect(tq);
          whole->second.GetImage()->AddProjToQuadParent(container, rect.width, rect.height, truncated);
        }
      }
    }

    SegmentationResult& record = segmentation_results.emplace_back();
    for (auto& [zone_name, mine] : work) {
      auto& target = fields_by_template[found.type.str];
      for (auto& [name, field] : mine.fields) target.insert_or_assign(name, std::move(field));
      for (const auto& [name, q] : mine.segmentation.image_quadrangles) record.image_quadrangles[name] = q;
      for (const auto& [name, q] : mine.segmentation.template_quadrangles) record.template_quadrangles[name] = q;
      record.has_fields = record.has_fields || mine.segmentation.has_fields;
    }
    // The fields the template finder recognised while finding the template:
    // "photo" in frame pixels, every other field in template pixels.
    bool stored = false;
    for (const qz::tplfinder::FinderField& finder_field : found.fields) {
      const std::string& name = finder_field.name;
      if (requested.count(name) == 0 || finished.count(name) != 0) continue;
      const qz::fpw::FieldQuad q0 = TruncatedInt(MinQuad2f{
          {static_cast<float>(finder_field.field_quad.a.x), static_cast<float>(finder_field.field_quad.a.y)},
          {static_cast<float>(finder_field.field_quad.b.x), static_cast<float>(finder_field.field_quad.b.y)},
          {static_cast<float>(finder_field.field_quad.c.x), static_cast<float>(finder_field.field_quad.c.y)},
          {static_cast<float>(finder_field.field_quad.d.x), static_cast<float>(finder_field.field_quad.d.y)}});
      const bool photo = name == "photo";
      qz::fpw::PhysicalField field(photo ? qz::fpw::PhysicalField::kImageField : qz::fpw::PhysicalField::kTextField,
                                   name, finder_field.field, q0);
      const MinQuad2f q = photo ? ToFloat(q0) : Truncated(qz::geo::TransformQuadrangle(roi.GetTemplateTransform(), ToFloat(q0)));
      if (!qz::geo::IsNondegenerateQuad(ToDouble(q))) continue;
      record.image_quadrangles[name] = ToDouble(q);
      record.template_quadrangles[name] = ToDouble(q0);
      std::shared_ptr<ImageOverlaysContainer>& image = field.GetImage();
      image->SetSize(finder_field.image_size.width, finder_field.image_size.height);
      if (!HasWorkingImage(field)) {
        if (image->GetWidth() == -1 || image->GetHeight() == -1) {
          throw std::runtime_error("TplFinder fields extraction: field " + name +
                                   ": image has not been extracted by zone processing, and the sizes has not been "
                                   "initialized");
        }
        if (!document_template->HasField(name)) {
          throw std::runtime_error("TplFinder fields extraction: PhysicalField " + name +
                                   " marked as required, but there is no such field registered anywhere in "
                                   "document templates");
        }
        const std::unique_ptr<qz::fpw::DocumentField>& description = document_template->GetField(name);
        const double w = image->GetWidth(), h = image->GetHeight();
        const float scale = description->GetScale();
        const qz::size2<double> size_mm =
            configuration ? configuration->GetSizeMm() : qz::size2<double>{0.0, 0.0};
        std::int32_t width, height;
        if (size_mm.width >= 1e-6 && size_mm.height >= 1e-6) {
          const double wt = nominal.width != 0 ? nominal.width : found.type.size.width;
          const double ht = nominal.height != 0 ? nominal.height : found.type.size.height;
          if (wt <= 0 || ht <= 0) {
            throw std::invalid_argument("PhysicalField " + name + " lies on a template without size");
          }
          width = ImageSide(w / wt * size_mm.width * description->GetPpmm() * scale, name, true);
          height = ImageSide(h / ht * size_mm.height * description->GetPpmm() * scale, name, true);
        } else {
          width = ImageSide(static_cast<float>(w) * scale, name, true);
          height = ImageSide(static_cast<float>(h) * scale, name, true);
        }
        image->AddProjToQuadParent(container, width, height, q);
      }
      fields_by_template[found.type.str].insert_or_assign(name, std::move(field));
      stored = true;
    }
    if (!found.confirmed && stored) found.confirmed = true;
    if (fields_by_template.count(found.type.str) != 0 && fields_by_template[found.type.str].empty() &&
        !OptionIs("extractTemplateImages", "true")) {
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
