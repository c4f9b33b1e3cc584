#include "piximg/integral.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "piximg/record.h"

namespace {

// The rows never overlap (checked by the caller), which lets the compiler
// vectorise the row additions.
void VerticalSums(const PixImg& dst, const PixImg& src, std::size_t samples) {
  const std::uint32_t* __restrict above = nullptr;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* __restrict in = piximg::GetLine(src, y);
    std::uint32_t* __restrict out = piximg::GetLine<std::uint32_t>(dst, y);
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 samples at a time: the bytes widened to 32 bits and added to the
    // row above (zero for the first row).
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= samples; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
      __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                          _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
      for (int k = 0; k < 4; ++k) {
        if (above != nullptr) {
          words[k] = _mm_add_epi32(words[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i + 4 * k)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4 * k), words[k]);
      }
    }
#endif
    if (above == nullptr) {
      for (; i < samples; ++i) out[i] = in[i];
    } else {
      for (; i < samples; ++i) out[i] = above[i] + in[i];
    }
    above = out;
  }
}

// Running sums along each row of each channel of dst, from `source` rows of
// the same layout (dst itself after the vertical pass).
template <typename TS>
void HorizontalSums(const PixImg& dst, const PixImg& source, int width, int channels) {
  for (int y = 0; y < dst.height; ++y) {
    const TS* in = piximg::GetLine<TS>(source, y);
    std::uint32_t* out = piximg::GetLine<std::uint32_t>(dst, y);
    for (int c = 0; c < channels; ++c) out[c] = in[c];
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (std::size_t i = static_cast<std::size_t>(channels); i < samples; ++i) out[i] = out[i - channels] + in[i];
  }
}

}  // namespace

int IntegrateImage(PixImg* dst, const PixImg* src, DirectionOption direction) {
  if (dst == nullptr || src == nullptr) return -1;
  if (src->scalar_type != TYP_UINT8 || dst->scalar_type != TYP_UINT32) return -3;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*dst) != 0) return -1;
  if (piximg::AssureImageIsAllocated<CT_CONTRACT>(*src) != 0) return -1;
  if (dst->width != src->width || dst->height != src->height || dst->channels != src->channels) return -1;
  if (direction != DO_VERTICAL && direction != DO_HORIZONTAL && direction != DO_BOTH) return -4;
  // The samples differ in size, so any shared byte means one is read as the
  // other's type.
  if (CheckImageOverlap(*dst, *src) != 1) return -1;
  if (src->width == 0 || src->height == 0) return 0;
  const std::size_t samples = static_cast<std::size_t>(src->width) * static_cast<std::size_t>(src->channels);
  if (direction == DO_HORIZONTAL) {
    HorizontalSums<std::uint8_t>(*dst, *src, src->width, src->channels);
    return 0;
  }
  VerticalSums(*dst, *src, samples);
  if (direction == DO_BOTH) HorizontalSums<std::uint32_t>(*dst, *dst, src->width, src->channels);
  return 0;
}
