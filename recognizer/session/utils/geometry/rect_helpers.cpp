#include "recognizer/session/utils/rect_helpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tolvex_internal::utils {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t Clamp32(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max)); }

// A squared length truncated toward zero, in 64 bits; a NaN reads as 0 and a
// length beyond any image as the largest square the sum below can hold.
std::int64_t TruncatedSquare(double dx, double dy) {
  const double square = dx * dx + dy * dy;
  if (!(square >= 0.0)) return 0;
  constexpr double kLargest = 4.0e18;
  if (square >= kLargest) return static_cast<std::int64_t>(kLargest);
  return static_cast<std::int64_t>(square);
}

// floor(sqrt(n)) for n >= 0, exact where double's root is not.
std::int64_t IntegerSqrt(std::int64_t n) {
  std::int64_t root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  while (root > 0 && root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

std::int32_t NominalSide(const qz::pnt2<double>& a, const qz::pnt2<double>& b, const qz::pnt2<double>& c,
                         const qz::pnt2<double>& d) {
  const std::int64_t first = TruncatedSquare(a.x - b.x, a.y - b.y);
  const std::int64_t second = TruncatedSquare(c.x - d.x, c.y - d.y);
  return Clamp32(IntegerSqrt((first + second) >> 1));
}

}  // namespace

MinQuad RectToQuad(const MinRect& rect) {
  const std::int32_t right = Clamp32(std::int64_t{rect.x} + rect.width - 1);
  const std::int32_t bottom = Clamp32(std::int64_t{rect.y} + rect.height - 1);
  return MinQuad{{rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}};
}

MinRect QuadBoundingRect(const MinQuad& quad) {
  const std::int32_t xs[] = {quad.a.x, quad.b.x, quad.c.x, quad.d.x};
  const std::int32_t ys[] = {quad.a.y, quad.b.y, quad.c.y, quad.d.y};
  const auto [min_x, max_x] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [min_y, max_y] = std::minmax_element(std::begin(ys), std::end(ys));
  return MinRect{*min_x, *min_y, Clamp32(std::int64_t{*max_x} - *min_x + 1),
                 Clamp32(std::int64_t{*max_y} - *min_y + 1)};
}

MinRect QuadNominalRect(const MinQuad2d& quad) {
  return MinRect{0, 0, NominalSide(quad.a, quad.b, quad.c, quad.d), NominalSide(quad.b, quad.c, quad.d, quad.a)};
}

MinQuad2d BandQuad(double x0, double y0, double x1, double y1, double width) {
  // Adding +0.0 turns a negative zero into a positive one, so that a
  // segment running left is not mistaken for one turned by half a circle.
  const double theta = std::atan2((y0 - y1) + 0.0, (x1 - x0) + 0.0);
  const double a = std::sin(theta) * width * 0.5;
  const double b = std::cos(theta) * width * 0.5;
  return MinQuad2d{{x0 - a, y0 - b}, {x1 - a, y1 - b}, {x1 + a, y1 + b}, {x0 + a, y0 + b}};
}

MinRect ExpandAndClipRect(const MinRect& rect, std::int32_t margin_x, std::int32_t margin_y, std::int32_t limit_w,
                          std::int32_t limit_h) {
  MinRect result = rect;
  if (margin_x != 0) {
    const std::int64_t x = std::max<std::int64_t>(std::int64_t{rect.x} - margin_x, 0);
    result.x = Clamp32(x);
    result.width = Clamp32(std::min<std::int64_t>(std::int64_t{rect.width} + 2 * std::int64_t{margin_x}, limit_w - x));
  }
  if (margin_y != 0) {
    const std::int64_t y = std::max<std::int64_t>(std::int64_t{rect.y} - margin_y, 0);
    result.y = Clamp32(y);
    result.height =
        Clamp32(std::min<std::int64_t>(std::int64_t{rect.height} + 2 * std::int64_t{margin_y}, limit_h - y));
  }
  return result;
}

MinRect ShiftAndClipRect(const MinRect& rect, std::int32_t inset_x, std::int32_t inset_y, std::int32_t limit_w,
                         std::int32_t limit_h) {
  const std::int64_t x = std::max<std::int64_t>(std::int64_t{rect.x} + inset_x, 0);
  const std::int64_t y = std::max<std::int64_t>(std::int64_t{rect.y} + inset_y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width - inset_x, limit_w);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height - inset_y, limit_h);
  return MinRect{Clamp32(x), Clamp32(y), Clamp32(right - x), Clamp32(bottom - y)};
}

}  // namespace tolvex_internal::utils
