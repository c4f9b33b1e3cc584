#pragma once
// 256-bit row routines of the unary operations. Each does the leading whole
// vector steps of a run of n samples and returns how many it did; the caller
// finishes the rest, or the whole run on processors without AVX2, with its own
// loop, which computes the same IEEE results. out may be in itself; no other
// overlap. Only after piximg::CpuHasAvx2() returned true.

#include <cstdint>

#include "piximg/pix_img.h"

// out[i] = the IEEE square root of in[i], 8 samples per step.
int SqrtRowReal32Avx2(real32_t* out, const real32_t* in, int n);
// out[i] = 1 / in[i], 8 samples per step.
int ReciprocalRowReal32Avx2(real32_t* out, const real32_t* in, int n);

struct UnaryRowKernels {
  int (*sqrt_real32)(real32_t* out, const real32_t* in, int n);
  int (*reciprocal_real32)(real32_t* out, const real32_t* in, int n);
};
// The routines for this processor; without AVX2 they do nothing (0 samples)
// and the caller's own loop takes the whole run.
const UnaryRowKernels& UnaryRows();
