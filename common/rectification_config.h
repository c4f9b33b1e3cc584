#pragma once
// Reading the rectification settings of the vanishing-point template finder.

#include "common/rectification.h"
#include "common/text_file_source.h"

namespace qz::geo {

// Reads the JSON object with the seven required members "focal_regularization_coef",
// "cropping_scale_threshold", "clustering_cos_thresh", "clusters_number",
// "rectified_img_height", "rectified_img_width" and "max_image_upscale_dbg".
// Numbers are read as floats, the three counts as 32-bit ints ("clusters_number"
// sign-extended, so a negative limit keeps every cluster). No range check is
// made here: the estimator's constructor applies its fallbacks. A missing
// member or a wrong type throws the configuration node's std::invalid_argument;
// fields read before it keep their new values.
// The file is normally a bundle path (qz::arch::FilePath).
void LoadImageRectificationConfig(ImageRectificationConfig& config,
                                  const qz::common::TextFileSource& path);

}  // namespace qz::geo
