#include "text/vertical_segmentator.h"

namespace vsg {

std::unique_ptr<VerticalSegmentator> VerticalSegmentator::CreateFromConfig(const qz::yajl::Node& config,
                                                                           const qz::arch::FilePath& dir) {
  return qz::arch::CreateFromConfig<VerticalSegmentator>(config, dir);
}

std::unique_ptr<VerticalSegmentator> VerticalSegmentator::Create(const qz::arch::FilePath& file) {
  return qz::arch::CreateFromConfigFile<VerticalSegmentator>(file);
}

}  // namespace vsg
