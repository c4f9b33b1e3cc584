#pragma once
// The steps behind TransposedFastHoughTransform (piximg/fht.h): one angle
// quadrant of one strip of the network's input map, added to the output.

#include "piximg/pix_img.h"

// Adds to dst the transform of one single quadrant (ARO_0_45, ARO_45_90,
// ARO_90_135, ARO_315_0) of the real32 strip src (H' rows, W columns): for
// the near-vertical quadrants the top-left W - H' columns of all H' drift
// rows, for the near-horizontal ones the same rectangle transposed. With
// HDO_DESKEW the strip's rows are first rotated (DeskewQuadrantRows); with
// clear_first_row the strip's first row counts as zero. 0; -1 for another
// quadrant, a src that is not a real32 image or a dst of another shape; -2;
// the negative result of a step.
int AddQuadrantFHT(PixImg* dst, const PixImg* src, AngleRangeOption quadrant, HoughDirectionOption hdo,
                   bool clear_first_row = false);

// Rotates row i of the strip img cyclically to the left by
// trunc(i * slope + offset) pixels (single precision; per quadrant:
// ARO_0_45 -0.5, 0.5 H'; ARO_45_90 0.5, 0; ARO_90_135 0.5, 0.5 H' - 0.5;
// ARO_315_0 -0.5, H' - 0.5), through row_buffer (one row of width * channels
// samples). 0, or -1 for a value that is not a single quadrant.
int DeskewQuadrantRows(PixImg* img, real32_t* row_buffer, AngleRangeOption quadrant);
