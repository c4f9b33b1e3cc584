// Table look-up over PixImg records.

#include "piximg/lookup_table.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "piximg/arith/lookup_table_rows.h"
#include "piximg/internal/kernel_table.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/internal/stream_steps.h"
#include "piximg/record.h"

namespace {

// Carrier of an entry of b bytes: look-ups copy bits, never convert values.
template <int kBytes>
struct Carrier;
template <>
struct Carrier<1> {
  using type = std::uint8_t;
};
template <>
struct Carrier<2> {
  using type = std::uint16_t;
};
template <>
struct Carrier<4> {
  using type = std::uint32_t;
};
template <>
struct Carrier<8> {
  using type = std::uint64_t;
};

// One table for every sample: out[i] = table[in[i]].
template <typename I, typename E>
void LookUpRow(E* out, const I* in, const E* table, bool full_table, std::int64_t n,
               bool stream) {
  std::int64_t i = 0;
  // The byte shuffles read all 256 entries: only for a table that has them.
  if constexpr (sizeof(I) == 1 && sizeof(E) == 1) {
    if (full_table)
      i = LookupRows().bytes(out, in, table, n, stream);
  }
  if constexpr (sizeof(I) == 1 && sizeof(E) <= 4 && sizeof(E) > 1) {
    // Eight byte indices from one load, and their entries gathered into 64-bit
    // words: one store per word instead of one per sample.
    constexpr int kPerWord = 8 / sizeof(E);
    constexpr int kBits = 8 * sizeof(E);
    for (; i + 8 <= n; i += 8) {
      std::uint64_t indices;
      std::memcpy(&indices, in + i, 8);
      const auto entry = [&](int k) -> std::uint64_t {
        return static_cast<std::uint64_t>(table[(indices >> (8 * k)) & 0xFF])
               << (kBits * (k % kPerWord));
      };
      if constexpr (kPerWord == 8) {
        const std::uint64_t w =
            entry(0) | entry(1) | entry(2) | entry(3) | entry(4) | entry(5) | entry(6) | entry(7);
        std::memcpy(out + i, &w, 8);
      } else if constexpr (kPerWord == 4) {
        const std::uint64_t w0 = entry(0) | entry(1) | entry(2) | entry(3);
        const std::uint64_t w1 = entry(4) | entry(5) | entry(6) | entry(7);
        std::memcpy(out + i, &w0, 8);
        std::memcpy(out + i + 4, &w1, 8);
      } else {
        const std::uint64_t w0 = entry(0) | entry(1), w1 = entry(2) | entry(3);
        const std::uint64_t w2 = entry(4) | entry(5), w3 = entry(6) | entry(7);
        std::memcpy(out + i, &w0, 8);
        std::memcpy(out + i + 2, &w1, 8);
        std::memcpy(out + i + 4, &w2, 8);
        std::memcpy(out + i + 6, &w3, 8);
      }
    }
  }
  for (; i + 4 <= n; i += 4) {
    const E e0 = table[in[i]], e1 = table[in[i + 1]], e2 = table[in[i + 2]], e3 = table[in[i + 3]];
    out[i] = e0;
    out[i + 1] = e1;
    out[i + 2] = e2;
    out[i + 3] = e3;
  }
  for (; i < n; ++i) out[i] = table[in[i]];
}

// A column of the table per channel: sample (k, c) = table[in[k, c] * C + c].
template <typename I, typename E>
void LookUpRowPerChannel(E* out, const I* in, const E* table, std::int64_t pixels, int channels) {
  for (std::int64_t k = 0; k < pixels; ++k, in += channels, out += channels)
    for (int c = 0; c < channels; ++c)
      out[c] = table[static_cast<std::int64_t>(in[c]) * channels + c];
}

// One index per pixel, the whole C-sample entry copied.
template <typename I, typename E>
void LookUpPixels(E* out, const I* in, const E* table, std::int64_t pixels, int channels) {
  for (std::int64_t k = 0; k < pixels; ++k, out += channels) {
    const E* entry = table + static_cast<std::int64_t>(in[k]) * channels;
    for (int c = 0; c < channels; ++c) out[c] = entry[c];
  }
}

// Largest index of the image (index type I), for tables shorter than the
// index range.
template <typename I>
std::uint64_t LargestIndex(const PixImg& src, std::int64_t samples_per_row) {
  std::uint64_t largest = 0;
  for (int y = 0; y < src.height; ++y) {
    const I* in = reinterpret_cast<const I*>(RowPtr(src, y));
    I row_max = 0;
    for (std::int64_t i = 0; i < samples_per_row; ++i) row_max = in[i] > row_max ? in[i] : row_max;
    if (row_max > largest) largest = row_max;
  }
  return largest;
}

enum class Mode { kShared, kPerChannel, kWholeEntry };

template <typename I, typename E>
void LookUpImage(PixImg& dst, const PixImg& src, const PixImg& table, Mode mode) {
  const E* entries = reinterpret_cast<const E*>(table.p_zero_line);
  const bool full_table = table.width >= 256;
  const std::int64_t samples = static_cast<std::int64_t>(dst.width) * dst.channels;
  // Large outputs go around the caches, except in place.
  const bool stream =
      IsLargeOutput(samples, dst.height, sizeof(E)) && CheckImageOverlap(dst, src) == 1;
  for (int y = 0; y < dst.height; ++y) {
    E* out = reinterpret_cast<E*>(RowPtr(dst, y));
    const I* in = reinterpret_cast<const I*>(RowPtr(src, y));
    switch (mode) {
      case Mode::kShared: LookUpRow(out, in, entries, full_table, samples, stream); break;
      case Mode::kPerChannel: LookUpRowPerChannel(out, in, entries, dst.width, dst.channels); break;
      case Mode::kWholeEntry: LookUpPixels(out, in, entries, dst.width, dst.channels); break;
    }
  }
}

template <typename I>
int Run(PixImg& dst, const PixImg& src, const PixImg& table, int entry_bytes, Mode mode) {
  // An index beyond the last entry would read outside the table.
  const std::uint64_t range = std::uint64_t{1} << (8 * sizeof(I));
  if (static_cast<std::uint64_t>(table.width) < range) {
    const std::int64_t per_row = static_cast<std::int64_t>(src.width) * src.channels;
    if (dst.width > 0 && dst.height > 0 &&
        LargestIndex<I>(src, per_row) >= static_cast<std::uint64_t>(table.width))
      return MR_BAD_ARGS;
  }
  switch (entry_bytes) {
    case 1: LookUpImage<I, Carrier<1>::type>(dst, src, table, mode); break;
    case 2: LookUpImage<I, Carrier<2>::type>(dst, src, table, mode); break;
    case 4: LookUpImage<I, Carrier<4>::type>(dst, src, table, mode); break;
    default: LookUpImage<I, Carrier<8>::type>(dst, src, table, mode); break;
  }
  return 0;
}

}  // namespace

MinResult ApplyLookupTable(PixImg* dst_in, const PixImg* src_in, const PixImg* table_in) {
  if (dst_in == nullptr || src_in == nullptr || table_in == nullptr) return MR_BAD_ARGS;
  const PixImg& table = *table_in;
  if (table.scalar_type != dst_in->scalar_type || table.height != 1) return MR_BAD_ARGS;
  for (const PixImg* img : {static_cast<const PixImg*>(dst_in), src_in, table_in}) {
    const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(*img);
    if (rc < 0) return rc;
  }
  PixImg dst = *dst_in;
  PixImg src = *src_in;
  // Source and destination must describe the same pixels, so that no row or
  // sample of either lies outside its buffer.
  if (src.width != dst.width || src.height != dst.height) return MR_BAD_ARGS;

  const int entry_bytes = ByteSizeOfPixType(table.scalar_type);
  if (entry_bytes < 0) return MR_BAD_ARGS;

  Mode mode;
  int index_type;
  if (table.channels > 1 && src.channels == 1) {
    if (table.channels != dst.channels) return MR_BAD_ARGS;
    if (entry_bytes != 1 && entry_bytes != 2) return MR_NOT_IMPLEMENTED;
    index_type = entry_bytes == 1 ? TYP_UINT8 : TYP_UINT16;
    if (src.scalar_type != index_type) return MR_NOT_IMPLEMENTED;
    mode = Mode::kWholeEntry;
  } else {
    index_type = src.scalar_type;
    const bool accepted = (index_type == TYP_UINT8 && (entry_bytes == 1 || entry_bytes == 2 ||
                                                       entry_bytes == 4 || entry_bytes == 8)) ||
                          (index_type == TYP_UINT16 && (entry_bytes == 2 || entry_bytes == 4)) ||
                          (index_type == TYP_UINT32 && entry_bytes == 4);
    if (!accepted) return MR_NOT_IMPLEMENTED;
    if (table.channels > 1 && table.channels != dst.channels) return MR_BAD_ARGS;
    if (src.channels != dst.channels) return MR_BAD_ARGS;
    mode = table.channels > 1 ? Mode::kPerChannel : Mode::kShared;
    if (mode == Mode::kShared && dst.channels > 1) {
      UnfoldChannelsView(dst, *dst_in);
      UnfoldChannelsView(src, *src_in);
    }
  }

  // In place is fine as long as no destination sample lies ahead of the
  // source samples not yet read.
  const int overlap = CheckImageOverlap(dst, src);
  if (overlap < 0) return MR_BAD_ARGS;
  if (overlap == 0 &&
      static_cast<std::int64_t>(entry_bytes) * dst.channels >
          static_cast<std::int64_t>(ByteSizeOfPixType(src.scalar_type)) * src.channels)
    return MR_BAD_ARGS;
  if (CheckImageOverlap(dst, table) != 1) return MR_BAD_ARGS;

  switch (index_type) {
    case TYP_UINT8: return Run<std::uint8_t>(dst, src, table, entry_bytes, mode);
    case TYP_UINT16: return Run<std::uint16_t>(dst, src, table, entry_bytes, mode);
    default: return Run<std::uint32_t>(dst, src, table, entry_bytes, mode);
  }
}

std::int64_t LookUpBytesSse(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* table,
                            std::int64_t n, bool stream) {
  // The selection of LookUpBytesAvx2: lane t = index - 16k takes row k when
  // t < 16, which the saturating bias leaves below 0x80.
  __m128i rows[16];
  for (int k = 0; k < 16; ++k)
    rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k));
  const __m128i sixteen = _mm_set1_epi8(16), bias = _mm_set1_epi8(0x70);
  const auto step = [&](std::int64_t at) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    __m128i result = _mm_shuffle_epi8(rows[0], _mm_adds_epu8(t, bias));
#pragma GCC unroll 15
    for (int k = 1; k < 16; ++k) {
      t = _mm_sub_epi8(t, sixteen);
      result = _mm_or_si128(result, _mm_shuffle_epi8(rows[k], _mm_adds_epu8(t, bias)));
    }
    return result;
  };
  return StoreSteps16(out, n, stream, step);
}

const LookupRowKernels& LookupRows() {
  static constexpr LookupRowKernels kSse{LookUpBytesSse};
  static constexpr LookupRowKernels kAvx2{LookUpBytesAvx2};
  return piximg_internal::ForThisCpu(kSse, kAvx2);
}
