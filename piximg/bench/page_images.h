#pragma once
// A synthetic 3000 x 2000 document page for the threshold and labelling
// benchmarks: lines of glyph-like strokes on a shaded, noisy paper, as a grey
// scan and as the binary mask (ink 255) a binarisation makes of it.

#include <cstdint>
#include <random>

#include "piximg/bench/bench_util.h"

namespace piximg_bench {

constexpr int kPageWidth = 3000, kPageHeight = 2000;

// ink: the grey level of the strokes; paper: that of the background.
inline void DrawPage(PixImg& img, int paper, int ink, int noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t* row = RowPtr(img, y);
    for (int x = 0; x < img.width; ++x) {
      const int v = paper - (x + y) / 200 + (noise ? jitter(rng) : 0);
      row[x] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  std::uniform_int_distribution<int> glyph_width(14, 24), strokes(2, 5), gap(3, 8), word(3, 9);
  for (int line = 120; line + 40 < img.height - 100; line += 56) {
    int x = 150, letters = word(rng);
    while (x + 30 < img.width - 150) {
      const int w = glyph_width(rng), h = 30;
      for (int s = strokes(rng); s > 0; --s) {
        const bool vertical = rng() % 2;
        const int sx = x + static_cast<int>(rng() % w), sy = line + static_cast<int>(rng() % h);
        const int len = vertical ? 8 + static_cast<int>(rng() % (h - 8))
                                 : 6 + static_cast<int>(rng() % w);
        for (int k = 0; k < len; ++k)
          for (int t = 0; t < 3; ++t) {
            const int px = vertical ? sx + t : sx + k, py = vertical ? sy + k : sy + t;
            if (px < x + w && py < line + h)
              RowPtr(img, py)[px] = static_cast<std::uint8_t>(ink + (noise ? jitter(rng) : 0));
          }
      }
      x += w + gap(rng);
      if (--letters == 0) {
        x += 18;
        letters = word(rng);
      }
    }
  }
}

// The grey scan of the page and its binary mask (ink 255, paper 0), drawn
// into an image of kPageWidth x kPageHeight bytes.
inline void DrawGreyPage(PixImg& img) { DrawPage(img, 225, 45, 12, 7); }
inline void DrawMaskPage(PixImg& img) { DrawPage(img, 0, 255, 0, 7); }

}  // namespace piximg_bench
