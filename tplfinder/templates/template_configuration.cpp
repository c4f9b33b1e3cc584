#include "tplfinder/template_configuration.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json_document.h"

namespace qz::tplfinder {

double RoundSizeMm(double value) {
  // Rounded in double precision: the same as rounding through a 32-bit
  // integer for every real size, and defined for absurd ones.
  const double tenths = value * 10.0;
  if (tenths == 0.0) return 0.0;
  const double rounded = tenths > 0.0 ? std::trunc(tenths + 0.5) : std::trunc(tenths - 0.5);
  return rounded / 10.0;
}

TemplateConfiguration::TemplateConfiguration(const qz::arch::FilePath& path) {
  const qz::yajl::Document document(path.GetTextFileContent(), "");
  Init(qz::yajl::Node(document), path.GetDirectory(), path);
}

TemplateConfiguration::TemplateConfiguration(const qz::yajl::Node& config, const qz::arch::FilePath& directory,
                                             const qz::arch::FilePath& file) {
  Init(config, directory, file);
}

void TemplateConfiguration::Init(const qz::yajl::Node& config, const qz::arch::FilePath& directory,
                                 const qz::arch::FilePath& file) {
  name_ = config.Child("name").AsString();
  const qz::yajl::Node size_mm = config.Child("size_mm");
  size_mm_ = {RoundSizeMm(size_mm.At(0).AsDouble()), RoundSizeMm(size_mm.At(1).AsDouble())};
  const qz::yajl::Node size_px = config.Child("size_px");
  size_px_ = {size_px.At(0).AsInt(), size_px.At(1).AsInt()};
  const_field_height_ = config.HasChild("const_field_height") ? config.Child("const_field_height").AsInt() : 0;

  linked_templates_.clear();
  if (config.HasChild("linked_templates")) {
    const qz::yajl::Node links = config.Child("linked_templates");
    const std::string prefix = "TemplateConfiguration::Init: " + name_;
    if (!links.IsObject()) throw std::runtime_error(prefix + " linked_templates should be a dict");
    static const std::vector<std::string> kLocations = {"top", "bot", "left", "right"};
    for (std::size_t i = 0; i < links.Length(); ++i) {
      const qz::yajl::Node link = links.At(i);
      const std::string location = link.AsString();
      if (std::find(kLocations.begin(), kLocations.end(), location) == kLocations.end()) {
        throw std::runtime_error(prefix + " location is not set properly, the value should be \"top/bot/left/right\"");
      }
      if (link.GetName() == name_) throw std::runtime_error(prefix + " is self-linked");
      linked_templates_[link.GetName()] = location;
    }
  }

  // Eager bundles load both components here, so that a broken description
  // fails when the bundle loads.
  features_.SetPath(file);
  if (config.HasChild("forensic_features")) {
    forensic_features_.SetPath(directory / config.Child("forensic_features").AsString());
  }

  attributes_.clear();
  if (config.HasChild("attributes")) {
    const qz::yajl::Node attributes = config.Child("attributes");
    for (std::size_t i = 0; i < attributes.Length(); ++i) {
      const qz::yajl::Node attribute = attributes.At(i);
      TemplateAttribute record;
      record.type = attribute.Child("type").AsString();
      const qz::yajl::Node rect = attribute.Child("rect");
      record.rect = {rect.At(0).AsInt(), rect.At(1).AsInt(), rect.At(2).AsInt(), rect.At(3).AsInt()};
      attributes_.push_back(record);
    }
  }

  refine_ = false;
  if (config.HasChild("options") && config.Child("options").HasChild("refine")) {
    refine_ = config.Child("options").Child("refine").AsBool();
  }
}

bool TemplateConfiguration::HasMrzAttribute() const {
  return std::any_of(attributes_.begin(), attributes_.end(),
                     [](const TemplateAttribute& attribute) { return attribute.type == "mrz"; });
}

std::shared_ptr<TemplateFeatures> TemplateConfiguration::GetFeatures() const { return features_.Get(); }

std::shared_ptr<ForensicTemplateFeatures> TemplateConfiguration::GetForensicFeatures() const {
  if (forensic_features_.GetPath().GetPath().empty()) return nullptr;
  return forensic_features_.Get();
}

}  // namespace qz::tplfinder
