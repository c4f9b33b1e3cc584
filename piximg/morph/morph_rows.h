#pragma once
// Row kernels of the morphology family: element-wise minima and maxima over
// whole rows, the unit every window pass is made of. T is any of the ten
// sample types the family handles (unsigned types compare unsigned, signed
// ones signed, reals by the ordinary less-than). Rows need no alignment.
//
// Operand order: each two-operand step keeps the running value a when it wins
// (a < b for the minimum, a > b for the maximum) and takes the next sample b
// otherwise, in the vector steps and the one-by-one tails alike, so a NaN
// next sample replaces the running value and, of two equal samples (+0 and
// -0 among them), the next one is kept.

#include <cstdint>

#include "piximg/pix_img.h"

// dst[j] = op(first row[j], rows[1][j], ..., rows[n - 1][j]), accumulated in
// that order; rows[0] is not read (callers pass the first row in both
// places). n >= 3; nothing is checked.
template <typename T>
void MinOfRows(int len, int n, const T* row0, T* dst, const T* const* rows);
template <typename T>
void MaxOfRows(int len, int n, const T* row0, T* dst, const T* const* rows);

// Two vertically adjacent windows of n rows from one pass over n + 1 rows:
// with acc = op(row1, rows[2], ..., rows[n - 1]), out_first = op(acc, row0)
// (the window rows[0 .. n - 1]) and out_second = op(acc, row_n) (rows[1 ..
// n]). row0, row1 and row_n are rows[0], rows[1] and rows[n]. n >= 3; the
// outputs must not overlap any source row.
template <typename T>
void PairedMinOfRows(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                     T* out_second, const T* const* rows);
template <typename T>
void PairedMaxOfRows(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                     T* out_second, const T* const* rows);

// The window kernels: out[i] = op over src[max(0, i - wing)] ..
// src[min(count - 1, i + wing)] for every i below count, at about three row
// operations per row whatever the wing (running extremes over blocks of
// 2 wing rows). prefix and suffix are count working rows of len samples each,
// overwritten, distinct from each other and from every source and output row.
// Every source row is read before the first output row is written, so output
// rows may be the source rows, and several output entries may name one row
// (it ends with the last value written).
//
// WindowMinRow / WindowMaxRow: 0; -1, writing nothing, for a null list, a
// negative len or count, or a wing below 1; count 0 writes nothing.
template <typename T>
int WindowMinRow(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                 int count, int wing);
template <typename T>
int WindowMaxRow(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                 int count, int wing);

// SlidingMinRows / SlidingMaxRows: the same windows for the typed passes,
// which pass valid lists; only a wing below 1 is refused (-1, nothing read or
// written).
template <typename T>
int SlidingMinRows(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                   int count, int wing);
template <typename T>
int SlidingMaxRows(T* const* out, const T* const* src, T* const* prefix, T* const* suffix, int len,
                   int count, int wing);

// The first phase of the window kernels over one block of n rows:
// prefix[i] = op over src[0 .. i] and suffix[i] = op over src[i .. n - 1]
// (each step op(previous running row, source row)). Every source row is
// read before the block's last working row is written.
template <typename T>
void RunningBlock(T* const* prefix, T* const* suffix, const T* const* src, int len, int n, bool max);

// The vector routines behind the kernels, one table per sample type and
// instruction set; index 0 of each pair takes minima, index 1 maxima.
template <typename T>
struct MorphRowKernels {
  // z[j] = op(x[j], y[j]), j ascending, each block of x and y loaded before
  // z's is stored: z may be x or y, and y may lie ahead of z = x in one
  // array (the doubling runs of the horizontal window rely on it).
  void (*rows[2])(T* z, const T* x, const T* y, int n);
  // MinOfRows / MaxOfRows.
  void (*fold[2])(int len, int n, const T* row0, T* dst, const T* const* rows);
  // PairedMinOfRows / PairedMaxOfRows.
  void (*paired[2])(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                    T* out_second, const T* const* rows);
  // dst[k] = op(ext[k], ext[k + step], ..., ext[k + 2 wing step]) for k below
  // len, combined in that order; dst must not overlap ext.
  void (*window[2])(T* dst, const T* ext, int len, int wing, int step);
};

// 128-bit routines (any x86-64 processor with SSE4.2) and their 256-bit AVX2
// twins, which give the same bytes; the AVX2 ones only after
// piximg::CpuHasAvx2() said yes.
template <typename T>
const MorphRowKernels<T>& MorphRowsSse();
template <typename T>
const MorphRowKernels<T>& MorphRowsAvx2();
// The table for this processor.
template <typename T>
const MorphRowKernels<T>& MorphRows();
