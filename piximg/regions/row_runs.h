#pragma once
// Cutting a row of bytes into maximal runs of equal values, the first step of
// the run-based labelling (connected components, zero regions).

#include <cstdint>

// Writes the start column of every maximal run of equal bytes of
// row[0 .. width) to starts, followed by width, and returns the number of runs
// (0 for width 0, when starts[0] = 0). starts holds width + 1 entries.
int FindRunStarts(const std::uint8_t* row, int width, std::int32_t* starts);

// The vector forms behind it, each covering the columns 1 .. covered - 1 of
// the row in whole vector steps (writing the run starts found there at
// starts + count) and returning the new count; *covered receives the first
// column not examined. The AVX2 form is only called after
// piximg::CpuHasAvx2() returned true.
int FindRunStartsSse(const std::uint8_t* row, int width, std::int32_t* starts, int count,
                     int* covered);
int FindRunStartsAvx2(const std::uint8_t* row, int width, std::int32_t* starts, int count,
                      int* covered);

struct RowRunKernels {
  int (*find_starts)(const std::uint8_t* row, int width, std::int32_t* starts, int count, int* covered);
};
// The routines for this processor.
const RowRunKernels& RowRuns();
