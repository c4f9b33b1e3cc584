// Template image samples: acceptance, reconciliation and ranking.

#include <algorithm>

#include "recognizer/template_image/template_image_integrator.h"

namespace tolvex_internal {

TemplateImageSample::TemplateImageSample(const PixImg& frame, std::int32_t sequence_value,
                                         const ShotIntegratorParams& params,
                                         const std::vector<std::string>& found_optional,
                                         const std::vector<std::string>& terminal_optional,
                                         const std::vector<std::string>& found_optional_strings,
                                         float confidence_value, float focus_value, float flare_value)
    : focus(focus_value),
      flare(flare_value),
      confidence(confidence_value),
      image(frame),
      sequence(sequence_value) {
  constexpr double kTolerance = 0.001;
  if (static_cast<double>(params.flare_final_threshold) > static_cast<double>(flare) + kTolerance) {
    is_accepted = false;
  } else if (static_cast<double>(params.threshold_conf) > static_cast<double>(confidence) + kTolerance) {
    is_accepted = false;
  } else {
    is_accepted = static_cast<double>(focus) >= kTolerance;
  }
  if (is_accepted) {
    found_optional_fields = found_optional;
    terminal_optional_fields = terminal_optional;
    found_optional_string_fields = found_optional_strings;
  }
}

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Whether `sample` lacks a field that `other` found.
bool Lacks(const TemplateImageSample& sample, const TemplateImageSample& other) {
  for (const std::string& name : other.found_optional_fields) {
    if (!Contains(sample.found_optional_fields, name) && !Contains(sample.terminal_optional_fields, name)) return true;
  }
  return false;
}

}  // namespace

bool TemplateImageSample::ReconcileSamples(TemplateImageSample& newer, TemplateImageSample& older) {
  const bool older_lacks = Lacks(older, newer);
  const bool newer_lacks = Lacks(newer, older);
  if (newer_lacks) newer.is_accepted = false;
  if (older_lacks) older.is_accepted = false;
  return older_lacks;
}

bool TemplateImageSample::IsBetterSample(const TemplateImageSample& a, const TemplateImageSample& b,
                                         const ShotIntegratorParams& params) {
  if (a.is_accepted != b.is_accepted) return a.is_accepted;
  if (a.is_accepted) {
    if (params.use_flare && a.flare != b.flare) return a.flare > b.flare;
    if (a.found_optional_fields.size() != b.found_optional_fields.size()) {
      return a.found_optional_fields.size() > b.found_optional_fields.size();
    }
    if (a.found_optional_string_fields.size() != b.found_optional_string_fields.size()) {
      return a.found_optional_string_fields.size() > b.found_optional_string_fields.size();
    }
  } else if (params.use_flare) {
    if (a.flare > b.flare) return true;
    if (a.flare < b.flare) return false;
  }
  return params.use_focus && a.focus > b.focus;
}

}  // namespace tolvex_internal
