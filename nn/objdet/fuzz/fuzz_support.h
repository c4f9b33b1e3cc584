#pragma once
// Scores a fuzzed classifier on a small image at every window whose reads
// stay inside it, through the scalar, list and four-window paths, before and
// after scaling: none may read outside the integral image.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "nn/objdet/classifier.h"
#include "nn/objdet/image_pool.h"

namespace objdet_fuzz {

inline void ScoreEverywhere(objdet::Classifier& classifier, objdet::ImagePool& pool, int width, int height) {
  if (!classifier.prepare(&pool)) return;
  const objdet::IntRect e = classifier.readExtent();
  const std::int64_t x0 = -std::int64_t{e.x}, x1 = width - (std::int64_t{e.x} + e.width);
  std::int64_t y0 = -std::int64_t{e.y}, y1 = height - (std::int64_t{e.y} + e.height);
  // Candidates hold 16-bit centres.
  if (x0 < INT16_MIN || x1 > INT16_MAX - 4 || y0 < INT16_MIN || y1 > INT16_MAX) return;
  std::vector<objdet::Candidate> single;
  std::vector<objdet::WideCandidate> wide;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      float score = 0;
      classifier.score(&score, static_cast<int>(x), static_cast<int>(y));
      single.push_back(objdet::Candidate{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 0, 0});
      if (x + 3 <= x1) {
        wide.push_back(objdet::WideCandidate{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), {}, {}});
      }
    }
  }
  classifier.scoreBatch(single.data(), single.data() + single.size(), 2);
  std::vector<objdet::Candidate> compared = single;
  objdet::WideCandidate* wlast = wide.data() + wide.size();
  objdet::Candidate* clast = compared.data() + compared.size();
  classifier.scoreWide(wide.data(), &wlast, compared.data(), &clast, 2);
  for (std::size_t i = 0; i < single.size(); ++i) {
    const float a = single[i].score, b = compared[i].score;
    if (!(a == b || (a != a && b != b))) std::abort();
  }
}

inline std::unique_ptr<objdet::ImagePool> SmallPicture(std::vector<std::uint8_t>& pixels, int width, int height) {
  pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 29 + (i >> 3) * 7);
  auto pool = objdet::CreateImagePool();
  pool->update(PixImg{TYP_UINT8, height, width, 1, width, 0, pixels.data(), nullptr});
  return pool;
}

inline void Exercise(objdet::Classifier& classifier) {
  std::vector<std::uint8_t> pixels;
  auto pool = SmallPicture(pixels, 40, 32);
  ScoreEverywhere(classifier, *pool, 40, 32);
  if (classifier.scale(1.3f)) ScoreEverywhere(classifier, *pool, 40, 32);
  std::unique_ptr<objdet::Classifier> copy(classifier.clone());
  ScoreEverywhere(*copy, *pool, 40, 32);
}

}  // namespace objdet_fuzz
