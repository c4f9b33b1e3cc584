#include "text/txtdet/text_orientation_estimator.h"

#include <stdexcept>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"

namespace qz::txtdet {

TextOrientationEstimator::TextOrientationEstimator(const qz::arch::FilePath& path) {
  const qz::yajl::Document document = qz::yajl::LoadDocument(path);
  const qz::yajl::Node config(document);
  std::vector<int> size;
  config.Child("laapl_input_size").ToVector(size);
  if (size.size() != 2 || size[0] < 1 || size[1] < 1) {
    throw std::invalid_argument(
        "TextOrientationEstimator: laapl_input_size node must contain 2 positive integers (width, height)");
  }
  input_size_ = {size[0], size[1]};
  config.Child("layer_applier");
  throw std::runtime_error("TextOrientationEstimator: no network applier to run \"layer_applier\"");
}

TextOrientationEstimator::~TextOrientationEstimator() = default;

void TextOrientationEstimator::EstimateTextOrientation(std::int32_t&, const PixImg&, double*) const {
  throw std::runtime_error("TextOrientationEstimator: no network applier to run \"layer_applier\"");
}

std::unique_ptr<TextOrientationEstimator> CreateTextOrientationEstimator(const qz::arch::FilePath& path) {
  return std::make_unique<TextOrientationEstimator>(path);
}

}  // namespace qz::txtdet
