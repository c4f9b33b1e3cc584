#pragma once
// The input that the field classifiers (the script and upside-down detectors
// and the script-detector field group) hand to their network, and how they
// read its answer. The field image becomes one channel (the mean of its
// channels), floats x 1/255, brought to the network's input height with the
// width kept (sub-pixel resampling); the single-field detectors then add
// mirrored margins of the network's input padding on the left and the right.
//
// Each failing image-core call throws std::runtime_error with the
// call-failure text ("Call of [...] from [...] failed with error ...").

#include <cstddef>
#include <span>

#include "piximg/pix_img.h"

namespace qz::fpw {

// scaled (empty) = field_image (8-bit, any number of channels) as one REAL32
// channel in [0, 1] of field_image's width and `height` rows.
void PrepareClassifierInput(PixImg& scaled, const PixImg& field_image, int height);

// extended (empty) = scaled (REAL32, one channel) with `margin` columns on
// each side: margin column x on the left holds column margin - 1 - x of
// scaled, the right margin's column k holds column W - 1 - k (the edge column
// repeated, as a reflection about the edge). A scaled image narrower than the
// margin fills each margin's first W columns with its mirror image and leaves
// the rest 0. Width W + 2 margin, checked against the int range.
void AddMirroredMargins(PixImg& extended, const PixImg& scaled, int margin);

// The samples of row 0 of a REAL32 network output in memory order (with
// interleaved channels, those of a pixel follow one another): width x
// channels values; none for an output without rows. std::runtime_error for an
// output of another sample type.
std::span<const float> FirstOutputRow(const PixImg& output);

}  // namespace qz::fpw
