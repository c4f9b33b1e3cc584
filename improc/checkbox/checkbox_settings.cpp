#include "improc/internal/checkbox_settings.h"

namespace qz::omr::internal {

void ReadOptional(const qz::yajl::Node& settings, const char* key, std::int32_t& value) {
  if (settings.HasChild(key)) value = settings.Child(key).AsInt();
}

void ReadOptional(const qz::yajl::Node& settings, const char* key, std::string& value) {
  if (settings.HasChild(key)) value = settings.Child(key).AsString();
}

void ReadThresholdsAndScoreSettings(const qz::yajl::Node& settings, std::int32_t& empty_threshold,
                                    std::int32_t& doubt_threshold, CalculateScoreSettings& score) {
  ReadOptional(settings, "empty_threshold", empty_threshold);
  ReadOptional(settings, "doubt_threshold", doubt_threshold);
  if (settings.HasChild("calculate_score_settings")) {
    const qz::yajl::Node node = settings.Child("calculate_score_settings");
    score.gss_sigma_ = static_cast<float>(node.Child("gss_sigma").AsDouble());
    score.thr_max_proj_ = static_cast<float>(node.Child("thr_max_proj").AsDouble());
    score.clap_threshold_ = static_cast<float>(node.Child("clap_threshold").AsDouble());
    score.thr_low_fill_ = static_cast<float>(node.Child("thr_low_fill").AsDouble());
  }
}

void ReadBoxLineThickness(const qz::yajl::Node& settings, BoxLineThickness& thickness) {
  if (!settings.HasChild("box_line_thickness")) return;
  const qz::yajl::Node node = settings.Child("box_line_thickness");
  thickness.left = node.Child("left").AsInt();
  thickness.right = node.Child("right").AsInt();
  thickness.top = node.Child("top").AsInt();
  thickness.bottom = node.Child("bottom").AsInt();
}

}  // namespace qz::omr::internal
