#pragma once
// Box blur along rows of interleaved samples.

#include <cstdint>

namespace Ostrel {

// How the blur treats positions beyond a row's ends: rule 0 repeats the
// first and last sample.
enum class Border : int { Replicate = 0 };

// dst at pixel i = the mean of the 2 x radius + 1 samples of the same channel
// from i - radius to i + radius (positions beyond the row take its end
// samples): the integer window sum as float times 1.0f / (2 x radius + 1),
// plus 0.5f, truncated. Rows hold `width` pixels of `channels` interleaved
// samples, packed; src and dst are distinct. Channel counts other than 1 to 4
// are reported on standard output and leave dst untouched. A negative radius
// counts as 0.
template <typename T, Border kBorder>
void horizontal_blur(const T* src, T* dst, int width, int height, int channels, int radius);

extern template void horizontal_blur<unsigned short, Border::Replicate>(const unsigned short*, unsigned short*, int,
                                                                        int, int, int);

}  // namespace Ostrel
