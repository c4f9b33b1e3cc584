#include "text/text_detector.h"

namespace qz::txtdet {

std::unique_ptr<TextDetector> TextDetector::CreateFromConfig(const qz::yajl::Node& config,
                                                             const qz::arch::FilePath& base) {
  return qz::arch::CreateFromConfig<TextDetector>(config, base);
}

std::unique_ptr<TextDetector> TextDetector::CreateFromConfigFile(const qz::arch::FilePath& file) {
  return qz::arch::CreateFromConfigFile<TextDetector>(file);
}

}  // namespace qz::txtdet
