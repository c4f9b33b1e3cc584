#include "tplfinder/forensic_template_features.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/file_loader.h"
#include "common/json_document.h"

namespace qz::tplfinder {

namespace {

constexpr std::int64_t kMaxArea = std::numeric_limits<std::int64_t>::max();

MinRect ReadRect(const qz::yajl::Node& node) {
  return MinRect{node.At(0).AsInt(), node.At(1).AsInt(), node.At(2).AsInt(), node.At(3).AsInt()};
}

// The area two rectangles share. Edges are summed in 64 bits, so that no
// rectangle of 32-bit values overflows; a product beyond 64 bits saturates.
std::int64_t SharedArea(const MinRect& r, const MinRect& q) {
  const std::int64_t x0 = std::max<std::int64_t>(r.x, q.x);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, std::int64_t{q.x} + q.width);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, q.y);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, std::int64_t{q.y} + q.height);
  if (x0 >= x1 || y0 >= y1) return 0;
  const std::int64_t width = x1 - x0;
  const std::int64_t height = y1 - y0;
  return width > kMaxArea / height ? kMaxArea : width * height;
}

bool RectHolds(const MinRect& r, std::int32_t x, std::int32_t y) {
  return r.x <= x && x <= std::int64_t{r.x} + r.width && r.y <= y && y <= std::int64_t{r.y} + r.height;
}

[[noreturn]] void ThrowNotImplemented() { throw std::runtime_error("Not implemented"); }

}  // namespace

std::int64_t ForensicInternalField::IntersectionArea(const MinRect& rect) const {
  if (area_kind == kSingleArea) return SharedArea(area, rect);
  if (area_kind != kAreaList) ThrowNotImplemented();
  std::int64_t sum = 0;
  for (const MinRect& part : area_list) {
    const std::int64_t shared = SharedArea(part, rect);
    sum = shared > kMaxArea - sum ? kMaxArea : sum + shared;
  }
  return sum;
}

bool ForensicInternalField::Contains(std::int32_t x, std::int32_t y) const {
  if (area_kind == kSingleArea) return RectHolds(area, x, y);
  if (area_kind != kAreaList) ThrowNotImplemented();
  return std::any_of(area_list.begin(), area_list.end(), [&](const MinRect& part) { return RectHolds(part, x, y); });
}

ForensicTemplateFeatures::ForensicTemplateFeatures(const qz::yajl::Node& config, const qz::arch::FilePath& directory) {
  name_ = config.Child("name").AsString();
  // The OVD rectangles are divided by the size, so a size that is not
  // positive is refused with the missing size.
  const qz::yajl::Node size = config.MaybeChild("size_px");
  const bool size_ok = size.IsArray() && size.Length() == 2 && size.At(0).IsInt() && size.At(1).IsInt() &&
                       size.At(0).AsInt() > 0 && size.At(1).AsInt() > 0;
  if (!size_ok) {
    throw std::runtime_error("ForensicTemplateFeatures::ForensicTemplateFeatures: " + directory.GetPath() +
                             " do not have mandatory field \"size_px\" or the field not an array of the length 2");
  }
  size_px_ = MinSize{size.At(0).AsInt(), size.At(1).AsInt()};

  // Both maps' keys first, in the nodes' key order; the nodes refuse
  // anything but an object.
  const qz::yajl::Node ovd = config.Child("ovd_templates");
  const qz::yajl::Node fields = config.Child("internal_fields");
  std::vector<std::string> ovd_keys;
  std::vector<std::string> field_keys;
  ovd.GetKeys(ovd_keys);
  fields.GetKeys(field_keys);

  for (const std::string& key : field_keys) {
    const qz::yajl::Node f = fields.Child(key);
    ForensicInternalField field;
    if (f.HasChild("mask_path")) {
      field.mask_path = directory / f.Child("mask_path").AsString();
    } else {
      field.mask_path = qz::arch::FilePath(std::make_shared<const qz::arch::FileLoader>(), "", {}, true, true);
    }
    field.type = f.Child("type").AsInt();
    const qz::yajl::Node area = f.Child("area");
    if (!area.IsString()) {
      if (area.At(0).IsArray()) {
        for (std::size_t k = 0; k < area.Length(); ++k) field.area_list.push_back(ReadRect(area.At(k)));
      } else {
        field.area = ReadRect(area);
      }
    }
    if (field.area.height != 0) {
      field.area_kind = ForensicInternalField::kSingleArea;
    } else if (field.area_list.empty()) {
      field.area_kind = ForensicInternalField::kNoArea;
    } else {
      field.area_kind = ForensicInternalField::kAreaList;
    }
    if (f.HasChild("match_list")) {
      const qz::yajl::Node matches = f.Child("match_list");
      for (std::size_t k = 0; k < matches.Length(); ++k) field.match_list.insert(matches.At(k).AsInt());
    }
    if (f.HasChild("photo_zone")) field.photo_zone = ReadRect(f.Child("photo_zone"));
    internal_fields_[key] = std::move(field);
  }

  const double width = size_px_.width;
  const double height = size_px_.height;
  for (const std::string& key : ovd_keys) {
    const qz::yajl::Node list = ovd.Child(key);
    std::vector<OvdTemplateElement> elements;
    for (std::size_t k = 0; k < list.Length(); ++k) {
      const qz::yajl::Node e = list.At(k);
      OvdTemplateElement element;
      element.type = e.Child("type").AsString();
      const qz::yajl::Node rect = e.Child("rect");
      element.rect = {rect.At(0).AsDouble() / width, rect.At(1).AsDouble() / height, rect.At(2).AsDouble() / width,
                      rect.At(3).AsDouble() / height};
      element.supported = e.Child("supported").AsBool();
      element.id = e.Child("id").AsInt();
      elements.push_back(element);
    }
    ovd_templates_[key] = std::move(elements);
  }
}

std::string ForensicTemplateFeatures::FindOvdTemplateName(std::int32_t id) const {
  for (const auto& [name, elements] : ovd_templates_) {
    for (const OvdTemplateElement& element : elements) {
      if (element.id == id) return name;
    }
  }
  return std::string();
}

}  // namespace qz::tplfinder

template <>
std::shared_ptr<qz::tplfinder::ForensicTemplateFeatures>
qz::arch::CreateComponent<qz::tplfinder::ForensicTemplateFeatures>(const qz::arch::FilePath& file) {
  const qz::yajl::Document document(file.GetTextFileContent(), "");
  return std::make_shared<qz::tplfinder::ForensicTemplateFeatures>(qz::yajl::Node(document), file.GetDirectory());
}
