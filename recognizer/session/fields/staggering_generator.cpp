#include <charconv>
#include <cmath>
#include <stdexcept>

#include "recognizer/session/field_task.h"

namespace tolvex_internal {

namespace {

void CheckDistances(std::int64_t min_distance, std::int64_t max_distance) {
  if (!(0 <= min_distance && min_distance <= max_distance && max_distance <= StaggeringGenerator::kMaxDistance)) {
    throw std::invalid_argument("StaggeringGenerator: distances must satisfy 0 <= minimum <= maximum <= 46340");
  }
}

std::int64_t ReadDistance(const SessionOptions& options, const std::string& name) {
  const auto found = options.find(name);
  if (found == options.end()) return 0;
  const std::string& text = found->second;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::invalid_argument("StaggeringGenerator: " + name + " must be a decimal integer");
  }
  return value;
}

}  // namespace

void StaggeringGenerator::SetDistances(std::int32_t min_distance, std::int32_t max_distance) {
  CheckDistances(min_distance, max_distance);
  std::lock_guard<std::mutex> lock(mutex_);
  min_distance_ = min_distance;
  max_distance_ = max_distance;
}

void StaggeringGenerator::Seed(std::uint64_t value) {
  const std::uint64_t seed = value % 2147483647u;
  std::lock_guard<std::mutex> lock(mutex_);
  engine_.seed(static_cast<std::minstd_rand0::result_type>(seed == 0 ? 1 : seed));
  distribution_.reset();
}

std::pair<double, double> StaggeringGenerator::NextStaggeringOffset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Squares of distances up to 46340 fit 32 bits; the sums are taken in 64.
  const std::int64_t a = min_distance_;
  const std::int64_t b = max_distance_;
  const std::int64_t r2 = a * a + Draw() % (b * b - a * a + 1);
  const auto f = static_cast<std::int64_t>(std::sqrt(static_cast<double>(r2)) + 0.5);
  const std::int64_t dx = Draw() % (2 * f + 1) - f;
  double dy = std::sqrt(static_cast<double>(f * f - dx * dx));
  if (Draw() % 2 == 0) dy = -dy;
  return {static_cast<double>(dx), dy};
}

StaggeringGenerator& GetStaggeringGenerator() {
  static StaggeringGenerator generator;
  return generator;
}

std::pair<std::int32_t, std::int32_t> ReadStaggeringDistances(const SessionOptions& options) {
  const std::int64_t min_distance = ReadDistance(options, "staggeringDistMin");
  const std::int64_t max_distance = ReadDistance(options, "staggeringDistMax");
  CheckDistances(min_distance, max_distance);
  return {static_cast<std::int32_t>(min_distance), static_cast<std::int32_t>(max_distance)};
}

}  // namespace tolvex_internal
