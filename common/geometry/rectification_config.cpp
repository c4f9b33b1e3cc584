#include "common/rectification_config.h"

#include <cstdint>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"

namespace qz::geo {

void LoadImageRectificationConfig(ImageRectificationConfig& config,
                                  const qz::common::TextFileSource& path) {
  // The document is named by the empty string, so node errors start with the
  // file's first bytes rather than its name.
  const qz::yajl::Document document(path.GetTextFileContent(), std::string());
  const qz::yajl::Node root(document);
  config.focal_regularization_coef = root.MaybeChild("focal_regularization_coef").AsFloat();
  config.cropping_scale_threshold = root.MaybeChild("cropping_scale_threshold").AsFloat();
  config.clustering_cos_thresh = root.MaybeChild("clustering_cos_thresh").AsFloat();
  config.clusters_number = static_cast<std::uint64_t>(static_cast<std::int64_t>(root.MaybeChild("clusters_number").AsInt()));
  config.rectified_img_height = root.MaybeChild("rectified_img_height").AsInt();
  config.rectified_img_width = root.MaybeChild("rectified_img_width").AsInt();
  config.max_image_upscale_dbg = root.MaybeChild("max_image_upscale_dbg").AsFloat();
}

}  // namespace qz::geo
