#pragma once
// "multi_sequence": runs several complete segmentators, each described by its
// own configuration file, on the same zone and keeps the map of the first one
// that reached the highest confidence. Settings:
//
//   "paths": ["a.json", ":/zones/b.json"]   relative to this file's folder,
//                                            or to the bundle root with ":/"
//
// confidence receives the best confidence taken, 0 when no candidate gave a
// positive one (the map is then empty).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/vertical_segmentator.h"

namespace vsg {

class MultiSequenceVerticalSegmentator final : public VerticalSegmentator {
 public:
  MultiSequenceVerticalSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath& dir);

  std::string GetName() const override { return "multi_sequence"; }
  std::map<std::string, FieldData> Process(const PixImg& zone_image, float& confidence,
                                           const std::string& zone_name) const override;
  // The union of the candidates' fields.
  std::set<std::string> GetSupportedFields() const override;
  std::unique_ptr<VerticalSegmentator> Create(const qz::yajl::Node& settings,
                                              const qz::arch::FilePath& dir) const override;

 private:
  std::vector<std::unique_ptr<VerticalSegmentator>> segmentators_;
};

}  // namespace vsg
