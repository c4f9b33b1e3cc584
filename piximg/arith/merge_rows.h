#pragma once
// Row kernels of MergeImage for two image operands: one per (sample type,
// operation) pair, computing dst[i] = a[i] op b[i] for i < n with the
// arithmetic of sample_arith.h. dst may be the same array as a or b.

#include "piximg/pix_img.h"

using MergeRowKernel = void (*)(void* dst, const void* a, const void* b, int n);

// The kernel for (type, op), chosen for the processor once per call: 0 with
// *kernel set, -3 for an op that is no MergeImage operation, -1 for a bitwise
// op on real samples, -3 for a type without kernels (one-bit, half precision,
// unknown codes). With stream the kernels write around the caches where they
// can (for outputs far larger than the caches), with the same results.
int SelectMergeRowKernel(int type, int op, bool stream, MergeRowKernel* kernel);
