#pragma once
// Expansion of the PDF417 codeword patterns into module-width ratios, done
// once at start-up so that the line sampler's codeword match compares eight
// floats per pattern instead of unpacking bits for every comparison.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::common {

// One row per pattern, in the patterns' order: the widths of the first bar,
// first space, second bar and so on to the last space, each divided by 17 in
// single precision. A pattern holds its 17 modules from left to right in bits
// 16 down to 0 (1 = bar) and consists of four bars and four spaces.
std::vector<std::array<float, 8>> MakePdf417ModuleRatios(const std::int32_t* patterns, std::size_t count);

}  // namespace qz::common
