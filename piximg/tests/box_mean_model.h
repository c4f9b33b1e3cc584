#pragma once
// The box mean of 8-bit images written plainly from its definition, as the
// oracle of the box-filter and Niblack tests: a vertical pass of rounded
// column means, then a horizontal pass of rounded row means over them, each
// window sum s over 2 wing + 1 samples rounded to (s + wing) / (2 wing + 1);
// samples outside the image come from the border option.

#include <cstdint>
#include <vector>

#include "piximg/pix_img.h"

namespace piximg_test {

// Index read for position y of an axis of n entries; -1 for the constant
// border. BO_IGNORE is modelled by the caller (it reads real samples).
inline long long MapBorder(long long y, long long n, BorderOption border) {
  if (y >= 0 && y < n) return y;
  switch (border) {
    case BO_REPEAT: return y < 0 ? 0 : n - 1;
    case BO_CYCLIC: return ((y % n) + n) % n;
    case BO_SYMMETRIC: {
      const long long r = ((y % (2 * n)) + 2 * n) % (2 * n);
      return r < n ? r : 2 * n - 1 - r;
    }
    default: return -1;
  }
}

// Samples of a width x height x channels byte image, row-major.
struct ByteSamples {
  int width = 0, height = 0, channels = 1;
  std::vector<std::uint8_t> v;
  std::uint8_t at(int y, int x, int c) const {
    return v[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
  std::uint8_t& at(int y, int x, int c) {
    return v[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

inline ByteSamples SamplesOf(const PixImg& img) {
  ByteSamples s{img.width, img.height, img.channels, {}};
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < img.width * img.channels; ++i) s.v.push_back(RowPtr(img, y)[i]);
  return s;
}

inline ByteSamples ModelBoxMean(const ByteSamples& src, int wing_x, int wing_y,
                                BorderOption border, const std::uint8_t* border_pixel) {
  ByteSamples vertical = src, out = src;
  const int rx = 2 * wing_x + 1, ry = 2 * wing_y + 1;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < src.channels; ++c) {
        unsigned s = 0;
        for (int d = -wing_y; d <= wing_y; ++d) {
          const long long r = MapBorder(y + d, src.height, border);
          s += r < 0 ? border_pixel[c] : src.at(static_cast<int>(r), x, c);
        }
        vertical.at(y, x, c) = static_cast<std::uint8_t>((s + wing_y) / ry);
      }
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < src.channels; ++c) {
        unsigned s = 0;
        for (int d = -wing_x; d <= wing_x; ++d) {
          const long long r = MapBorder(x + d, src.width, border);
          s += r < 0 ? border_pixel[c] : vertical.at(y, static_cast<int>(r), c);
        }
        out.at(y, x, c) = static_cast<std::uint8_t>((s + wing_x) / rx);
      }
  return out;
}

}  // namespace piximg_test
