// Sums of the samples of a byte image: each row's bytes are summed by
// absolute differences against zero, eight bytes into one 64-bit lane.

#include <immintrin.h>

#include <cstdint>

#include "piximg/internal/kernel_table.h"
#include "piximg/record.h"
#include "piximg/reduce/sum_rows.h"
#include "piximg/sample_sums.h"

std::int64_t SumBytesSse(const std::uint8_t* in, std::int64_t n, std::uint64_t& sum) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
  std::int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m128i* p = reinterpret_cast<const __m128i*>(in + i);
    acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_loadu_si128(p), zero));
    acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(_mm_loadu_si128(p + 1), zero));
    acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(_mm_loadu_si128(p + 2), zero));
    acc3 = _mm_add_epi64(acc3, _mm_sad_epu8(_mm_loadu_si128(p + 3), zero));
  }
  for (; i + 16 <= n; i += 16)
    acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), zero));
  const __m128i acc = _mm_add_epi64(_mm_add_epi64(acc0, acc1), _mm_add_epi64(acc2, acc3));
  sum += static_cast<std::uint64_t>(_mm_cvtsi128_si64(acc)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
  return i;
}

const SumRowKernels& SumRows() {
  static constexpr SumRowKernels kSse{SumBytesSse};
  static constexpr SumRowKernels kAvx2{SumBytesAvx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}

namespace piximg {

template <>
int SumSamples<std::uint8_t>(const PixImg& src, std::uint64_t& total) {
  if (AssureImageIsAllocated<CT_CONTRACT>(src) != 0 || src.scalar_type != TYP_UINT8) return -1;
  const SumRowKernels& kernels = SumRows();
  const std::int64_t n = static_cast<std::int64_t>(src.width) * src.channels;
  std::uint64_t sum = 0;
  for (std::int64_t y = 0; y < src.height; ++y) {
    const std::uint8_t* row = src.p_zero_line + y * static_cast<std::int64_t>(src.stride);
    for (std::int64_t i = kernels.bytes(row, n, sum); i < n; ++i) sum += row[i];
  }
  total = sum;
  return 0;
}

}  // namespace piximg
