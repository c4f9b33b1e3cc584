#include "recognizer/mrz_engine/mrz_zone_processor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "arch/component_storage.h"
#include "common/plane_transform.h"
#include "common/projective_transform.h"
#include "piximg/guarded_call.h"
#include "piximg/record.h"

template <>
std::shared_ptr<tolvex_internal::MrzInternalEngine> qz::arch::CreateComponent<tolvex_internal::MrzInternalEngine>(
    const qz::arch::FilePath& file) {
  return std::make_shared<tolvex_internal::MrzInternalEngine>(file);
}

namespace tolvex_internal {
namespace {

const char* const kStatus = "mrz_status";

std::int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

bool OptionIs(const qz::fpw::SessionOptionsPtr& options, const std::string& key, const std::string& value) {
  if (!options) return false;
  const auto it = options->find(key);
  return it != options->end() && it->second == value;
}

// Each image of the child: a view of the whole image of the same kind of
// its parent.
void ViewOfParent(const PixImg& src, PixImg& dst, const qz::utils::OverlayType&) {
  PIXIMG_CALL(piximg::GetRegion(dst, src, 0, 0, src.width, src.height));
}

}  // namespace

MrzZoneProcessor::MrzZoneProcessor(const qz::yajl::Node& settings, const qz::arch::FilePath& path)
    : engine_(std::make_shared<qz::arch::LazyComponent<MrzInternalEngine>>()) {
  try {
    engine_->SetPath(path / settings.Child("engine_settings_path").AsString());
    settings.Child("supported_document_types").ToVector(supported_document_types_);
    if (settings.HasChild("perform_rotation")) perform_rotation_ = settings.Child("perform_rotation").AsBool();
    if (settings.HasChild("perform_mrz_search")) perform_mrz_search_ = settings.Child("perform_mrz_search").AsBool();
    if (perform_mrz_search_) {
      mrz_search_tplfinder_ = (path / settings.Child("mrz_search_tplfinder").AsString())
                                  .GetComponent<qz::tplfinder::TplFinderEngineInteface>();
      check_tplfinder_has_result_ = settings.MaybeChild("check_tplfinder_has_result").AsBool(false);
    }
    if (settings.HasChild("common_zone_processor")) {
      const qz::yajl::Node common = settings.Child("common_zone_processor");
      if (common.IsObject())
        common_zone_processor_ = qz::arch::CreateFromConfig<qz::zpw::ZoneProcessingWorkflow>(common, path);
      else
        common_zone_processor_ = (path / common.AsString()).GetComponent<qz::zpw::ZoneProcessingWorkflow>();
    }
    extract_field_images_ = settings.MaybeChild("extract_field_images").AsBool(false);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("MrzZoneProcessor: failed to configure MrzInternalEngine: ") + e.what());
  }
}

std::unique_ptr<qz::zpw::ZoneProcessingWorkflow> MrzZoneProcessor::Create(const qz::yajl::Node& settings,
                                                                           const qz::arch::FilePath& path) const {
  return std::make_unique<MrzZoneProcessor>(settings, path);
}

std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> MrzZoneProcessor::SpawnSession(
    const qz::fpw::SessionOptionsPtr& options, const qz::zpw::ForensicFeaturesPtr&) const {
  std::set<std::string> types(supported_document_types_.begin(), supported_document_types_.end());
  std::shared_ptr<qz::tplfinder::TplFinderSession> search;
  if (mrz_search_tplfinder_) {
    qz::tplfinder::TplFinderSessionOptions request;
    request.templates = {"mrz:common"};
    if (options) {
      const auto it = options->find("allowedToHaveMrzReject");
      if (it != options->end()) request.options[it->first] = it->second;
    }
    search = mrz_search_tplfinder_->SpawnSession(request, nullptr);
  }
  std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> common;
  if (common_zone_processor_) common = common_zone_processor_->SpawnSession(options, nullptr);
  return std::make_unique<MrzZoneProcessorSession>(options, extract_field_images_, perform_rotation_,
                                                   perform_mrz_search_, check_tplfinder_has_result_, engine_,
                                                   std::move(types), std::move(search), std::move(common));
}

MrzZoneProcessorSession::MrzZoneProcessorSession(
    const qz::fpw::SessionOptionsPtr& options, bool extract_field_images, bool perform_rotation,
    bool perform_mrz_search, bool check_tplfinder_has_result,
    std::shared_ptr<qz::arch::LazyComponent<MrzInternalEngine>> engine, std::set<std::string> document_types,
    std::shared_ptr<qz::tplfinder::TplFinderSession> search_session,
    std::unique_ptr<qz::zpw::ZoneProcessingWorkflowSession> common_session)
    : ZoneProcessingWorkflowSession(options),
      extract_field_images_(extract_field_images),
      perform_rotation_(perform_rotation),
      perform_mrz_search_(perform_mrz_search),
      check_tplfinder_has_result_(check_tplfinder_has_result),
      engine_(std::move(engine)),
      document_types_(std::move(document_types)),
      search_session_(std::move(search_session)),
      common_session_(std::move(common_session)) {
  if (options) {
    const auto it = options->find("enableMultiThreading");
    enable_multithreading_ = it == options->end() || it->second == "true";
  }
}

MrzZoneProcessorSession::~MrzZoneProcessorSession() {
  common_session_.reset();
  search_session_.reset();
}

std::set<std::string> MrzZoneProcessorSession::GetZoneSupportedFields() const {
  return {"mrz2_line1", "mrz2_line2", "mrz3_line1", "mrz3_line2", "mrz3_line3", "mrz_line1",
          "mrz_line2", "mrz_line3", "rotated_mrz_line1", "rotated_mrz_line2", "rotated_mrz_line3", "mrz_status"};
}

void MrzZoneProcessorSession::ProcessCroppedZone(qz::fpw::PhysicalFieldMap&,
                                                 const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>&,
                                                 qz::zpw::FrameContainer&, qz::ocr::ConfidenceInfo&,
                                                 qz::tplfinder::Template&) {
  throw std::runtime_error("Default ProcessCroppedZone is not implemented for MrzZoneProcessorSession");
}

void MrzZoneProcessorSession::ProcessCroppedZone(qz::fpw::PhysicalFieldMap& fields,
                                                 const std::unique_ptr<qz::zpw::DocumentZoneConfiguration>& zone,
                                                 qz::zpw::FrameContainer& overlays, qz::ocr::ConfidenceInfo& confidence,
                                                 qz::tplfinder::Template& tmpl, const qz::zpw::RoiExtractorInfo& roi) {
  if (!MrzInternalEngine::HasValidLeadImage(overlays))
    throw std::invalid_argument("MrzZoneProcessorSession::ProcessCroppedZone zone image is invalid");
  const PixImg& zone_image = overlays->GetLeadOverlayRef();
  auto preprocessed = qz::utils::ImageOverlaysContainer::Create();
  const std::shared_ptr<MrzInternalEngine> engine = engine_->Get();
  bool found = false;
  MinQuad2d quad{};
  const std::string template_name = zone ? zone->GetTemplateName() : std::string();
  qz::fpw::PhysicalFieldMap result = engine->ProcessImage(
      overlays, preprocessed, found, quad, document_types_, template_name, perform_rotation_, perform_mrz_search_,
      search_session_, common_session_ != nullptr, enable_multithreading_);
  fields = std::move(result);

  if (common_session_) {
    qz::fpw::PhysicalField kept;
    if (fields.count(kStatus)) kept = fields.at(kStatus);
    fields.clear();
    const std::int32_t xs[4] = {Trunc(quad.a.x), Trunc(quad.b.x), Trunc(quad.c.x), Trunc(quad.d.x)};
    const std::int32_t ys[4] = {Trunc(quad.a.y), Trunc(quad.b.y), Trunc(quad.c.y), Trunc(quad.d.y)};
    const std::int64_t w = std::int64_t{*std::max_element(xs, xs + 4)} - *std::min_element(xs, xs + 4) + 1;
    const std::int64_t h = std::int64_t{*std::max_element(ys, ys + 4)} - *std::min_element(ys, ys + 4) + 1;
    if (!(w * h <= 1 && check_tplfinder_has_result_)) {
      if (found) {
        common_session_->ProcessCroppedZone(fields, zone, preprocessed, confidence, tmpl, roi);
        const PixImg& lead = preprocessed->GetLeadOverlayRef();
        const qz::geo::ProjectiveTransformD back(quad, {double(lead.width), double(lead.height)}, {0.0, 0.0});
        for (auto& [key, field] : fields) {
          qz::fpw::FieldQuad& q = field.GetQuadrangle();
          const qz::quad2<double> mapped = qz::geo::TransformQuadrangle(
              back, {{double(q.a.x), double(q.a.y)}, {double(q.b.x), double(q.b.y)}, {double(q.c.x), double(q.c.y)},
                     {double(q.d.x), double(q.d.y)}});
          q = {{Trunc(mapped.a.x), Trunc(mapped.a.y)}, {Trunc(mapped.b.x), Trunc(mapped.b.y)},
               {Trunc(mapped.c.x), Trunc(mapped.c.y)}, {Trunc(mapped.d.x), Trunc(mapped.d.y)}};
        }
      } else {
        common_session_->ProcessCroppedZone(fields, zone, overlays, confidence, tmpl, roi);
      }
    }
    if (!kept.GetName().empty() && fields.empty()) fields.emplace(kStatus, kept);
  }

  tmpl.confirmed = !(fields.empty() || (fields.size() == 1 && fields.count(kStatus)));

  if (extract_field_images_) {
    for (auto& [key, field] : fields) {
      if (field.GetType() != 0 && field.GetType() != 1) continue;
      const std::string output = zone ? zone->GetOutputFieldName(key) : key;
      auto& image = field.GetImage();
      const MinSize size = image ? image->GetDeclaredSize() : MinSize{0, 0};
      if (size.width <= 0 || size.height <= 0)
        throw std::runtime_error("PhysicalField " + key + "(" + output + ")" +
                                 ": image has not been extracted by zone processing, and the sizes has not been "
                                 "initialized");
      if (!roi.HasField(output))
        throw std::runtime_error("PhysicalField " + output +
                                 " marked as required, but there is no such field registered anywhere in document "
                                 "templates");
      const float s = roi.GetFieldScale(output);
      const std::int32_t width = Trunc(std::round(static_cast<float>(size.width) * s));
      const std::int32_t height = Trunc(std::round(static_cast<float>(size.height) * s));
      const qz::fpw::FieldQuad& q = field.GetQuadrangle();
      const MinQuad2f quad_f{{float(q.a.x), float(q.a.y)}, {float(q.b.x), float(q.b.y)}, {float(q.c.x), float(q.c.y)},
                             {float(q.d.x), float(q.d.y)}};
      image = qz::utils::ImageOverlaysContainer::Create();
      image->AddProjToQuadParent(overlays, width, height, quad_f);
    }
  }

  if (OptionIs(GetOptions(), "allowedToHaveMrzReject", "true")) {
    auto it = fields.find(kStatus);
    if (it == fields.end()) {
      qz::fpw::PhysicalField status(qz::fpw::PhysicalField::kValueField, template_name, qz::ocr::OcrField(),
                                    qz::fpw::FieldQuad{});
      status.GetImage()->SetParent(overlays, ViewOfParent, zone_image.width, zone_image.height);
      status.GetOcrField().value = qz::ocr::OcrString("processed");
      it = fields.emplace(kStatus, std::move(status)).first;
    } else {
      it->second.GetOcrField().value = qz::ocr::OcrString("rejected");
    }
    it->second.GetOcrField().attributes["reason"] = "zone processing";
  } else {
    fields.erase(kStatus);
  }

  if (fields.empty())
    confidence.entries.emplace_back("ZoneProcessingWorkflow", "mrz", 0.0f, 0.0f);
  else
    confidence.entries.emplace_back("ZoneProcessingWorkflow", "mrz", 1.0f, confidence.GetCumulativeConfidence());
}

void RegisterMrzEngineComponents() {
  qz::arch::RegisterImpl<qz::zpw::ZoneProcessingWorkflow, MrzZoneProcessor>("mrz");
}

}  // namespace tolvex_internal
