#pragma once
// Runs of samples longer than a kernel's 32-bit count: images stored without
// gaps are handled as one run of height x width x channels samples, which may
// exceed INT_MAX. Such a run is cut into pieces that a kernel can take whole.

#include <climits>
#include <cstdint>

#include "piximg/pix_img.h"

namespace {

// The longest piece: a multiple of 64 samples, so that every piece but the
// last holds whole vector groups and the pieces give the bytes one run would.
constexpr std::int64_t kMaxPieceSamples = INT_MAX & ~std::int64_t{63};

// Outputs of at least this size are written around the caches by the kernels
// that can: they cannot stay in a core's share of the last-level cache anyway,
// and streaming them spares reading every destination line in first.
constexpr std::int64_t kStreamedOutputBytes = std::int64_t{16} << 20;

// True when rows of samples_per_row samples of sample_bytes bytes reach that
// size (in floating point: a record's claimed sizes may overflow 64 bits).
inline bool IsLargeOutput(std::int64_t samples_per_row, std::int64_t rows,
                          std::int64_t sample_bytes) {
  return static_cast<double>(samples_per_row) * static_cast<double>(rows) *
             static_cast<double>(sample_bytes) >=
         static_cast<double>(kStreamedOutputBytes);
}

// Calls piece(offset, count) for consecutive pieces of the run [0, total).
template <typename F>
void ForEachPiece(std::int64_t total, F&& piece) {
  for (std::int64_t done = 0; done < total;) {
    const std::int64_t left = total - done;
    const int count = static_cast<int>(left < kMaxPieceSamples ? left : kMaxPieceSamples);
    piece(done, count);
    done += count;
  }
}

// True when the rows of img follow each other without a gap, downwards: one
// row, or a stride equal to the row's bits. A negative stride never counts.
inline bool IsGapFree(const PixImg& img) {
  if (img.height <= 1) return true;
  const int log_bits = LogBitSizeOfPixType(img.scalar_type);
  if (log_bits < 0) return false;
  const std::int64_t row_bits = (static_cast<std::int64_t>(img.width) * img.channels) << log_bits;
  return img.stride > 0 && static_cast<std::int64_t>(img.stride) * 8 == row_bits;
}

inline std::int64_t SamplesPerRow(const PixImg& img) {
  return static_cast<std::int64_t>(img.width) * img.channels;
}

}  // namespace
