#pragma once
// The 3 x 3 and 5 x 5 byte medians by min/max networks, for the part of an
// image whose windows lie wholly in readable memory. Byte positions stand
// for samples: the window of the sample at byte p of a row holds the bytes
// p + dx * step (step = the channel count, dx = -K/2 .. K/2) of the rows
// -K/2 .. K/2 around it, so every channel is filtered by itself without
// being told apart. Each source row band is first sorted column by column
// (a column serves K neighbouring windows); the median network then reads
// the sorted columns (median_networks.h).
//
// rows output rows from dst (dst_stride bytes apart); in each, the bytes
// [begin, end) are written, from the window around the same byte of the
// source row at src (src_stride apart, row r of the output at src + r *
// src_stride). scratch: K * (end - begin + (K - 1) * step + 64) bytes.
// Every form gives the same bytes.

#include <cstdint>

using MedianRowsFn = void (*)(std::uint8_t* dst, std::int64_t dst_stride, const std::uint8_t* src,
                              std::int64_t src_stride, int rows, std::int64_t begin, std::int64_t end,
                              int step, std::uint8_t* scratch);

struct MedianRowKernels {
  MedianRowsFn median3;
  MedianRowsFn median5;
};

// 32 bytes per step; only after piximg::CpuHasAvx2() returned true.
extern const MedianRowKernels kMedianRowsAvx2;
namespace piximg_sse {
// 16 bytes per step, any x86-64 processor.
extern const MedianRowKernels kMedianRows;
}  // namespace piximg_sse

// The kernels for this processor.
const MedianRowKernels& MedianRows();
