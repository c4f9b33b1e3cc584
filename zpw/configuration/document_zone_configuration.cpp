#include "zpw/document_zone_configuration.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "zpw/zone_processing_workflow.h"

namespace qz::zpw {

namespace {

[[noreturn]] void Refuse(const DocumentZoneInfo& info, const std::string& key, const std::string& problem) {
  throw std::runtime_error("DocumentZoneConfiguration: zone " + info.zone_name + ": \"" + key + "\" " + problem);
}

std::int32_t Narrow(std::int64_t value, const DocumentZoneInfo& info, const std::string& key) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    Refuse(info, key, "gives a coordinate outside the 32-bit range");
  return static_cast<std::int32_t>(value);
}

// Thickness becomes the height of the band image: only a positive one cuts
// anything.
void CheckThickness(double thickness, const DocumentZoneInfo& info, const std::string& key) {
  if (!(std::isfinite(thickness) && thickness > 0.0)) Refuse(info, key, "needs a positive thickness (height)");
}

ZoneBand ReadBand(const qz::yajl::Node& array, const DocumentZoneInfo& info, const std::string& key) {
  ZoneBand band;
  band.x0 = array.At(0).AsInt();
  band.y0 = array.At(1).AsInt();
  band.x1 = array.At(2).AsInt();
  band.y1 = array.At(3).AsInt();
  band.thickness = array.At(4).AsInt();
  CheckThickness(band.thickness, info, key);
  return band;
}

// [x, y, width, height]: the horizontal band through the rectangle's middle
// row, as thick as the rectangle is high.
ZoneBand ReadRect(const qz::yajl::Node& array, const DocumentZoneInfo& info, const std::string& key) {
  const std::int64_t x = array.At(0).AsInt();
  const std::int64_t y = array.At(1).AsInt();
  const std::int64_t width = array.At(2).AsInt();
  const std::int64_t height = array.At(3).AsInt();
  CheckThickness(static_cast<double>(height), info, key);
  ZoneBand band;
  band.x0 = static_cast<std::int32_t>(x);
  band.x1 = Narrow(x + width, info, key);
  band.y0 = band.y1 = Narrow(y + height / 2, info, key);
  band.thickness = static_cast<std::int32_t>(height);
  return band;
}

void CheckFinite(const RelativeZoneBand& band, const DocumentZoneInfo& info, const std::string& key) {
  for (const double v : {band.x0, band.y0, band.x1, band.y1})
    if (!std::isfinite(v)) Refuse(info, key, "holds a coordinate that is not a finite number");
  CheckThickness(band.thickness, info, key);
}

RelativeZoneBand ReadRelativeBand(const qz::yajl::Node& array, const DocumentZoneInfo& info,
                                  const std::string& key) {
  RelativeZoneBand band;
  band.x0 = array.At(0).AsDouble();
  band.y0 = array.At(1).AsDouble();
  band.x1 = array.At(2).AsDouble();
  band.y1 = array.At(3).AsDouble();
  band.thickness = array.At(4).AsDouble();
  CheckFinite(band, info, key);
  return band;
}

RelativeZoneBand ReadRelativeRect(const qz::yajl::Node& array, const DocumentZoneInfo& info,
                                  const std::string& key) {
  const double x = array.At(0).AsDouble();
  const double y = array.At(1).AsDouble();
  const double width = array.At(2).AsDouble();
  const double height = array.At(3).AsDouble();
  RelativeZoneBand band;
  band.x0 = x;
  band.x1 = x + width;
  band.y0 = band.y1 = y + 0.5 * height;
  band.thickness = height;
  CheckFinite(band, info, key);
  return band;
}

HighlightRejectionType ReadHighlightRejection(const std::string& value) {
  if (value == "no") return HIGHLIGHT_REJECTION_NO;
  if (value == "core") return HIGHLIGHT_REJECTION_CORE;
  if (value == "full") return HIGHLIGHT_REJECTION_FULL;
  throw std::runtime_error("Unknown type of highlight rejector: " + value +
                           ". The allowed list of types are: core, full, no");
}

}  // namespace

DocumentZoneConfiguration::DocumentZoneConfiguration() = default;

DocumentZoneConfiguration::~DocumentZoneConfiguration() = default;

DocumentZoneConfiguration::DocumentZoneConfiguration(const qz::yajl::Node& node, const qz::arch::FilePath& path,
                                                     const DocumentZoneInfo& info)
    : info_(info) {
  const qz::yajl::Node workflow = node.MaybeChild("workflow");
  if (workflow.IsString()) {
    workflow_ = (path / workflow.AsString()).GetComponent<ZoneProcessingWorkflow>();
  } else {
    workflow_ = qz::arch::CreateFromConfig<ZoneProcessingWorkflow>(workflow, path);
  }

  ReadGeometry(node);

  if (node.HasChild("size_override")) {
    const qz::yajl::Node size = node.Child("size_override");
    size_override_ = {size.At(0).AsInt(), size.At(1).AsInt()};
    if (size_override_.width < 0 || size_override_.height < 0)
      Refuse(info_, "size_override", "must not be negative");
  }
  if (node.HasChild("lead_spectrum_type")) lead_spectrum_type_ = node.Child("lead_spectrum_type").AsString();
  if (node.HasChild("highlight_rejection"))
    highlight_rejection_ = ReadHighlightRejection(node.Child("highlight_rejection").AsString());
  if (node.HasChild("acceptable_highlight_fraction"))
    acceptable_highlight_fraction_ = node.Child("acceptable_highlight_fraction").AsDouble();
  if (node.HasChild("validity_fraction")) validity_fraction_ = node.Child("validity_fraction").AsDouble();
  if (node.HasChild("output_finger_field_name"))
    output_finger_field_name_ = node.Child("output_finger_field_name").AsString();
  if (node.HasChild("finger_fraction")) finger_fraction_ = node.Child("finger_fraction").AsDouble();
  // Kept in eight bits, as stored configurations expect (300 reads as 44).
  if (node.HasChild("min_field_count"))
    min_field_count_ = static_cast<std::uint8_t>(node.Child("min_field_count").AsInt());
  use_source_image_ = node.MaybeChild("use_source_image").AsBool(false);
  flip_horizontally_ = node.MaybeChild("flip_horizontally").AsBool(false);
  if (node.HasChild("keep_original_resolution"))
    keep_original_resolution_ = node.Child("keep_original_resolution").AsBool();
  if (node.HasChild("keep_original_ratio")) keep_original_ratio_ = node.Child("keep_original_ratio").AsBool();
  if (node.HasChild("reduce_image_channels")) reduce_image_channels_ = node.Child("reduce_image_channels").AsBool();
  if (node.HasChild("fields_translation")) {
    const qz::yajl::Node translation = node.Child("fields_translation");
    std::vector<std::string> keys;
    translation.GetKeys(keys);
    for (const std::string& key : keys) fields_translation_[key] = translation.Child(key).AsString();
  }
  if (node.HasChild("fields_prefix")) fields_prefix_ = node.Child("fields_prefix").AsString();
  if (node.HasChild("fields_postfix")) fields_postfix_ = node.Child("fields_postfix").AsString();
  force_processing_ = node.MaybeChild("force_processing").AsBool(false);
}

void DocumentZoneConfiguration::ReadGeometry(const qz::yajl::Node& node) {
  if (node.HasChild("band")) {
    bands_.push_back(ReadBand(node.Child("band"), info_, "band"));
  } else if (node.HasChild("rect")) {
    bands_.push_back(ReadRect(node.Child("rect"), info_, "rect"));
  } else if (node.HasChild("relative_band")) {
    relative_bands_.push_back(ReadRelativeBand(node.Child("relative_band"), info_, "relative_band"));
  } else if (node.HasChild("relative_rect")) {
    relative_bands_.push_back(ReadRelativeRect(node.Child("relative_rect"), info_, "relative_rect"));
  } else if (node.HasChild("bands")) {
    const qz::yajl::Node list = node.Child("bands");
    for (std::size_t i = 0; i < list.Length(); ++i) bands_.push_back(ReadBand(list.At(i), info_, "bands"));
  } else if (node.HasChild("rects")) {
    const qz::yajl::Node list = node.Child("rects");
    for (std::size_t i = 0; i < list.Length(); ++i) bands_.push_back(ReadRect(list.At(i), info_, "rects"));
  } else if (node.HasChild("relative_rects")) {
    const qz::yajl::Node list = node.Child("relative_rects");
    for (std::size_t i = 0; i < list.Length(); ++i)
      relative_bands_.push_back(ReadRelativeRect(list.At(i), info_, "relative_rects"));
  }
}

std::string DocumentZoneConfiguration::GetOutputFieldName(const std::string& field_name) const {
  const auto found = fields_translation_.find(field_name);
  return fields_prefix_ + (found != fields_translation_.end() ? found->second : field_name) + fields_postfix_;
}

}  // namespace qz::zpw
