// Scaled conversions between 8-bit and floating-point samples.

#include "piximg/convert.h"
#include "piximg/lookup_table.h"

#include <cstdint>
#include <cstring>

#include "piximg/convert/convert_rows.h"
#include "piximg/record.h"

namespace {

// The scalar forms every vector path must agree with. -ffp-contract=off keeps
// the product and the sum apart.
inline float ScaleSample(std::uint8_t v, float scale, float offset) {
  return static_cast<float>(v) * scale + offset;
}

template <typename F>
inline std::uint8_t RoundSaturate(F g) {
  g = g < 0 ? g - F(0.5) : g + F(0.5);
  if (g > F(255)) return 255;
  if (g > F(0)) return static_cast<std::uint8_t>(static_cast<int>(g));
  return 0;
}

bool RowsOverlap(const std::uint8_t* a, std::int64_t a_bytes, const std::uint8_t* b,
                 std::int64_t b_bytes) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  return pa < pb + static_cast<std::uintptr_t>(b_bytes) &&
         pb < pa + static_cast<std::uintptr_t>(a_bytes);
}

std::int64_t SamplesPerRow(const PixImg& img) {
  return static_cast<std::int64_t>(img.width) * img.channels;
}

// The vector routines take whole steps of 16 or 32 samples. A row's last
// partial step is done as one more whole step that ends at the row's end: it
// recomputes a few samples, with the same results, instead of leaving them to
// the slower one-by-one loop. Rows that share memory go one by one throughout.
// row(at, count, whole_row) converts count samples from at on and answers how
// many leading ones it did; only the first call, over the whole row, may
// stream its stores.
template <typename Row>
std::int64_t VectorPart(std::int64_t n, int step, Row row) {
  if (n < step) return 0;
  if (row(0, n, true) < n) row(n - step, step, false);
  return n;
}

// Byte-to-float outputs of at least this size are written with non-temporal
// stores: they cannot stay in a core's share of the last-level cache anyway,
// and bypassing it saves reading every destination line in first.
constexpr std::int64_t kStreamedOutputBytes = std::int64_t{16} << 20;

// Floating point (F = float or double) to bytes, row by row.
template <typename F>
int ConvertToBytes(PixImg& dst, const PixImg& src, F scale, F offset) {
  const std::int64_t n = SamplesPerRow(dst);
  const ConvertRowKernels& rows = ConvertRows(n);
  constexpr std::int64_t kSize = sizeof(F);
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* d = RowPtr(dst, y);
    const std::uint8_t* s = RowPtr(src, y);
    std::int64_t x = 0;
    if (!RowsOverlap(d, n, s, n * kSize)) {
      const auto row = [&](std::int64_t at, std::int64_t count, bool) -> std::int64_t {
        if constexpr (kSize == 4) {
          return rows.r32_to_u8(d + at, s + kSize * at, count, scale, offset);
        } else {
          return rows.r64_to_u8(d + at, s + kSize * at, count, scale, offset);
        }
      };
      x = VectorPart(n, rows.step, row);
    }
    for (; x < n; ++x) {
      F v;
      std::memcpy(&v, s + kSize * x, kSize);
      d[x] = RoundSaturate<F>(v * scale + offset);
    }
  }
  return 0;
}

using Unaliaser = int (*)(PixImg&, const PixImg&, const PixImg&);
using Kernel = int (*)(PixImg&, const PixImg&, float, float);

int ConvertChecked(PixImg& dst, const PixImg& src, float scale, float offset, int dst_type,
                   int src_type, Unaliaser unalias, Kernel kernel) {
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = piximg::AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (dst.scalar_type != dst_type || src.scalar_type != src_type) return piximg::CONTRACT_VIOLATION;
  if (piximg::Compare2DSizes<CT_CONTRACT>(dst, src) < 0 || dst.channels != src.channels) return piximg::CONTRACT_VIOLATION;
  piximg::ImageGuard source;
  if (const int rc = unalias(source.get(), src, dst); rc < 0) return rc;
  return kernel(dst, source.get(), scale, offset);
}

}  // namespace

// Every size is computed directly: a vector multiply-add gives the table's
// floats bit for bit, and on current processors it outruns the table, whose
// lookups go one sample per store.
int ConvertScaledU8ToR32(PixImg& dst, const PixImg& src, float scale, float offset) {
  const std::int64_t n = SamplesPerRow(dst);
  const ConvertRowKernels& rows = ConvertRows(n);
  const bool stream = 4 * n * dst.height >= kStreamedOutputBytes;
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* d = RowPtr(dst, y);
    const std::uint8_t* s = RowPtr(src, y);
    std::int64_t x = 0;
    if (!RowsOverlap(d, 4 * n, s, n)) {
      const auto row = [&](std::int64_t at, std::int64_t count, bool whole) -> std::int64_t {
        const bool streamed = stream && whole;
        return rows.u8_to_r32(d + 4 * at, s + at, count, scale, offset, streamed);
      };
      x = VectorPart(n, rows.step, row);
    }
    for (; x < n; ++x) {
      const float v = ScaleSample(s[x], scale, offset);
      std::memcpy(d + 4 * x, &v, 4);
    }
  }
  return 0;
}

int ConvertScaledU8ToR32ByTable(PixImg& dst, const PixImg& src, float scale, float offset) {
  alignas(16) real32_t values[256];
  std::uint8_t bytes[16];
  for (int base = 0; base < 256; base += 16) {
    for (int j = 0; j < 16; ++j) bytes[j] = static_cast<std::uint8_t>(base + j);
    ConvertRowU8ToR32Sse(reinterpret_cast<std::uint8_t*>(values + base), bytes, 16, scale, offset,
                         false);
  }
  PixImg table{};
  piximg::WrapSolidBuffer<real32_t>(table, values, 256, 1, 1);
  return ApplyLookupTableU8To32(dst, src, table);
}

int ApplyLookupTableU8To32(PixImg& dst, const PixImg& src, const PixImg& table) {
  // The general look-up serves: byte indices, 4-byte entries copied bit for
  // bit, one table for every channel. It wants the table typed like dst; any
  // 32-bit table is the same bits.
  PixImg entries = table;
  entries.scalar_type = dst.scalar_type;
  return ApplyLookupTable(&dst, &src, &entries) < 0 ? piximg::INTERNAL_ERROR : 0;
}

int ConvertScaledR32ToU8(PixImg& dst, const PixImg& src, float scale, float offset) {
  return ConvertToBytes<float>(dst, src, scale, offset);
}

int ConvertScaledR64ToU8(PixImg& dst, const PixImg& src, float scale, float offset) {
  return ConvertToBytes<double>(dst, src, scale, offset);
}

namespace piximg {

template <>
int ConvertWithScale<real32_t, std::uint8_t>(PixImg& dst, const PixImg& src, float scale,
                                             float offset) {
  return ConvertChecked(dst, src, scale, offset, TYP_REAL32, TYP_UINT8, UnaliasSourceImage8,
                        ConvertScaledU8ToR32);
}

template <>
int ConvertWithScale<std::uint8_t, real32_t>(PixImg& dst, const PixImg& src, float scale,
                                             float offset) {
  return ConvertChecked(dst, src, scale, offset, TYP_UINT8, TYP_REAL32, UnaliasSourceImage32,
                        ConvertScaledR32ToU8);
}

template <>
int ConvertWithScale<std::uint8_t, real64_t>(PixImg& dst, const PixImg& src, float scale,
                                             float offset) {
  return ConvertChecked(dst, src, scale, offset, TYP_UINT8, TYP_REAL64, UnaliasSourceImage64,
                        ConvertScaledR64ToU8);
}

}  // namespace piximg
