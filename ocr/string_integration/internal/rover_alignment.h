#pragma once
// The alignment step of the rover integrators, apart so that it can be
// checked against a plain edit distance.

#include <cstdint>
#include <span>
#include <vector>

#include "common/ocr_records.h"

namespace qz::ocr::integration {

using Variants = std::vector<OcrVariant>;

// Steps of an alignment path.
enum RoverStep : std::uint8_t { kRoverMatch = 1, kRoverNetworkOnly = 2, kRoverFrameOnly = 3 };

// 0.5 x the L1 distance of two distributions given in ascending code order
// (a repeated code pairs in order of occurrence).
float CellDistance(std::span<const OcrVariant> a, std::span<const OcrVariant> b);

// Fills `steps` ((m + 1) x (n + 1), row-major, row i for network cell i) with
// the step into every entry of the cost table of the network against the
// frame, and returns the cost of the whole alignment. Every list is in
// ascending code order; `gap` is the empty symbol's cell.
float AlignToNetwork(const std::vector<Variants>& network, const std::vector<Variants>& frame, const Variants& gap,
                     std::vector<std::uint8_t>& steps);

}  // namespace qz::ocr::integration
