#include "text/vsg/multi_sequence_vertical_segmentator.h"

namespace vsg {

MultiSequenceVerticalSegmentator::MultiSequenceVerticalSegmentator(const qz::yajl::Node& settings,
                                                                   const qz::arch::FilePath& dir) {
  const qz::yajl::Node paths = settings.MaybeChild("paths");
  const std::size_t count = paths.Length();
  segmentators_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    qz::arch::FilePath file = dir;
    file /= paths.At(i).AsString();
    segmentators_.push_back(VerticalSegmentator::Create(file));
  }
}

std::map<std::string, FieldData> MultiSequenceVerticalSegmentator::Process(const PixImg& zone_image,
                                                                           float& confidence,
                                                                           const std::string& zone_name) const {
  std::map<std::string, FieldData> result;
  float best = 0.0f;
  for (const auto& segmentator : segmentators_) {
    float candidate_confidence = 0.0f;
    std::map<std::string, FieldData> candidate = segmentator->Process(zone_image, candidate_confidence, zone_name);
    if (candidate_confidence > best) {
      result = std::move(candidate);
      best = candidate_confidence;
    }
  }
  // The caller reads the confidence of the map it gets, not the last
  // candidate's.
  confidence = best;
  return result;
}

std::set<std::string> MultiSequenceVerticalSegmentator::GetSupportedFields() const {
  std::set<std::string> fields;
  for (const auto& segmentator : segmentators_) fields.merge(segmentator->GetSupportedFields());
  return fields;
}

std::unique_ptr<VerticalSegmentator> MultiSequenceVerticalSegmentator::Create(const qz::yajl::Node& settings,
                                                                              const qz::arch::FilePath& dir) const {
  return std::make_unique<MultiSequenceVerticalSegmentator>(settings, dir);
}

}  // namespace vsg
