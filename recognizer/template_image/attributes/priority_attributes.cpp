// "priority_attributes": one attribute's value decided over the frames from
// a priority list, by absolute and relative counts.

#include <algorithm>
#include <optional>

#include "recognizer/template_image/attributes_integrators.h"

namespace tolvex_internal {

PriorityAttributesTemplateImageIntegrator::PriorityAttributesTemplateImageIntegrator(
    const qz::yajl::Node& settings, const qz::arch::FilePath& /*path*/) {
  if (settings.HasChild("priority")) settings.Child("priority").ToVector(settings_.priority);
  for (const std::string& value : settings_.priority) settings_.initial_counts[value] = 0;
  const auto at_least_one = [](int value) { return static_cast<std::uint64_t>(std::max(value, 1)); };
  if (settings.HasChild("min_samples")) settings_.min_samples = at_least_one(settings.Child("min_samples").AsInt());
  if (settings.HasChild("min_percents")) settings_.min_percents = at_least_one(settings.Child("min_percents").AsInt());
  if (settings.HasChild("attribute")) settings_.attribute = settings.Child("attribute").AsString();
}

std::unique_ptr<TemplateImageIntegratorSession> PriorityAttributesTemplateImageIntegrator::SpawnSession(
    std::shared_ptr<const TemplateFieldRequirements> /*requirements*/, qz::common::Size /*tpl_size*/) const {
  return std::make_unique<PriorityAttributesTemplateImageIntegratorSession>(settings_);
}

std::unique_ptr<TemplateImageIntegrator> PriorityAttributesTemplateImageIntegrator::Create(
    const qz::yajl::Node& settings, const qz::arch::FilePath& path) const {
  return std::make_unique<PriorityAttributesTemplateImageIntegrator>(settings, path);
}

PriorityAttributesTemplateImageIntegratorSession::PriorityAttributesTemplateImageIntegratorSession(
    const PriorityAttributesTemplateImageIntegrator::Settings& s)
    : settings_(s), counts_(s.initial_counts) {}

void PriorityAttributesTemplateImageIntegratorSession::PushImage(
    qz::tplfinder::Template& tpl, const PixImg& /*image*/, real32_t /*focus_scale*/,
    const std::map<std::string, bool>& /*terminal_fields*/, const qz::fpw::PhysicalFieldMap& /*physical_fields*/,
    const std::map<std::string, StringField>& /*string_fields*/, const std::string& /*name*/,
    const std::map<std::string, std::string>& /*options*/) {
  const auto own = tpl.attributes.find(settings_.attribute);
  if (own == tpl.attributes.end()) return;
  for (const auto& [key, value] : tpl.attributes) {
    if (key != settings_.attribute) result_.attributes[key] = value;
  }
  const std::vector<std::string>& priority = settings_.priority;
  // The value this push sets, if any; otherwise the attribute keeps its value.
  std::optional<std::string> decided;
  if (counted_pushes_ == 1 && !priority.empty()) decided = priority.back();
  const auto listed = std::find(priority.begin(), priority.end(), own->second);
  const std::size_t rank = static_cast<std::size_t>(listed - priority.begin());
  if (listed != priority.end()) ++counts_[*listed];
  if (counted_pushes_ == 0) {
    if (listed != priority.end()) decided = *listed;
  } else {
    const std::size_t last = listed != priority.end() ? rank : priority.size() - 1;
    for (std::size_t i = 0; i <= last && i < priority.size(); ++i) {
      const std::uint64_t count = counts_[priority[i]];
      if (count >= settings_.min_samples && count * 100 / (counted_pushes_ + 1) >= settings_.min_percents) {
        decided = priority[i];
        break;
      }
    }
  }
  if (decided) result_.attributes[settings_.attribute] = *decided;
  ++counted_pushes_;
  result_.weight += 1.0;
}

void PriorityAttributesTemplateImageIntegratorSession::Reset() { result_ = ImageIntegrationResult(); }

}  // namespace tolvex_internal
