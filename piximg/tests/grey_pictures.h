#pragma once
// Grey test pictures for the histogram, threshold and labelling tests: the
// committed photographs (data/threshold_*.pgm, made by
// data/make_threshold_fixtures.sh), procedural pictures with the statistics of
// scans (smooth shading, blurred objects, noise) and random masks.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "piximg/pix_img.h"

namespace piximg_test {

// A one-channel 8-bit picture held row by row without gaps.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int y, int x) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
  cv::Mat Mat() const {
    return cv::Mat(height, width, CV_8UC1, const_cast<std::uint8_t*>(pixels.data()));
  }
};

// Binary PGM (P5, maxval 255, no comments); an empty picture on failure.
inline GreyPicture ReadPgm(const std::string& path) {
  GreyPicture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255 || p.width <= 0 || p.height <= 0) return GreyPicture{};
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
  if (!in) return GreyPicture{};
  return p;
}

inline const char* const kPhotographs[] = {"data/threshold_rose.pgm",
                                           "data/threshold_granite.pgm",
                                           "data/threshold_wizard.pgm"};

// A page-like or photo-like picture: a shaded background, a few blurred dark
// and light ellipses and Gaussian noise.
inline GreyPicture NaturalPicture(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  GreyPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  const double base = 120 + 100 * unit(rng), gx = 40 * (unit(rng) - 0.5),
               gy = 40 * (unit(rng) - 0.5);
  struct Blob {
    double cx, cy, rx, ry, level;
  };
  std::vector<Blob> blobs;
  const int count = 3 + static_cast<int>(unit(rng) * 6);
  for (int i = 0; i < count; ++i)
    blobs.push_back({unit(rng) * width, unit(rng) * height, 3 + unit(rng) * width / 4.0,
                     3 + unit(rng) * height / 4.0, 20 + unit(rng) * 200});
  std::normal_distribution<double> noise(0, 4 + 10 * unit(rng));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = base + gx * x / width + gy * y / height;
      for (const Blob& b : blobs) {
        const double dx = (x - b.cx) / b.rx, dy = (y - b.cy) / b.ry;
        const double inside = 1 / (1 + std::exp(8 * (std::sqrt(dx * dx + dy * dy) - 1)));
        v = v * (1 - inside) + b.level * inside;
      }
      v += noise(rng);
      p.pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  return p;
}

// Each pixel `value` with the given probability, else 0.
inline GreyPicture RandomMask(int width, int height, double density, unsigned seed,
                              std::uint8_t value = 255) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution on(density);
  GreyPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  for (auto& v : p.pixels) v = on(rng) ? value : 0;
  return p;
}

// Copies the picture into a one-channel 8-bit image of its size, and back.
inline void CopyInto(PixImg& img, const GreyPicture& p) {
  for (int y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width, p.width,
                RowPtr(img, y));
}
inline GreyPicture PictureOf(const PixImg& img) {
  GreyPicture p;
  p.width = img.width;
  p.height = img.height;
  for (int y = 0; y < img.height; ++y)
    p.pixels.insert(p.pixels.end(), RowPtr(img, y), RowPtr(img, y) + img.width);
  return p;
}

}  // namespace piximg_test
