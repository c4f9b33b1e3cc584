#pragma once
// The blocked product of the locally connected layer. Weights of M output
// rows and K patch elements are packed depth block by depth block (Kb =
// min(up4(K), 684) values, the last block shorter), within a depth block four
// rows at a time (rows past M are zero), within four rows the four values of
// each depth index together. A chunk's patches are multiplied 12, then 4 at a
// time from a k-major panel, the last ones one by one.

#include <cstdint>

namespace nnalgebra::internal {

inline constexpr std::int64_t kLocalDepthBlock = 684;
inline constexpr std::int64_t kLocalRowBudget = 1048576;

inline std::int64_t RoundUp4(std::int64_t x) { return (x + 3) / 4 * 4; }

// Depth block of K.
inline std::int64_t LocalDepthBlock(std::int64_t k) {
  return RoundUp4(k) < kLocalDepthBlock ? RoundUp4(k) : kLocalDepthBlock;
}

// Packs the row-major M x K matrix into packed (up4(M) x K floats).
void PackLocalWeights(const float* matrix, std::int64_t m, std::int64_t k, float* packed);

// result[o*ldr + p] += sum over k in [k0, k0 + kb) of W[o][k] x patch_p[k]
// for rows o in [m0, m0 + mb) (m0 and the block a multiple of 4; rows past m
// are not stored) and patches p in [0, n) of patches (n rows of depth
// floats). panel: (kb x 12) floats, 16-byte aligned.
void AccumulateLocalBlock(const float* packed, std::int64_t m, std::int64_t depth, std::int64_t k0, std::int64_t kb,
                          std::int64_t m0, std::int64_t mb, const float* patches, std::int64_t n, float* panel,
                          float* result, std::int64_t ldr);

}  // namespace nnalgebra::internal
