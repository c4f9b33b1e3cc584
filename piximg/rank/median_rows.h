#pragma once
// The 3 x 3 and 5 x 5 byte medians by min/max networks. Byte positions stand
// for samples: the window of the sample at byte p of a row holds the bytes
// p + dx * step (step = the channel count, dx = -K/2 .. K/2) of the rows
// -K/2 .. K/2 around it, so every channel is filtered by itself without
// being told apart. The window's rows are first sorted column by column (a
// column serves K neighbouring windows); the median network then reads the
// sorted columns (median_networks.h).
//
// One output row: out[p], p in [0, n), becomes the median of the window
// made of bytes p + (c - K/2) * step, c = 0 .. K-1, of rows[0 .. K-1], each
// pointing at the byte of its row under out[0] (and readable K/2 steps
// before it and after byte n). scratch: K * (max(n, 32) + (K - 1) * step +
// 64) bytes.
// Every form gives the same bytes.

#include <cstdint>

using MedianRowFn = void (*)(std::uint8_t* out, const std::uint8_t* const* rows, std::int64_t n, int step,
                             std::uint8_t* scratch);

// Two 3 x 3 output rows: out0 from rows[0 .. 2], out1 from rows[1 .. 3]; n at
// least 32.
using MedianRowPairFn = void (*)(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* const* rows,
                                 std::int64_t n, int step);

struct MedianRowKernels {
  MedianRowFn median3;
  MedianRowFn median5;
  MedianRowPairFn median3_pair;
};

// 32 bytes per step; only after piximg::CpuHasAvx2() returned true.
extern const MedianRowKernels kMedianRowsAvx2;
namespace piximg_sse {
// 16 bytes per step, any x86-64 processor.
extern const MedianRowKernels kMedianRows;
}  // namespace piximg_sse

// The kernels for this processor.
const MedianRowKernels& MedianRows();
