#pragma once
// The composition of one angle range out of one-quadrant transforms, and its
// helpers. The checked entries (piximg/fht.h) call ComputeFHTQuadrants after
// their checks with a source that shares no byte with dst.

#include <cstdint>

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

namespace piximg {

// Accumulator rows of a range for a w x h source (64-bit; 0 for an unknown
// range).
std::int64_t FHTAccumulatorHeight(std::int64_t w, std::int64_t h, AngleRangeOption aro);

// ext = src followed by h zero columns (vertical family) or by w zero rows
// (horizontal family), with src's sample type and channels. ext must be an
// empty record; the caller releases it. 0, -1 for an empty source, -2.
int ExtendFHTSource(PixImg& ext, const PixImg& src, bool vertical_family);

// Header without ownership on dst's rows of one single quadrant of range aro
// for a w x h source: w + h wide, h (vertical quadrants) or w rows, starting at
// the quadrant's offset within the range. Always 0.
int GetFHTQuadrantView(PixImg& view, const PixImg& dst, int w, int h, AngleRangeOption aro,
                       AngleRangeOption quadrant);

// Rotates every row of rows towards higher columns by the deskew rotation of
// the single quadrant or centred range, for a source of width w and height h.
// row_buffer holds one row (width * channels * bytes). Always 0.
int DeskewFHTRows(std::uint8_t* row_buffer, PixImg& rows, int w, int h, AngleRangeOption quadrant);

// The deskew rotation of local row i of a quadrant or centred range.
std::int64_t FHTDeskewRotation(AngleRangeOption quadrant, std::int64_t i, std::int64_t w, std::int64_t h);

template <typename TDst, typename TSrc, AngleRangeOption ARO, CoOp COOP, HoughDirectionOption HDO>
int ComputeFHTQuadrants(PixImg& dst, const PixImg& src);

}  // namespace piximg
