#pragma once
// "dummy": reads a layout but never looks at the pixels; the whole zone is
// the first object of the first line, with full confidence. A layout without
// any object gives an empty map and confidence 0 (there is no field to name).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/vertical_segmentator.h"
#include "text/vsg/layout.h"

namespace vsg {

class DummyVerticalSegmentator final : public VerticalSegmentator {
 public:
  DummyVerticalSegmentator(const qz::yajl::Node& settings, const qz::arch::FilePath& dir);

  std::string GetName() const override { return "dummy"; }
  std::map<std::string, FieldData> Process(const PixImg& zone_image, float& confidence,
                                           const std::string& zone_name) const override;
  std::set<std::string> GetSupportedFields() const override { return LayoutFieldNames(layout_); }
  std::unique_ptr<VerticalSegmentator> Create(const qz::yajl::Node& settings,
                                              const qz::arch::FilePath& dir) const override;

 private:
  std::vector<LayoutLine> layout_;
};

}  // namespace vsg
