#pragma once
// Conversions between points of a Fast Hough Transform accumulator and lines
// of the image it was computed from, in the de-skewed convention (the
// position coordinate of a point includes half of its slope row). Only the
// image's width and height are read. The two directions serve different angle
// ranges and are not inverses of each other.

#include "piximg/pix_img.h"

namespace piximg {

// Accumulator point (x: cyclic position, y: slope row) -> line of the image.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
int HoughPoint2Line(MinSegm2i& segment, MinPoint2i point, const PixImg& image, bool unclipped);

// For lines closer to horizontal: the segment from the left to the right image
// edge, in the accumulator's cyclic coordinates (a falling line that passes the
// cyclic range is expressed from above the image). 0; -1 for a point outside the
// accumulator; -8 when a segment clipped to the image is asked for (unclipped
// false), which no caller needs.
template <>
int HoughPoint2Line<ARO_45_135, HDO_DESKEW>(MinSegm2i& segment, MinPoint2i point,
                                            const PixImg& image, bool unclipped);

// Image line -> accumulator point.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
int Line2HoughPoint(MinPoint2i& point, const MinSegm2i& segment, const PixImg& image);

// For lines closer to vertical, given by a segment that crosses the image from
// edge to edge. 0; -1 for a segment that does not span the image or whose end
// points coincide; -6 for a segment closer to horizontal than 45 degrees. The
// point is written only on success.
template <>
int Line2HoughPoint<ARO_315_45, HDO_DESKEW>(MinPoint2i& point, const MinSegm2i& segment,
                                            const PixImg& image);

}  // namespace piximg
