// The Canny edge detector: Gaussian smoothing in single precision, central
// differences, non-maximum suppression across the gradient direction, two
// thresholds relative to the largest magnitude, hysteresis over 8-connected
// groups of candidates, and the thinning of corners.
//
// The magnitudes come from one pass over the smoothed rows (the operations of
// CentralDifferenceGradientReal32 and MergeImageEucReal32, without their five
// passes and three images). Hysteresis grows the edges from the strong candidates through their
// candidate neighbours (a stack of pixel indices), which accepts exactly the
// 8-connected groups of candidates that hold a strong one.

#include "piximg/canny.h"

#include <immintrin.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "piximg/convert.h"
#include "piximg/filter/gauss_kernels.h"
#include "piximg/record.h"

namespace {

constexpr std::uint8_t kWeak = 1, kStrong = 2, kEdge = 255;

int AllocReal32(piximg::ImageGuard& holder, int width, int height) {
  const PixImg proto{TYP_REAL32, height, width, 1, 0, 0, nullptr, nullptr};
  return piximg::ClonePrototype(holder.get(), proto) < 0 ? piximg::MEMORY_ERROR : 0;
}

// Candidates (kWeak, or kStrong at a magnitude of at least high) of the
// magnitude image, row-major in map (all zero on entry); the strong ones'
// indices in strong.
void FindCandidates(std::vector<std::uint8_t>& map, std::vector<std::int64_t>& strong,
                    const PixImg& mag, const PixImg& g, float low, float high) {
  const int w = mag.width, h = mag.height;
  const float t = 0.41421357f;
  for (int y = 0; y < h; ++y) {
    const float* m = piximg::GetLine<real32_t>(mag, y);
    const float* up = piximg::GetLine<real32_t>(mag, y > 0 ? y - 1 : 0);
    const float* down = piximg::GetLine<real32_t>(mag, y + 1 < h ? y + 1 : h - 1);
    const float* s = piximg::GetLine<real32_t>(g, y);
    const float* g_up = piximg::GetLine<real32_t>(g, y > 0 ? y - 1 : 0);
    const float* g_down = piximg::GetLine<real32_t>(g, y + 1 < h ? y + 1 : h - 1);
    std::uint8_t* out = map.data() + static_cast<std::size_t>(y) * w;  // zero on entry
    const __m128 floor = _mm_set1_ps(low);
    for (int x = 0; x < w; ++x) {
      // Most pixels lie below the low threshold: four at a time.
      if ((x & 3) == 0 && x + 4 <= w &&
          _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(m + x), floor)) == 0) {
        x += 3;
        continue;
      }
      const float v = m[x];
      if (!(v >= low)) continue;
      const int left = x > 0 ? x - 1 : 0, right = x + 1 < w ? x + 1 : w - 1;
      // The differences, as DifferencesAndMagnitude formed them.
      const float gx = s[right] - s[left], gy = g_down[x] - g_up[x];
      const float ax = std::fabs(gx), ay = std::fabs(gy);
      bool peak;
      if (t * ay > ax) {
        peak = v > up[x] && v >= down[x];
      } else if (ay < t * ax) {
        peak = v > m[left] && v >= m[right];
      } else {
        const float p = gx * gy;
        if (p < 0.0f)
          peak = v > up[right] && v >= down[left];
        else if (p > 0.0f)
          peak = v > up[left] && v >= down[right];
        else
          peak = false;
      }
      if (!peak) continue;
      if (v >= high) {
        out[x] = kStrong;
        strong.push_back(static_cast<std::int64_t>(y) * w + x);
      } else {
        out[x] = kWeak;
      }
    }
  }
}

// Every candidate 8-connected to a strong one becomes kEdge; their indices
// are appended to edges.
void Hysteresis(std::vector<std::uint8_t>& map, const std::vector<std::int64_t>& strong,
                std::vector<std::int64_t>& edges, int w, int h) {
  std::vector<std::int64_t> stack;
  for (const std::int64_t i : strong) {
    if (map[i] != kStrong) continue;  // reached from an earlier one
    map[i] = kEdge;
    edges.push_back(i);
    stack.push_back(i);
    while (!stack.empty()) {
      const std::int64_t p = stack.back();
      stack.pop_back();
      const int py = static_cast<int>(p / w), px = static_cast<int>(p % w);
      for (int yy = py - 1; yy <= py + 1; ++yy) {
        if (yy < 0 || yy >= h) continue;
        for (int xx = px - 1; xx <= px + 1; ++xx) {
          if (xx < 0 || xx >= w) continue;
          const std::int64_t q = static_cast<std::int64_t>(yy) * w + xx;
          if (map[q] == kWeak || map[q] == kStrong) {
            map[q] = kEdge;
            edges.push_back(q);
            stack.push_back(q);
          }
        }
      }
    }
  }
}

// The four corner passes: left-top, right-top, right-bottom, left-bottom,
// each deciding from the map as it was before the pass.
void ThinCorners(std::vector<std::uint8_t>& map, std::vector<std::int64_t>& edges, int w, int h) {
  const int sides[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  std::vector<std::int64_t> cleared;
  for (const auto& side : sides) {
    const int sh = side[0], sv = side[1];
    cleared.clear();
    for (const std::int64_t i : edges) {
      if (map[i] != kEdge) continue;
      const int y = static_cast<int>(i / w), x = static_cast<int>(i % w);
      if (x + sh < 0 || x + sh >= w || map[i + sh] != kEdge) continue;
      if (y + sv >= 0 && y + sv < h && map[i + static_cast<std::int64_t>(sv) * w] != kEdge) continue;
      cleared.push_back(i);
    }
    for (const std::int64_t i : cleared) map[i] = 0;
  }
}

// MAG = sqrt(DX^2 + DY^2) of g in one pass over its rows, DX and DY its
// central differences (single ones at the first and last column and row, not
// halved): the single-precision operations of CentralDifferenceGradientReal32
// and MergeImageEucReal32. The candidate test forms DX and DY again where it
// needs them. Returns the largest magnitude.
float Magnitudes(PixImg& mag, const PixImg& g) {
  const int w = g.width, h = g.height;
  __m128 top = _mm_setzero_ps();
  float most = 0.0f;
  for (int y = 0; y < h; ++y) {
    const float* s = piximg::GetLine<real32_t>(g, y);
    const float* up = piximg::GetLine<real32_t>(g, y > 0 ? y - 1 : 0);
    const float* down = piximg::GetLine<real32_t>(g, y + 1 < h ? y + 1 : h - 1);
    float* m = piximg::GetLine<real32_t>(mag, y);
    const auto one = [&](int x) {
      const float a = s[x + 1 < w ? x + 1 : w - 1] - s[x > 0 ? x - 1 : 0];
      const float b = down[x] - up[x];
      m[x] = std::sqrt(a * a + b * b);
      if (m[x] > most) most = m[x];
    };
    one(0);
    int x = 1;
    for (; x + 4 < w; x += 4) {
      const __m128 a = _mm_sub_ps(_mm_loadu_ps(s + x + 1), _mm_loadu_ps(s + x - 1));
      const __m128 b = _mm_sub_ps(_mm_loadu_ps(down + x), _mm_loadu_ps(up + x));
      const __m128 v = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)));
      _mm_storeu_ps(m + x, v);
      top = _mm_max_ps(top, v);
    }
    for (; x < w; ++x) one(x);
  }
  float lanes[4];
  _mm_storeu_ps(lanes, top);
  for (const float v : lanes)
    if (v > most) most = v;
  return most;
}

int CannyKernel(PixImg& dst, const PixImg& src, float sigma, float low_ratio, float high_ratio) {
  const int w = src.width, h = src.height;
  // Two working images: F, the image as real32, and G, the smoothed one;
  // the magnitudes then take F's place (without smoothing G is F, and they
  // have an image of their own).
  piximg::ImageGuard f, g;
  if (AllocReal32(f, w, h) < 0) return piximg::MEMORY_ERROR;
  if (const int rc = ConvertRowsUint8ToReal32(f.get(), src); rc < 0) return rc;
  const PixImg* smooth = &f.get();
  PixImg* mag = &g.get();
  if (sigma > 0.0f) {
    if (AllocReal32(g, w, h) < 0) return piximg::MEMORY_ERROR;
    const int rc =
        GaussFilterKernel<real32_t, BO_REPEAT>(g.get(), f.get(), -1, -1, sigma, sigma, nullptr);
    if (rc < 0) return rc;
    smooth = &g.get();
    mag = &f.get();
  } else if (AllocReal32(g, w, h) < 0) {
    return piximg::MEMORY_ERROR;
  }
  const float most = Magnitudes(*mag, *smooth);
  std::vector<std::uint8_t> map(static_cast<std::size_t>(w) * h);
  std::vector<std::int64_t> strong, edges;
  FindCandidates(map, strong, *mag, *smooth, low_ratio * most, high_ratio * most);
  Hysteresis(map, strong, edges, w, h);
  ThinCorners(map, edges, w, h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* from = map.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* to = piximg::GetLine<std::uint8_t>(dst, y);
    for (int x = 0; x < w; ++x) to[x] = from[x] == kEdge ? kEdge : 0;
  }
  return 0;
}

}  // namespace

namespace piximg {

template <>
int DetectCannyEdges<std::uint8_t>(PixImg& dst, const PixImg& src, real32_t sigma,
                                   real32_t low_ratio, real32_t high_ratio, real32_t) {
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.scalar_type != TYP_UINT8 || src.scalar_type != TYP_UINT8 || src.channels != 1)
    return CONTRACT_VIOLATION;
  if (!(sigma >= 0.0f) || !std::isfinite(sigma)) return CONTRACT_VIOLATION;
  // The chains are drawn at the source's coordinates.
  if (dst.width != src.width || dst.height != src.height || dst.channels != 1)
    return CONTRACT_VIOLATION;
  if (src.width == 0 || src.height == 0) return 0;
  ImageGuard holder;
  if (const int rc = UnaliasSourceImage8(holder.get(), src, dst); rc < 0) return rc;
  try {
    return CannyKernel(dst, holder.get(), sigma, low_ratio, high_ratio);
  } catch (const std::bad_alloc&) {
    return MEMORY_ERROR;
  } catch (const std::length_error&) {
    return MEMORY_ERROR;
  }
}

}  // namespace piximg
