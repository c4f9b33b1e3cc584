#pragma once
// Warps written plainly from their definitions, one destination pixel at a
// time, as the oracle of the warp tests: no row partition, no column tables,
// no vector code. They share only the definitions with the code under test:
// the order of the single-precision operations, the conversions, the
// weights.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "piximg/pix_img.h"
#include "piximg/testing/pnm_files.h"

namespace warp_reference {

// Truncation toward zero; NaN, infinities and values outside int32 give -2^31.
inline std::int32_t Trunc(float v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Truncation toward zero into 64 bits for the fixed-point affine terms,
// saturated to +-2^50 (NaN gives 0): positions beyond the 32-bit terms keep
// their exact value, those far beyond any image their side.
inline std::int64_t TruncWide(float v) {
  if (!(v == v)) return 0;
  if (v >= 1125899906842624.0f) return std::int64_t{1} << 50;
  if (v <= -1125899906842624.0f) return -(std::int64_t{1} << 50);
  return static_cast<std::int64_t>(v);
}

inline const std::uint8_t* Pixel(const PixImg& img, std::int64_t x, std::int64_t y) {
  const int bytes = img.channels * (img.scalar_type == TYP_REAL32 ? 4 : 1);
  return img.p_zero_line + y * static_cast<std::int64_t>(img.stride) + x * bytes;
}
inline std::uint8_t* Pixel(PixImg& img, std::int64_t x, std::int64_t y) {
  return const_cast<std::uint8_t*>(Pixel(static_cast<const PixImg&>(img), x, y));
}

inline std::uint16_t Weight(int tx, int ty, int k) {
  if (tx == 0 && ty == 0) return k == 0 ? 32765 : 1;
  const int w[4] = {32 * (32 - tx) * (32 - ty), 32 * tx * (32 - ty), 32 * (32 - tx) * ty, 32 * tx * ty};
  return static_cast<std::uint16_t>(w[k]);
}

inline std::uint8_t InteriorByte(float sum) {
  const float v = sum + 0.5f;
  return v < 255.0f ? static_cast<std::uint8_t>(Trunc(v)) : 255;
}

// Cell of a bilinear coordinate: truncated, one lower when the sign bit is set.
inline std::int32_t Cell(float u) {
  const std::int32_t i = Trunc(u);
  return (std::signbit(u) && i != INT32_MIN) ? i - 1 : i;
}

enum Mode { kNearest = 0, kBilinear = 1, kTable = 2 };

// Projective warp of 8-bit images; border is BO_REPEAT, BO_CONSTANT or BO_VOID.
inline void Projective(PixImg& dst, const PixImg& src, const float (*m)[3], const std::uint8_t* fill, int border,
                       Mode mode) {
  const int ch = src.channels, w = src.width, h = src.height;
  for (int y = 0; y < dst.height; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    const float rx = yc * m[0][1] + m[0][2], ry = yc * m[1][1] + m[1][2], rw = yc * m[2][1] + m[2][2];
    for (int x = 0; x < dst.width; ++x) {
      std::uint8_t* out = Pixel(dst, x, y);
      const float xc = static_cast<float>(x) + 0.5f;
      const float big_x = xc * m[0][0] + rx, big_y = xc * m[1][0] + ry, big_w = xc * m[2][0] + rw;
      if (big_w == 0.0f && border != BO_REPEAT) {  // no source point
        if (border == BO_CONSTANT) std::memcpy(out, fill, ch);
        continue;
      }
      const float r = 1.0f / big_w;
      const float sx = big_x * r, sy = big_y * r;
      if (mode == kNearest) {
        std::int32_t ix = Trunc(sx), iy = Trunc(sy);
        if (border == BO_REPEAT) {
          ix = std::max(std::min(ix, w - 1), 0);
          iy = std::max(std::min(iy, h - 1), 0);
        } else if (ix < 0 || ix >= w || iy < 0 || iy >= h) {
          std::memcpy(out, fill, ch);
          continue;
        }
        std::memcpy(out, Pixel(src, ix, iy), ch);
        continue;
      }
      const float u = sx - 0.5f, v = sy - 0.5f;
      const std::int32_t x0 = Cell(u), y0 = Cell(v);
      const float fx = u - static_cast<float>(x0), fy = v - static_cast<float>(y0);
      const float ax = 1.0f - fx, ay = 1.0f - fy;
      std::int64_t xs[2] = {x0, static_cast<std::int64_t>(x0) + 1}, ys[2] = {y0, static_cast<std::int64_t>(y0) + 1};
      const bool interior = x0 >= 0 && x0 < w - 1 && y0 >= 0 && y0 < h - 1;
      const bool edge = !interior && x0 >= -1 && x0 < w && y0 >= -1 && y0 < h;
      if (border == BO_REPEAT) {
        for (auto& c : xs) c = std::max<std::int64_t>(std::min<std::int64_t>(c, w - 1), 0);
        for (auto& c : ys) c = std::max<std::int64_t>(std::min<std::int64_t>(c, h - 1), 0);
      } else if (!interior && !edge) {
        if (border == BO_CONSTANT) std::memcpy(out, fill, ch);
        continue;
      }
      // Neighbours 00, 10, 01, 11; null for one missing without a fill pixel.
      const std::uint8_t* p[4];
      for (int k = 0; k < 4; ++k) {
        const std::int64_t cx = xs[k & 1], cy = ys[k >> 1];
        const bool in = cx >= 0 && cx < w && cy >= 0 && cy < h;
        p[k] = in ? Pixel(src, cx, cy) : (border == BO_CONSTANT ? fill : nullptr);
      }
      if (mode == kTable) {
        const int tx = static_cast<int>((std::bit_cast<std::uint32_t>(1.0f + fx) >> 18) & 31);
        const int ty = static_cast<int>((std::bit_cast<std::uint32_t>(1.0f + fy) >> 18) & 31);
        for (int c = 0; c < ch; ++c) {
          int sum = 16384;
          for (int k = 0; k < 4; ++k) sum += Weight(tx, ty, k) * p[k][c];
          out[c] = static_cast<std::uint8_t>(sum >> 15);
        }
        continue;
      }
      if (interior || border == BO_REPEAT) {
        for (int c = 0; c < ch; ++c) {
          out[c] = InteriorByte((((p[0][c] * ax) * ay + (p[1][c] * fx) * ay) + (p[2][c] * ax) * fy) + (p[3][c] * fx) * fy);
        }
        continue;
      }
      const float wt[4] = {ax * ay, fx * ay, ax * fy, fx * fy};
      float norm = 0.0f;
      bool first = true;
      for (int k = 0; k < 4; ++k) {
        if (!p[k]) continue;
        norm = first ? wt[k] : norm + wt[k];
        first = false;
      }
      if (std::fabs(norm) < 1e-16f) norm = 1.0f;
      for (int c = 0; c < ch; ++c) {
        const float t[4] = {p[0] ? (p[0][c] * ax) * ay : 0.0f, p[1] ? (p[1][c] * fx) * ay : 0.0f,
                            p[2] ? (p[2][c] * ax) * fy : 0.0f, p[3] ? (p[3][c] * fx) * fy : 0.0f};
        float value = (((t[0] + t[1]) + t[2]) + t[3]) / norm + 0.5f;
        out[c] = value < 255.0f ? static_cast<std::uint8_t>(Trunc(value)) : 255;
      }
    }
  }
}

enum AffineKind { kAffineNearest = 0, kAffinePrecise = 1, kAffineTable = 2 };

inline std::int64_t Mirror(std::int64_t k, std::int64_t n) {
  std::int64_t m = k < 0 ? -k - 1 : k;
  m %= 2 * n;
  return m < n ? m : 2 * n - 1 - m;
}

// Affine warp of 8-bit (sample_bytes 1) or single-precision (4) images;
// border is BO_REPEAT, BO_SYMMETRIC or BO_CONSTANT. Positions as in the
// definition: column and row terms truncated separately, then added.
inline void Affine(PixImg& dst, const PixImg& src, const float (*a)[3], const void* fill_pixel, int border,
                   AffineKind kind) {
  const bool real = src.scalar_type == TYP_REAL32;
  const int ch = src.channels, bytes = ch * (real ? 4 : 1), w = src.width, h = src.height;
  const auto* fill = static_cast<const std::uint8_t*>(fill_pixel);
  for (int y = 0; y < dst.height; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    const std::int64_t rx = TruncWide((a[0][1] * yc + a[0][2]) * 256.0f);
    const std::int64_t ry = TruncWide((a[1][1] * yc + a[1][2]) * 256.0f);
    for (int x = 0; x < dst.width; ++x) {
      std::uint8_t* out = Pixel(dst, x, y);
      const float xs = (static_cast<float>(x) + 0.5f) * 256.0f;
      const std::int64_t px = rx + TruncWide(a[0][0] * xs), py = ry + TruncWide(a[1][0] * xs);
      if (kind == kAffineNearest) {
        std::int64_t i = px >> 8, j = py >> 8;
        if (border == BO_CONSTANT && (px < 0 || i >= w || py < 0 || j >= h)) {
          std::memcpy(out, fill, bytes);
          continue;
        }
        if (border == BO_REPEAT) i = std::clamp<std::int64_t>(i, 0, w - 1), j = std::clamp<std::int64_t>(j, 0, h - 1);
        std::memcpy(out, Pixel(src, i, j), bytes);
        continue;
      }
      const std::int64_t qx = px - 128, qy = py - 128, x0 = qx >> 8, y0 = qy >> 8;
      const bool inside = x0 >= 0 && x0 <= w - 2 && y0 >= 0 && y0 <= h - 2;
      std::int64_t cols[2] = {x0, x0 + 1}, rows[2] = {y0, y0 + 1};
      if (!inside) {
        if (border == BO_CONSTANT) {
          std::memcpy(out, fill, bytes);
          continue;
        }
        for (auto& c : cols) c = border == BO_REPEAT ? std::clamp<std::int64_t>(c, 0, w - 1) : Mirror(c, w);
        for (auto& r : rows) r = border == BO_REPEAT ? std::clamp<std::int64_t>(r, 0, h - 1) : Mirror(r, h);
      }
      const std::uint8_t* p[4] = {Pixel(src, cols[0], rows[0]), Pixel(src, cols[1], rows[0]),
                                  Pixel(src, cols[0], rows[1]), Pixel(src, cols[1], rows[1])};
      if (kind == kAffineTable) {
        const int tx = static_cast<int>((qx & 255) >> 3), ty = static_cast<int>((qy & 255) >> 3);
        for (int c = 0; c < ch; ++c) {
          int sum = 16384;
          for (int k = 0; k < 4; ++k) sum += Weight(tx, ty, k) * p[k][c];
          out[c] = static_cast<std::uint8_t>(sum >> 15);
        }
        continue;
      }
      const float fx = static_cast<float>(qx & 255) * 0.00390625f, fy = static_cast<float>(qy & 255) * 0.00390625f;
      const float ax = 1.0f - fx, ay = 1.0f - fy;
      for (int c = 0; c < ch; ++c) {
        float s[4];
        for (int k = 0; k < 4; ++k) {
          if (real) {
            std::memcpy(&s[k], p[k] + 4 * c, 4);
          } else {
            s[k] = p[k][c];
          }
        }
        const float sum = (((s[0] * ax) * ay + (s[1] * fx) * ay) + (s[2] * ax) * fy) + (s[3] * fx) * fy;
        if (real) {
          std::memcpy(out + 4 * c, &sum, 4);
        } else {
          out[c] = InteriorByte(sum);
        }
      }
    }
  }
}

// A binary PPM (P6, maxval 255) as rows of RGB bytes; empty when the file
// is anything else.
using Ppm = piximg_test::Pnm;
inline Ppm ReadPpm(const std::string& path) {
  Ppm ppm = piximg_test::ReadPnm(path);
  return ppm.channels == 3 && ppm.width > 0 && ppm.height > 0 ? ppm : Ppm{};
}

}  // namespace warp_reference
