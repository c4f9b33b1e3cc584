#pragma once
// Conversions between points of a Fast Hough Transform accumulator
// (piximg/fht.h) and segments of the image it was computed from. Only the
// image's width w and height h are read; W = w + h is the cyclic position
// range. A point's x is the accumulator column (the line's position, rotated
// by the row's deskew shift under HDO_DESKEW), its y the accumulator row,
// which gives the line's family and drift.

#include "piximg/pix_img.h"

namespace piximg {

// Accumulator point -> segment. With unclipped set, the full-span segment:
// from row 0 to row h - 1 (near-vertical rows: its column at row 0 is the
// position, the bottom end drifts) or from column 0 to column w - 1
// (near-horizontal rows), moved by -W when its drifting end passes W, so that
// it starts before the image rather than beyond its zero extension; its other
// coordinates may lie outside the image. 0; -1 for a row outside the range's
// accumulator or x >= W (a negative x is wrapped, not refused).
// With unclipped false, the segment clipped to the image:
//  - near-horizontal rows: ends above row 0 or below row h - 1 move along the
//    line to that row, their column the nearest integer (halves away from
//    zero) to (y0 - K) / (y0 - y1) (w - 1) from the unclipped ends; -6 when
//    the line lies wholly in the zero extension below the image; -1 when
//    both ends lie beyond the same edge row (or on it), or for a one-column
//    image whose end must move;
//  - near-vertical rows: ends left of column 0 or right of column w - 1 move
//    along the line to that column, their row rounded likewise; -6 when the
//    line lies wholly in the extension right of the image, or the line is
//    parallel to the border it must meet; -1 when it does not reach that
//    border within the image's rows, or the image has one row.
// Instances: <ARO_315_45, HDO_DESKEW>, <ARO_45_135, HDO_DESKEW>,
// <ARO_315_135, HDO_DESKEW>, <ARO_CTR_HOR, HDO_DESKEW>,
// <ARO_CTR_VER, HDO_DESKEW>, <ARO_0_45, HDO_RAW>, <ARO_315_45, HDO_RAW>,
// <ARO_45_135, HDO_RAW>.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
int HoughPoint2Line(MinSegm2i& segment, MinPoint2i point, const PixImg& image, bool unclipped);

// Segment -> accumulator point, for a segment that crosses the image from
// edge to edge (rows 0 and h - 1, or columns 0 and w - 1). ARO_315_45 takes
// lines closer to vertical, ARO_45_135 lines closer to horizontal (a line at
// exactly 45 degrees belongs to both). 0; -1 for a segment that does not span
// the image or whose ends coincide; -6 for a segment of the other family. The
// point is written only on success. Instances: <ARO_315_45, HDO_DESKEW>,
// <ARO_315_45, HDO_RAW>, <ARO_45_135, HDO_DESKEW>, <ARO_45_135, HDO_RAW>.
template <AngleRangeOption ARO, HoughDirectionOption HDO>
int Line2HoughPoint(MinPoint2i& point, const MinSegm2i& segment, const PixImg& image);

}  // namespace piximg
