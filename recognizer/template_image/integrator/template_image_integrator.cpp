// The "template_image_integrator" settings, the integrator with its shared
// attributes integrator, and the registry table of the template integrators.

#include "recognizer/template_image/template_image_integrator.h"

#include <utility>

#include "arch/component_storage.h"
#include "common/json_document.h"
#include "recognizer/template_image/attributes_integrators.h"

namespace tolvex_internal {

ConfidenceCalcType ConfidenceCalcTypeFromWord(const std::string& word) {
  if (word == "median") return ConfidenceCalcType::Median;
  if (word == "offset") return ConfidenceCalcType::Offset;
  if (word == "mean") return ConfidenceCalcType::Mean;
  return ConfidenceCalcType::Minimum;
}

ShotIntegratorParams ReadShotIntegratorParams(const qz::yajl::Node& settings, const qz::arch::FilePath& path) {
  ShotIntegratorParams p;
  const auto present = [&settings](const char* key) { return settings.HasChild(key); };
  const auto child = [&settings](const char* key) { return settings.Child(key); };
  if (present("confidence_single_field_calc_type")) {
    p.confidence_single_field_calc_type = ConfidenceCalcTypeFromWord(child("confidence_single_field_calc_type").AsString());
  }
  if (present("confidence_full_tpl_calc_type")) {
    p.conf_full_tpl_calc_type_ = ConfidenceCalcTypeFromWord(child("confidence_full_tpl_calc_type").AsString());
  }
  const auto read_float = [&](const char* key, float& value) {
    if (present(key)) value = static_cast<float>(child(key).AsDouble());
  };
  const auto read_int = [&](const char* key, std::int32_t& value) {
    if (present(key)) value = child(key).AsInt();
  };
  const auto read_bool = [&](const char* key, bool& value) {
    if (present(key)) value = child(key).AsBool();
  };
  read_float("flare_final_threshold", p.flare_final_threshold);
  read_int("flare_delta_y", p.flare_delta_y);
  read_int("flare_symb_x", p.flare_symb_x);
  read_int("flare_space_x", p.flare_space_x);
  read_float("flare_high_threshold_col", p.flare_high_threshold_col);
  read_float("flare_low_threshold_col", p.flare_low_threshold_col);
  read_float("threshold_conf", p.threshold_conf);
  read_bool("use_terminality_index", p.use_terminality_index);
  read_bool("use_flare", p.use_flare);
  read_bool("compute_absent_flare", p.compute_absent_flare);
  if (p.compute_absent_flare && present("flare_detector")) {
    const qz::arch::FilePath detector = path / child("flare_detector").AsString();
    const qz::yajl::Document document = qz::yajl::LoadDocument(detector);
    p.flare_threshold = qz::yajl::Node(document).Child("threshold").AsInt();
  }
  read_bool("use_focus", p.use_focus);
  read_bool("use_confidence", p.use_confidence);
  read_bool("use_last_accepted", p.use_last_accepted);
  if (present("focus_options")) {
    const qz::yajl::Node options = child("focus_options");
    const auto read_byte = [&options](const char* key, std::uint8_t& value) {
      // Only the low 8 bits count: 300 keeps 44.
      if (options.HasChild(key)) value = static_cast<std::uint8_t>(options.Child(key).AsInt() & 0xFF);
    };
    read_byte("recognize_code", p.focus_options_.fill_value);
    read_byte("adjust_center", p.focus_options_.mark_value);
    read_byte("unwrap_radius_percent", p.focus_options_.trigger_value);
  }
  if (present("out_of_frame_threshold")) p.out_of_frame_threshold = child("out_of_frame_threshold").AsFloat();
  return p;
}

TemplateImageIntegratorImpl::TemplateImageIntegratorImpl(const qz::yajl::Node& settings,
                                                         const qz::arch::FilePath& path)
    : params_(std::make_unique<const ShotIntegratorParams>(ReadShotIntegratorParams(settings, path))) {
  const qz::arch::FilePath attributes = path / settings.Child("attributes_integrator").AsString();
  attributes_integrator_ = attributes.GetComponent<TemplateImageIntegrator>();
}

std::unique_ptr<TemplateImageIntegratorSession> TemplateImageIntegratorImpl::SpawnSession(
    std::shared_ptr<const TemplateFieldRequirements> requirements, qz::common::Size tpl_size) const {
  std::unique_ptr<TemplateImageIntegratorSession> attributes =
      attributes_integrator_->SpawnSession(requirements, tpl_size);
  return std::make_unique<TemplateImageIntegratorSession>(*params_, std::move(requirements), tpl_size,
                                                          std::move(attributes));
}

std::unique_ptr<TemplateImageIntegrator> TemplateImageIntegratorImpl::Create(const qz::yajl::Node& settings,
                                                                             const qz::arch::FilePath& path) const {
  return std::make_unique<TemplateImageIntegratorImpl>(settings, path);
}

namespace {

const std::vector<qz::arch::Registration>& Table() {
  static const std::vector<qz::arch::Registration> table = {
      {"template_image_integrator", &qz::arch::RegisterImpl<TemplateImageIntegrator, TemplateImageIntegratorImpl>},
      {"multi_attributes", &qz::arch::RegisterImpl<TemplateImageIntegrator, MultiAttributesTemplateImageIntegrator>},
      {"priority_attributes",
       &qz::arch::RegisterImpl<TemplateImageIntegrator, PriorityAttributesTemplateImageIntegrator>},
  };
  return table;
}

}  // namespace

void RegisterTemplateImageIntegrators() { qz::arch::RegisterTable(Table()); }

std::vector<std::string> GetTemplateImageIntegratorKeys() { return qz::arch::KeysOfTable(Table()); }

}  // namespace tolvex_internal
