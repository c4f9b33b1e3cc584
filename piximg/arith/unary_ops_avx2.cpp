// 256-bit row routines of the unary operations (see unary_rows.h).

#include <immintrin.h>

#include "piximg/arith/unary_rows.h"

int SqrtRowReal32Avx2(real32_t* out, const real32_t* in, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256 r0 = _mm256_sqrt_ps(_mm256_loadu_ps(in + i));
    const __m256 r1 = _mm256_sqrt_ps(_mm256_loadu_ps(in + i + 8));
    const __m256 r2 = _mm256_sqrt_ps(_mm256_loadu_ps(in + i + 16));
    const __m256 r3 = _mm256_sqrt_ps(_mm256_loadu_ps(in + i + 24));
    _mm256_storeu_ps(out + i, r0);
    _mm256_storeu_ps(out + i + 8, r1);
    _mm256_storeu_ps(out + i + 16, r2);
    _mm256_storeu_ps(out + i + 24, r3);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, _mm256_sqrt_ps(_mm256_loadu_ps(in + i)));
  return i;
}

int ReciprocalRowReal32Avx2(real32_t* out, const real32_t* in, int n) {
  const __m256 one = _mm256_set1_ps(1.0f);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, _mm256_div_ps(one, _mm256_loadu_ps(in + i)));
  return i;
}
