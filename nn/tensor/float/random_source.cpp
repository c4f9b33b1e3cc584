#include "nn/tensor/random_source.h"

#include <cmath>
#include <random>

namespace nnalgebra {

namespace {

struct RandomState {
  std::mt19937_64 engine;
  bool hasCached = false;
  float cached = 0.0f;

  RandomState() {
    std::random_device device("default");
    engine.seed(device());
  }
};

RandomState& State() {
  static RandomState state;
  return state;
}

}  // namespace

void SeedRandomGenerator(std::uint64_t seed) {
  RandomState& s = State();
  s.engine.seed(seed);
  s.hasCached = false;
}

float DrawUniform() {
  const float u = static_cast<float>(State().engine()) * 0x1p-64f;
  return u >= 1.0f ? 0.99999994f : u;
}

float DrawStandardNormal() {
  RandomState& s = State();
  if (s.hasCached) {
    s.hasCached = false;
    return s.cached * 1.0f + 0.0f;
  }
  float x = 0.0f;
  float y = 0.0f;
  float r = 0.0f;
  do {
    x = 2.0f * DrawUniform() - 1.0f;
    y = 2.0f * DrawUniform() - 1.0f;
    r = x * x + y * y;
  } while (!(r > 0.0f && r <= 1.0f));
  const float m = std::sqrt(-2.0f * std::log(r) / r);
  s.cached = x * m;
  s.hasCached = true;
  return (y * m) * 1.0f + 0.0f;
}

}  // namespace nnalgebra
