#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "common/json_document.h"
#include "common/json_emitter.h"
#include "recognizer/postprocessing/postprocessor_runs.h"
#include "recognizer/session/utils/rect_attributes.h"

namespace tolvex_internal {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The template a zone list belongs to: its name less the spectrum suffix.
// Names without one (short names, and names ending "ovd" without the
// underscore) are template names themselves.
std::string TemplateOfZone(const std::string& zone) {
  if (EndsWith(zone, "_ir") || EndsWith(zone, "_uv")) return zone.substr(0, zone.size() - 3);
  if (EndsWith(zone, "_ovd")) return zone.substr(0, zone.size() - 4);
  return zone;
}

int ScaleCoordinate(int value, float scale, const std::string& field_name, const std::string& template_name) {
  const float product = static_cast<float>(value) * scale;
  // 2^31 is the first float past the 32-bit range; truncation keeps every
  // smaller magnitude inside it.
  if (!std::isfinite(product) || product >= 2147483648.0f || product <= -2147483649.0f) {
    throw std::runtime_error("Zone rectangle of field \"" + field_name + "\" on template \"" + template_name +
                             "\" is outside the 32-bit range after scaling");
  }
  return static_cast<int>(product);
}

}  // namespace

void RescaleZoneRects(const TemplateLookup& templates, qz::ocr::OcrField& field, const std::string& field_name,
                      const std::string& attribute) {
  const auto found = field.attributes.find(attribute);
  if (found == field.attributes.end() || found->second.empty()) return;

  const qz::yajl::Document document(found->second, "");
  const qz::yajl::Node root(document);
  std::vector<std::string> zones;
  root.GetKeys(zones);
  std::map<std::string, std::vector<std::vector<int>>> scaled;
  for (const std::string& zone : zones) {
    const std::string template_name = TemplateOfZone(zone);
    const DocumentTemplate& tpl = templates(template_name);
    const qz::common::Size size = tpl.GetSize();
    if (size.width <= 0 || size.height <= 0 || !tpl.GetConfiguration()) {
      throw std::runtime_error("Cannot rescale zones of field \"" + field_name + "\": template \"" +
                               template_name + "\" has no positive size");
    }
    const MinSize pixels = tpl.GetConfiguration()->GetSizePx();
    const float sx = static_cast<float>(static_cast<double>(pixels.width) / size.width);
    const float sy = static_cast<float>(static_cast<double>(pixels.height) / size.height);
    const qz::yajl::Node rects = root.Child(zone).Child("rects");
    std::vector<std::vector<int>>& list = scaled[zone];
    const std::size_t count = rects.Length();
    for (std::size_t i = 0; i < count; ++i) {
      std::vector<int> rect;
      rects.At(i).ToVector(rect);
      if (rect.size() != 4) {
        throw std::runtime_error("Incorrect rectangle format in attributes for \"" + field_name + "\".");
      }
      list.push_back({ScaleCoordinate(rect[0], sx, field_name, template_name),
                      ScaleCoordinate(rect[1], sy, field_name, template_name),
                      ScaleCoordinate(rect[2], sx, field_name, template_name),
                      ScaleCoordinate(rect[3], sy, field_name, template_name)});
    }
  }

  std::string text;
  {
    qz::yajl::Emitter emitter(&text, qz::yajl::Form::kCompact);
    emitter.OpenObject();
    for (const auto& [zone, rects] : scaled) {
      if (rects.empty()) continue;
      emitter.Key(zone);
      utils::EmitRects(emitter, rects);
    }
    emitter.CloseObject();
  }
  found->second = text;
}

}  // namespace tolvex_internal
