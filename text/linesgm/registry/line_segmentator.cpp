#include "text/linesgm/line_segmentator.h"

namespace qz::linesgm {

LineSegmentator::~LineSegmentator() = default;

std::unique_ptr<LineSegmentator> LineSegmentator::CreateFromConfig(const yajl::Node& config,
                                                                   const arch::FilePath& path) {
  return arch::CreateFromConfig<LineSegmentator>(config, path);
}

}  // namespace qz::linesgm
