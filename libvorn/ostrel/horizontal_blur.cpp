#include "libvorn/ostrel/horizontal_blur.h"

#include <cstddef>
#include <limits>

#include "libvorn/ostrel/log_line.h"
#include "libvorn/ostrel/utils.h"

namespace Ostrel {
namespace {

// One channel of one row. The window sum runs: each output adds the entering
// sample and drops the leaving one, so the cost does not grow with the
// radius; the sums are 64-bit, so any radius is exact.
template <typename T, int kChannels>
void BlurRow(const T* src, T* dst, int64_t width, int64_t radius, float factor) {
  const int64_t last = width - 1;
  auto at = [&](int64_t i) -> int64_t {
    const int64_t k = i < 0 ? 0 : (i > last ? last : i);
    return static_cast<int64_t>(src[k * kChannels]);
  };
  // Window of pixel 0: radius + 1 copies of the first sample and samples 1 to
  // radius, of which those beyond the end are the last sample.
  const int64_t inside = radius < last ? radius : last;
  int64_t sum = (radius + 1) * at(0);
  for (int64_t k = 1; k <= inside; ++k) sum += at(k);
  sum += (radius - inside) * at(last);
  constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
  for (int64_t i = 0; i < width; ++i) {
    float value = static_cast<float>(sum) * factor + 0.5f;
    if (value > kMax) value = kMax;
    dst[i * kChannels] = static_cast<T>(value);
    sum += at(i + radius + 1) - at(i - radius);
  }
}

template <typename T, int kChannels>
void BlurRows(const T* src, T* dst, int width, int height, int64_t radius, float factor) {
  const size_t row = static_cast<size_t>(width) * kChannels;
  for (int y = 0; y < height; ++y)
    for (int c = 0; c < kChannels; ++c)
      BlurRow<T, kChannels>(src + static_cast<size_t>(y) * row + c, dst + static_cast<size_t>(y) * row + c, width,
                            radius, factor);
}

}  // namespace

template <typename T, Border kBorder>
void horizontal_blur(const T* src, T* dst, int width, int height, int channels, int radius) {
  static_assert(kBorder == Border::Replicate, "only border rule 0 is provided");
  if (channels < 1 || channels > 4) {
    LogLine(LogLevel::Error, Utils::Format("horizontal_blur over %d channels is not supported yet. Add a specific case if "
                                    "possible or fall back to the generic version.",
                                    channels));
    return;
  }
  if (width <= 0 || height <= 0) return;
  const int64_t r = radius < 0 ? 0 : radius;
  const float factor = 1.0f / static_cast<float>(2 * r + 1);
  switch (channels) {
    case 1: BlurRows<T, 1>(src, dst, width, height, r, factor); break;
    case 2: BlurRows<T, 2>(src, dst, width, height, r, factor); break;
    case 3: BlurRows<T, 3>(src, dst, width, height, r, factor); break;
    default: BlurRows<T, 4>(src, dst, width, height, r, factor); break;
  }
}

template void horizontal_blur<unsigned short, Border::Replicate>(const unsigned short*, unsigned short*, int, int,
                                                                 int, int);

}  // namespace Ostrel
