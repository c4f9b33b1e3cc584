#pragma once
// The result of every image integrator session and template image integrator
// session: the image kept over the frames of a recognition session, with its
// score, the pushes counted into it and free attributes. Copies are deep.

#include <cstdint>
#include <map>
#include <string>

#include "common/simple_image.h"

namespace qz::image_integrator {

struct ImageIntegrationResult {
  // The kept image, owned; no pixels until an image is kept.
  qz::utils::SimpleImage image;
  // The kept image's score (0.0 while none is kept).
  double score = 0.0;
  // Pushes counted into the result, as a real number: every push adds 1.0.
  double weight = 0.0;
  // Whether the kept image is good enough to be reported as accepted.
  bool is_accepted = false;
  // Pushes since the session was created or reset.
  std::int32_t count = 0;
  std::map<std::string, std::string> attributes;
};

}  // namespace qz::image_integrator
