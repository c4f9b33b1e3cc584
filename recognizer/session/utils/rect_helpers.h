#pragma once
// Conversions between the integer rectangle (x, y, width, height), the
// integer quadrangle and the double quadrangle (corners 0 to 3: top-left,
// top-right, bottom-right, bottom-left of an upright region). Each fixes its
// own rounding and inclusiveness, which the stages calling them rely on.
// Pure functions; integer results that would leave the 32-bit range are
// computed in 64 bits and clamped to it.

#include <cstdint>

#include "piximg/pix_img.h"

namespace tolvex_internal::utils {

// The inclusive corners (x, y), (x + w - 1, y), (x + w - 1, y + h - 1),
// (x, y + h - 1).
MinQuad RectToQuad(const MinRect& rect);
// The smallest coordinates, and width and height as largest - smallest + 1:
// the inverse of RectToQuad on upright quadrangles.
MinRect QuadBoundingRect(const MinQuad& quad);
// (0, 0, width, height), each side the root mean square of a pair of
// opposite sides in integer arithmetic: the squared lengths truncated to
// integers, their sum halved by a shift, the square root truncated. The
// squares are 64-bit, so sides longer than 46340 are measured too.
MinRect QuadNominalRect(const MinQuad2d& quad);
// The band of width w around the segment (x0, y0)-(x1, y1): with
// theta = atan2(y0 - y1, x1 - x0), a = sin(theta) w / 2, b = cos(theta) w / 2,
// the corners (x0 - a, y0 - b), (x1 - a, y1 - b), (x1 + a, y1 + b),
// (x0 + a, y0 + b), by the system's mathematical library.
MinQuad2d BandQuad(double x0, double y0, double x1, double y1, double width);
// Per axis, unless its margin is 0 (then the axis stays as it is, even
// outside the limits): x' = max(x - mx, 0), w' = min(w + 2 mx, W - x').
MinRect ExpandAndClipRect(const MinRect& rect, std::int32_t margin_x, std::int32_t margin_y, std::int32_t limit_w,
                          std::int32_t limit_h);
// Every edge moved inwards by the insets (outwards for negative ones) and
// clipped to [0, W) x [0, H); insets beyond half the rectangle give a
// negative width or height.
MinRect ShiftAndClipRect(const MinRect& rect, std::int32_t inset_x, std::int32_t inset_y, std::int32_t limit_w,
                         std::int32_t limit_h);

}  // namespace tolvex_internal::utils
