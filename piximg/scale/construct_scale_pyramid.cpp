// Filling a prepared scale pyramid: every level is resampled straight from
// the source image, so no level inherits the rounding of another.

#include "piximg/record.h"
#include "piximg/scale.h"
#include "piximg/scale_pyramid.h"
#include "piximg/scale_with_quality.h"

MinResult ConstructScalePyramid(ScalePyramid* pyramid, const PixImg* image,
                                QualityOption quality) {
  if (pyramid == nullptr || image == nullptr) return MR_BAD_ARGS;
  if (const int rc = piximg::ValidateScalePyramid(*pyramid); rc < 0) return rc;
  if (image->p_zero_line == nullptr) return MR_BAD_ARGS;
  for (int level = 0; level < pyramid->depth; ++level) {
    if (const int rc = ScaleImageWithQuality(&pyramid->p_layers[level], image, quality); rc < 0)
      return rc;
  }
  return 0;
}
