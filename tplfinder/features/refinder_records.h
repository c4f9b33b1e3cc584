#pragma once
// What the quadrangle refinder proposes for a frame: candidate document
// quadrangles and the straight lines they were built from.

#include <cstdint>
#include <utility>

#include "piximg/pix_img.h"

namespace qz::refinder {

// A document size the refinder matches candidates against, in the order
// written in its configuration.
using ExpectedSize = std::pair<std::int32_t, std::int32_t>;

// One candidate quadrangle.
struct ResultVariant {
  MinQuad2f quad{};           // corners in the order the producer gives them
  float score = 0.0f;         // higher is better
  float aspect_ratio = 0.0f;  // the candidate's long-to-short ratio
  ExpectedSize size{};        // the expected size matched to the candidate
  bool confident = false;
};

// a x + b y = c with (a, b) a unit normal; weight is what the line finder
// attaches.
struct Line {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float weight = 0.0f;
};

}  // namespace qz::refinder
