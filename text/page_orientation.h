#pragma once
// Horizontal or vertical text: the number of quarter turns (0 or 1) that make
// a deskewed zone's text lines horizontal, and how clearly one direction wins.
// The image is brought to about 150 dpi, shrunk by an integer factor, smoothed
// into bands by a grey opening and closing, and the total brightness change
// between neighbouring rows (V) is compared with the one between neighbouring
// columns (H): horizontal lines make V dominate.

#include <cstdint>

#include "piximg/pix_img.h"

namespace qz::text {

struct PageOrientation {
  std::int32_t num_rot = 0;     // quarter turns: 0 horizontal text, 1 vertical text
  std::int32_t confidence = 0;  // |V - H| * 100 / (V + H + 1), truncated: 0 .. 99
};

struct OrientationSettings {
  std::int32_t open_wing = 3;   // wing of the square window of the grey opening
  std::int32_t close_wing = 1;  // wing of the grey closing
  std::int32_t downscale = 3;   // integer shrink of the 150-dpi image; positive
};

// image: 8-bit, any number of channels (averaged to grey). A resolution of 0
// or less (or NaN) counts as 150 dpi; the image is never enlarged. 0; -1 for
// an image without pixels or not 8-bit; -4 for a non-positive downscale; the
// image core's negative codes otherwise (an image smaller than downscale).
int DetectOrientationImage(PageOrientation& page_orient, const PixImg& image, float x_dpi, float y_dpi,
                           const OrientationSettings& settings);

// The measuring step on a one-channel 8-bit image already at about 150 dpi.
// The sums are 64-bit, exact for any image size.
int DetectOrientationMorphology(PageOrientation& page_orient, const PixImg& image,
                                const OrientationSettings& settings);

}  // namespace qz::text
