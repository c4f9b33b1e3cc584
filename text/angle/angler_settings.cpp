#include <cmath>
#include <stdexcept>

#include "common/json_node.h"
#include "text/mixangler.h"

namespace mixangler {

namespace {

void ReadFloat(const qz::yajl::Node& node, const char* key, float& value) {
  if (node.HasChild(key)) value = node.Child(key).AsFloat();
}

void Check(bool valid, const std::string& owner, const char* key) {
  if (!valid) throw std::runtime_error(owner + ": \"" + key + "\" is out of range");
}

}  // namespace

AnglerSettings ReadAnglerSettings(const qz::yajl::Node& node, const AnglerSettings& defaults,
                                  const std::string& owner) {
  AnglerSettings settings = defaults;
  if (node.HasChild("apply_scale")) settings.apply_scale = node.Child("apply_scale").AsBool();
  ReadFloat(node, "cropping_x", settings.cropping_x);
  ReadFloat(node, "cropping_y", settings.cropping_y);
  ReadFloat(node, "presmoothing_sigma_x", settings.presmoothing_sigma_x);
  ReadFloat(node, "presmoothing_sigma_y", settings.presmoothing_sigma_y);
  ReadFloat(node, "max_angle_threshold", settings.max_angle_threshold);
  ReadFloat(node, "vertical_profile_weight", settings.vertical_profile_weight);
  ReadFloat(node, "height_downscale", settings.height_downscale);
  ReadFloat(node, "width_downscale", settings.width_downscale);
  // Crops of half the image or more leave nothing to measure, and a factor
  // of 0 or NaN would make an empty or undefined image.
  Check(settings.cropping_x >= 0.0f && settings.cropping_x < 0.5f, owner, "cropping_x");
  Check(settings.cropping_y >= 0.0f && settings.cropping_y < 0.5f, owner, "cropping_y");
  Check(std::isfinite(settings.presmoothing_sigma_x) && settings.presmoothing_sigma_x >= 0.0f, owner,
        "presmoothing_sigma_x");
  Check(std::isfinite(settings.presmoothing_sigma_y) && settings.presmoothing_sigma_y >= 0.0f, owner,
        "presmoothing_sigma_y");
  Check(std::isfinite(settings.height_downscale) && settings.height_downscale > 0.0f, owner, "height_downscale");
  Check(std::isfinite(settings.width_downscale) && settings.width_downscale > 0.0f, owner, "width_downscale");
  return settings;
}

}  // namespace mixangler
