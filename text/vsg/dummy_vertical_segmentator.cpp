#include "text/vsg/dummy_vertical_segmentator.h"

namespace vsg {

DummyVerticalSegmentator::DummyVerticalSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath&)
    : layout_(ReadLayout(settings)) {}

std::map<std::string, FieldData> DummyVerticalSegmentator::Process(const PixImg& zone_image, float& confidence,
                                                                   const std::string&) const {
  std::map<std::string, FieldData> result;
  if (layout_.empty() || layout_.front().objects.empty()) {
    confidence = 0.0f;
    return result;
  }
  FieldData field;
  field.angle = 0.0f;
  field.confidence = 1.0f;
  field.is_empty = false;
  field.rect = {0, 0, zone_image.width, zone_image.height};
  field.source_rect = field.rect;
  result.emplace(layout_.front().objects.front().name, field);
  confidence = 1.0f;
  return result;
}

std::unique_ptr<VerticalSegmentator> DummyVerticalSegmentator::Create(const qz::yajl::Node& settings,
                                                                      const qz::arch::FilePath& dir) const {
  return std::make_unique<DummyVerticalSegmentator>(settings, dir);
}

}  // namespace vsg
