// Hough point <-> image segment conversions. Positions are computed in 64
// bits so that no image size can make them wrap; a result that does not fit
// the 32-bit point or segment record is refused rather than truncated. The
// deskew shifts are the ones the transform applies (fht_quadrants.h), in
// single precision and truncated toward zero.

#include "piximg/hough_points.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "piximg/fht/internal/fht_quadrants.h"

namespace {

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

std::int64_t TruncHalf(std::int64_t v) { return static_cast<std::int64_t>(static_cast<float>(v) * 0.5f); }

// Nearest integer, halves away from zero.
std::int64_t RoundAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

// What one accumulator row stands for.
struct RowMeaning {
  bool vertical;  // the near-vertical family (lines cross every row)
  std::int64_t drift;  // of the varying coordinate, from the first to the last row or column
  std::int64_t shift;  // deskew rotation of the row
};

// The row's meaning, or false for a row outside the range's accumulator.
template <AngleRangeOption ARO>
bool MeaningOf(std::int64_t y, std::int64_t w, std::int64_t h, RowMeaning* m) {
  if (y < 0) return false;
  auto vertical_quadrant = [&](AngleRangeOption q, std::int64_t i) {
    m->vertical = true;
    m->drift = q == ARO_315_0 ? h - 1 - i : -i;
    m->shift = piximg::FHTDeskewRotation(q, i, w, h);
  };
  auto horizontal_quadrant = [&](AngleRangeOption q, std::int64_t i) {
    m->vertical = false;
    m->drift = q == ARO_45_90 ? -(w - 1 - i) : i;
    m->shift = piximg::FHTDeskewRotation(q, i, w, h);
  };
  if constexpr (ARO == ARO_0_45) {
    if (y >= h) return false;
    vertical_quadrant(ARO_0_45, y);
  } else if constexpr (ARO == ARO_315_45) {
    if (y > 2 * h - 2) return false;
    if (y < h - 1) vertical_quadrant(ARO_315_0, y);
    else vertical_quadrant(ARO_0_45, y - (h - 1));
  } else if constexpr (ARO == ARO_45_135) {
    if (y > 2 * w - 2) return false;
    if (y < w - 1) horizontal_quadrant(ARO_45_90, y);
    else horizontal_quadrant(ARO_90_135, y - (w - 1));
  } else if constexpr (ARO == ARO_315_135) {
    // Row 2h - 2, the diagonal both families share, holds the horizontal one.
    if (y > 2 * (h + w) - 4) return false;
    if (y < h - 1) vertical_quadrant(ARO_315_0, y);
    else if (y < 2 * h - 2) vertical_quadrant(ARO_0_45, y - (h - 1));
    else if (y < 2 * h + w - 3) horizontal_quadrant(ARO_45_90, y - (2 * h - 2));
    else horizontal_quadrant(ARO_90_135, y - (2 * h + w - 3));
  } else if constexpr (ARO == ARO_CTR_HOR) {
    if (y >= w) return false;
    m->vertical = false;
    m->drift = y - static_cast<std::int64_t>(0.5f * static_cast<float>(w - 1));
    m->shift = piximg::FHTDeskewRotation(ARO_CTR_HOR, y, w, h);
  } else {
    static_assert(ARO == ARO_CTR_VER);
    if (y >= h) return false;
    m->vertical = true;
    m->drift = (h - 1 - y) - static_cast<std::int64_t>(0.5f * static_cast<float>(h - 1));
    m->shift = piximg::FHTDeskewRotation(ARO_CTR_VER, y, w, h);
  }
  return true;
}

// Clips the near-horizontal segment (0, y0)-(w - 1, y1) to rows 0 .. h - 1.
int ClipRowSegment(std::int64_t w, std::int64_t h, std::int64_t& y0, std::int64_t& y1, std::int64_t* x0,
                   std::int64_t* x1) {
  const std::int64_t n = w + h;
  if (y1 >= n && n != 0) {
    y0 -= n;
    y1 -= n;
  } else if (y0 >= h && y1 >= h) {
    return piximg::INTERNAL_ERROR;  // wholly in the extension below the image
  }
  const std::int64_t oy0 = y0, oy1 = y1;
  // Moves one end to its edge row; computed from the unclipped ends.
  auto move = [&](std::int64_t& y, std::int64_t* x) {
    if (y >= 0 && y <= h - 1) return 0;
    const std::int64_t k = y < 0 ? 0 : h - 1;
    if (w == 1) return static_cast<int>(piximg::CONTRACT_VIOLATION);
    const std::int64_t a = oy0 - k, b = oy1 - k;
    if ((a > 0 && b > 0) || (a < 0 && b < 0) || (a == 0 && b == 0)) return static_cast<int>(piximg::CONTRACT_VIOLATION);
    const double den = static_cast<double>(oy0 - oy1);
    if (static_cast<double>(w - 1) * std::fabs(den) < 1e-10) return static_cast<int>(piximg::INTERNAL_ERROR);
    *x = RoundAway(static_cast<float>(a) / static_cast<float>(den) * static_cast<float>(w - 1));
    y = k;
    return 0;
  };
  int rc = move(y1, x1);
  if (rc == 0) rc = move(y0, x0);
  return rc;
}

// Clips the near-vertical segment (x0, 0)-(x1, h - 1) to columns 0 .. w - 1.
int ClipColumnSegment(std::int64_t w, std::int64_t h, std::int64_t& x0, std::int64_t& x1, std::int64_t* y0,
                      std::int64_t* y1) {
  const std::int64_t n = w + h;
  if (x0 >= w && x0 < n && x1 >= w && x1 < n) return piximg::INTERNAL_ERROR;
  if (x1 >= n) {
    x0 -= n;
    x1 -= n;
  }
  const std::int64_t ox0 = x0, ox1 = x1;
  auto move = [&](std::int64_t& x, std::int64_t* y) {
    if (x >= 0 && x <= w - 1) return 0;
    const std::int64_t border = x < 0 ? 0 : w - 1;
    if (h == 1 || ox0 == ox1) {
      // A single point or one row: nothing to intersect; a line parallel to
      // the border is degenerate.
      if (h != 1 && ox0 == ox1) return static_cast<int>(piximg::INTERNAL_ERROR);
      return static_cast<int>(piximg::CONTRACT_VIOLATION);
    }
    const double t = static_cast<double>(border - ox0) / static_cast<double>(ox1 - ox0);
    if (t < 0.0 || t > 1.0) return static_cast<int>(piximg::CONTRACT_VIOLATION);
    *y = RoundAway(t * static_cast<double>(h - 1));
    x = border;
    return 0;
  };
  int rc = move(x1, y1);
  if (rc == 0) rc = move(x0, y0);
  return rc;
}

}  // namespace

namespace piximg {

template <AngleRangeOption ARO, HoughDirectionOption HDO>
int HoughPoint2Line(MinSegm2i& segment, MinPoint2i point, const PixImg& image, bool unclipped) {
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  if (w < 0 || h < 0) return CONTRACT_VIOLATION;
  const std::int64_t n = w + h;
  RowMeaning m{};
  if (point.x >= n || !MeaningOf<ARO>(point.y, w, h, &m)) return CONTRACT_VIOLATION;
  std::int64_t p = point.x - (HDO == HDO_DESKEW ? m.shift : 0);
  if (p < 0) p += n;
  std::int64_t a = p, b = p + m.drift;  // the varying coordinate of both ends
  std::int64_t fa = 0, fb = m.vertical ? h - 1 : w - 1;  // the spanning one
  if (unclipped) {
    if (b >= n && n != 0) {
      a -= n;
      b -= n;
    }
  } else {
    // The spanning coordinate of a moved end becomes the crossing point.
    const int rc = m.vertical ? ClipColumnSegment(w, h, a, b, &fa, &fb) : ClipRowSegment(w, h, a, b, &fa, &fb);
    if (rc < 0) return rc;
  }
  if (!FitsInt32(a) || !FitsInt32(b)) return CONTRACT_VIOLATION;
  const auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
  if (m.vertical) {
    segment.a = MinPoint2i{i32(a), i32(fa)};
    segment.b = MinPoint2i{i32(b), i32(fb)};
  } else {
    segment.a = MinPoint2i{i32(fa), i32(a)};
    segment.b = MinPoint2i{i32(fb), i32(b)};
  }
  return 0;
}

template <AngleRangeOption ARO, HoughDirectionOption HDO>
int Line2HoughPoint(MinPoint2i& point, const MinSegm2i& segment, const PixImg& image) {
  static_assert(ARO == ARO_315_45 || ARO == ARO_45_135);
  constexpr bool kHorizontal = ARO == ARO_45_135;
  // The near-horizontal family is the near-vertical one with rows and
  // columns exchanged.
  const std::int64_t w = kHorizontal ? image.height : image.width;
  const std::int64_t h = kHorizontal ? image.width : image.height;
  if (w < 0 || h < 0) return CONTRACT_VIOLATION;
  auto swap = [](MinPoint2i q) { return kHorizontal ? MinPoint2i{q.y, q.x} : q; };
  const MinPoint2i sa = swap(segment.a), sb = swap(segment.b);
  // A: the end with the smaller x (on equal x the smaller y); B: the other.
  const bool a_first = sa.x < sb.x || (sa.x == sb.x && sa.y <= sb.y);
  const MinPoint2i a = a_first ? sa : sb;
  const MinPoint2i b = a_first ? sb : sa;
  const bool spans = (a.y == 0 && b.y == h - 1) || (b.y == 0 && a.y == h - 1) || (a.x == 0 && b.x == w - 1);
  if (!spans) return CONTRACT_VIOLATION;
  const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x;
  const std::int64_t dy = static_cast<std::int64_t>(b.y) - a.y;
  if (dx > std::llabs(dy)) return INTERNAL_ERROR;
  if (dx == 0 && dy == 0) return CONTRACT_VIOLATION;
  const MinPoint2i top = a.y <= b.y ? a : b;
  const MinPoint2i bottom = a.y <= b.y ? b : a;
  const std::int64_t s = std::llabs(static_cast<std::int64_t>(bottom.x) - top.x);
  const bool increasing = !(dy < 0 || dx == 0);  // the varying coordinate grows along the family's axis
  std::int64_t x = top.x;
  if (top.x < 0) x += w + h;
  std::int64_t y = 0;
  if constexpr (kHorizontal) {
    y = increasing ? h - 1 + s : h - 1 - s;
    if constexpr (HDO == HDO_DESKEW) x += TruncHalf(y);
  } else if (!increasing) {
    y = h - 1 + s;
    if constexpr (HDO == HDO_DESKEW) x += TruncHalf(h - s);
  } else {
    y = h - 1 - s;
    if constexpr (HDO == HDO_DESKEW)
      x += static_cast<std::int64_t>(static_cast<float>(h) - static_cast<float>(h - s) * 0.5f);
  }
  if (x >= w + h) x -= w + h;
  if (!FitsInt32(x) || !FitsInt32(y)) return CONTRACT_VIOLATION;
  point = MinPoint2i{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  return 0;
}

#define QZ_POINT2LINE(ARO, HDO) \
  template int HoughPoint2Line<ARO, HDO>(MinSegm2i&, MinPoint2i, const PixImg&, bool);
QZ_POINT2LINE(ARO_315_45, HDO_DESKEW)
QZ_POINT2LINE(ARO_45_135, HDO_DESKEW)
QZ_POINT2LINE(ARO_315_135, HDO_DESKEW)
QZ_POINT2LINE(ARO_CTR_HOR, HDO_DESKEW)
QZ_POINT2LINE(ARO_CTR_VER, HDO_DESKEW)
QZ_POINT2LINE(ARO_0_45, HDO_RAW)
QZ_POINT2LINE(ARO_315_45, HDO_RAW)
QZ_POINT2LINE(ARO_45_135, HDO_RAW)
#undef QZ_POINT2LINE

template int Line2HoughPoint<ARO_315_45, HDO_DESKEW>(MinPoint2i&, const MinSegm2i&, const PixImg&);
template int Line2HoughPoint<ARO_315_45, HDO_RAW>(MinPoint2i&, const MinSegm2i&, const PixImg&);
template int Line2HoughPoint<ARO_45_135, HDO_DESKEW>(MinPoint2i&, const MinSegm2i&, const PixImg&);
template int Line2HoughPoint<ARO_45_135, HDO_RAW>(MinPoint2i&, const MinSegm2i&, const PixImg&);

}  // namespace piximg
