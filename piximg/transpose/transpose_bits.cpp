// Transposition of one-bit images. Samples are packed most significant bit
// first; the bits of a destination row's last byte beyond its width belong to
// no pixel and keep their value, so only bytes holding samples are touched.

#include <cstdint>

#include "piximg/transpose.h"

namespace {

using Byte = std::uint8_t;

inline std::uint32_t LoadBigEndian32(const Byte* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline void StoreBigEndian32(Byte* p, std::uint32_t v) {
  p[0] = static_cast<Byte>(v >> 24);
  p[1] = static_cast<Byte>(v >> 16);
  p[2] = static_cast<Byte>(v >> 8);
  p[3] = static_cast<Byte>(v);
}

// 32 x 32 bit matrix, word k = row k, bit 31 - c = column c: the recursive
// block swap exchanges the off-diagonal 16 x 16 blocks, then within each the
// 8 x 8 blocks, and so down to single bits.
void TransposeWords32(std::uint32_t a[32]) {
  std::uint32_t m = 0x0000FFFFu;
  for (int j = 16; j != 0; j >>= 1, m ^= m << j) {
    for (int k = 0; k < 32; k = ((k | j) + 1) & ~j) {
      const std::uint32_t t = (a[k] ^ (a[k | j] >> j)) & m;
      a[k] ^= t;
      a[k | j] ^= t << j;
    }
  }
}

inline std::uint64_t DeltaSwap(std::uint64_t x, std::uint64_t mask, int delta) {
  const std::uint64_t t = ((x >> delta) ^ x) & mask;
  return x ^ t ^ (t << delta);
}

// 8 x 8 bit tile with row r in byte r and sample c of a row in bit 7 - c.
// Output byte c holds column c, row r in its bit 7 - r: in (row, bit)
// coordinates this is the reflection across the anti-diagonal, done one index
// bit at a time.
inline std::uint64_t TransposeTile8(std::uint64_t x) {
  x = DeltaSwap(x, 0x0055005500550055ull, 9);
  x = DeltaSwap(x, 0x0000333300003333ull, 18);
  x = DeltaSwap(x, 0x000000000F0F0F0Full, 36);
  return x;
}

// Byte `byte` of source rows first .. first + count - 1 (count <= 8); the
// missing rows read as zero.
inline std::uint64_t GatherTile(const Byte* src, std::int64_t ss, std::int64_t first, int count,
                                std::int64_t byte) {
  std::uint64_t x = 0;
  const Byte* s = src + first * ss + byte;
  for (int r = 0; r < count; ++r) x |= static_cast<std::uint64_t>(s[r * ss]) << (8 * r);
  return x;
}

void TransposeOneChannel(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int width,
                         int height) {
  const int wf = width / 8, hf = height / 8;
  const int wr = width % 8, hr = height % 8;
  const int w32 = width / 32, h32 = height / 32;

  for (std::int64_t rb = 0; rb < h32; ++rb) {
    for (std::int64_t cb = 0; cb < w32; ++cb) {
      std::uint32_t a[32];
      const Byte* s = src + 32 * rb * ss + 4 * cb;
      for (int r = 0; r < 32; ++r) a[r] = LoadBigEndian32(s + r * ss);
      TransposeWords32(a);
      Byte* d = dst + 32 * cb * ds + 4 * rb;
      for (int k = 0; k < 32; ++k) StoreBigEndian32(d + k * ds, a[k]);
    }
  }

  // Whole 8 x 8 tiles not covered by the 32 x 32 blocks.
  auto tile = [&](std::int64_t group, std::int64_t byte) {
    const std::uint64_t t = TransposeTile8(GatherTile(src, ss, 8 * group, 8, byte));
    Byte* d = dst + 8 * byte * ds + group;
    for (int c = 0; c < 8; ++c) d[c * ds] = static_cast<Byte>(t >> (8 * c));
  };
  for (std::int64_t g = 0; g < 4 * h32; ++g)
    for (std::int64_t b = 4 * w32; b < wf; ++b) tile(g, b);
  for (std::int64_t g = 4 * h32; g < hf; ++g)
    for (std::int64_t b = 0; b < wf; ++b) tile(g, b);

  // The partial last source byte: only its wr samples become destination rows.
  if (wr != 0) {
    for (std::int64_t g = 0; g < hf; ++g) {
      const std::uint64_t t = TransposeTile8(GatherTile(src, ss, 8 * g, 8, wf));
      Byte* d = dst + 8 * static_cast<std::int64_t>(wf) * ds + g;
      for (int c = 0; c < wr; ++c) d[c * ds] = static_cast<Byte>(t >> (8 * c));
    }
  }

  // The partial last row group fills only the top hr bits of the destination
  // rows' last byte; the bits beyond the destination width keep their value.
  if (hr != 0) {
    const Byte keep = static_cast<Byte>(0xFFu >> hr);
    const int bytes = wf + (wr != 0 ? 1 : 0);
    for (std::int64_t b = 0; b < bytes; ++b) {
      const std::uint64_t t = TransposeTile8(GatherTile(src, ss, 8 * hf, hr, b));
      const int rows = b < wf ? 8 : wr;
      Byte* d = dst + 8 * b * ds + hf;
      for (int c = 0; c < rows; ++c) {
        Byte& out = d[c * ds];
        out = static_cast<Byte>((static_cast<Byte>(t >> (8 * c)) & ~keep) | (out & keep));
      }
    }
  }
}

void TransposeBitSamples(Byte* dst, std::int64_t ds, const Byte* src, std::int64_t ss, int width,
                         int height, int channels) {
  const std::int64_t c = channels;
  for (std::int64_t i = 0; i < height; ++i) {
    const Byte* s = src + i * ss;
    for (std::int64_t j = 0; j < width; ++j) {
      Byte* d = dst + j * ds;
      for (std::int64_t b = 0; b < c; ++b) {
        const std::int64_t from = j * c + b, to = i * c + b;
        const Byte mask = static_cast<Byte>(0x80u >> (to % 8));
        if ((s[from / 8] >> (7 - from % 8)) & 1u)
          d[to / 8] = static_cast<Byte>(d[to / 8] | mask);
        else
          d[to / 8] = static_cast<Byte>(d[to / 8] & ~mask);
      }
    }
  }
}

}  // namespace

int TransposeImage1(PixImg& dst, const PixImg& src) {
  if (src.width <= 0 || src.height <= 0) return 0;
  if (dst.channels == 1)
    TransposeOneChannel(dst.p_zero_line, dst.stride, src.p_zero_line, src.stride, src.width,
                        src.height);
  else
    TransposeBitSamples(dst.p_zero_line, dst.stride, src.p_zero_line, src.stride, src.width,
                        src.height, dst.channels);
  return 0;
}
