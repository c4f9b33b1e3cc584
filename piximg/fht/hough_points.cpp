// Hough point <-> image line conversions. Positions are computed in 64 bits so
// that no image size can make them wrap; a result that does not fit the
// 32-bit point or segment record is refused rather than truncated. The
// half-slope products are single precision and truncated toward zero, as the
// transform that fills the accumulator computes them.

#include "piximg/hough_points.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

std::int64_t TruncHalf(std::int64_t v) {
  return static_cast<std::int64_t>(static_cast<float>(v) * 0.5f);
}

}  // namespace

namespace piximg {

template <>
int HoughPoint2Line<ARO_45_135, HDO_DESKEW>(MinSegm2i& segment, MinPoint2i point,
                                            const PixImg& image, bool unclipped) {
  if (!unclipped) return piximg::NOT_IMPLEMENTED;
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  if (w < 0 || h < 0) return piximg::CONTRACT_VIOLATION;
  const std::int64_t x = point.x;
  const std::int64_t y = point.y;
  // A negative position is not refused: the cyclic shift below brings it back.
  if (y < 0 || x >= w + h || y > 2 * w - 2) return piximg::CONTRACT_VIOLATION;
  std::int64_t m = x - TruncHalf(y);
  if (m < 0) m += w + h;
  std::int64_t y0 = m;
  std::int64_t y1 = m + y - (w - 1);
  // A falling line whose right end leaves the cyclic range is the same line
  // seen from above the image.
  if (y > w - 1 && y1 >= w + h && w + h != 0) {
    y0 -= w + h;
    y1 -= w + h;
  }
  if (!FitsInt32(y0) || !FitsInt32(y1)) return piximg::CONTRACT_VIOLATION;
  segment.a = MinPoint2i{0, static_cast<std::int32_t>(y0)};
  segment.b = MinPoint2i{static_cast<std::int32_t>(w - 1), static_cast<std::int32_t>(y1)};
  return 0;
}

template <>
int Line2HoughPoint<ARO_315_45, HDO_DESKEW>(MinPoint2i& point, const MinSegm2i& segment,
                                            const PixImg& image) {
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  if (w < 0 || h < 0) return piximg::CONTRACT_VIOLATION;
  // A: the end with the smaller x (on equal x the smaller y); B: the other.
  const bool a_first = segment.a.x < segment.b.x ||
                       (segment.a.x == segment.b.x && segment.a.y <= segment.b.y);
  const MinPoint2i a = a_first ? segment.a : segment.b;
  const MinPoint2i b = a_first ? segment.b : segment.a;
  const bool spans = (a.y == 0 && b.y == h - 1) || (b.y == 0 && a.y == h - 1) ||
                     (a.x == 0 && b.x == w - 1);
  if (!spans) return piximg::CONTRACT_VIOLATION;
  const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x;
  const std::int64_t dy = static_cast<std::int64_t>(b.y) - a.y;
  if (dx > std::llabs(dy)) return piximg::INTERNAL_ERROR;
  if (dx == 0 && dy == 0) return piximg::CONTRACT_VIOLATION;
  const MinPoint2i top = a.y <= b.y ? a : b;
  const MinPoint2i bottom = a.y <= b.y ? b : a;
  const std::int64_t s = std::llabs(static_cast<std::int64_t>(bottom.x) - top.x);
  std::int64_t x = top.x;
  if (top.x < 0) x += w + h;
  std::int64_t y = 0;
  if (dy < 0 || dx == 0) {
    y = h - 1 + s;
    x += TruncHalf(h - s);
  } else {
    y = h - 1 - s;
    x += static_cast<std::int64_t>(static_cast<float>(h) - static_cast<float>(h - s) * 0.5f);
  }
  if (x >= w + h) x -= w + h;
  if (!FitsInt32(x) || !FitsInt32(y)) return piximg::CONTRACT_VIOLATION;
  point = MinPoint2i{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  return 0;
}

}  // namespace piximg
