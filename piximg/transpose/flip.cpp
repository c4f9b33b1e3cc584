// Mirrors of an image: the checked entry points and the kernels by sample size.
//
// A half turn is a left-right mirror read through a bottom-up view of the
// source (its first row the image's last one, stride negated), which costs
// no pass of its own.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "piximg/flip.h"
#include "piximg/internal/by_sample_size.h"
#include "piximg/record.h"
#include "piximg/transpose/bottom_up_view.h"
#include "piximg/transpose/flip_rows.h"

namespace {

using piximg::BottomUpView;

bool WantsLeftRight(DirectionOption dir) { return (dir & DO_HORIZONTAL) != 0; }
// Only meaningful together with the left-right mirror.
bool AddsTopBottom(DirectionOption dir) { return (dir & DO_VERTICAL) != 0; }

const FlipRowOps* SelectRowOps(std::int64_t pixel_bytes) { return FlipRows().ops(pixel_bytes); }

// ---- pixels without a vector routine ------------------------------------------

void ReversePixelsAnySize(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                          std::int64_t pixel_bytes) {
  for (std::int64_t k = 0; k < n; ++k)
    std::memcpy(dst + k * pixel_bytes, src + (n - 1 - k) * pixel_bytes, pixel_bytes);
}

void ExchangeThrough(std::uint8_t* a, std::uint8_t* b, std::uint8_t* tmp, std::int64_t pixel_bytes) {
  std::memcpy(tmp, a, pixel_bytes);
  std::memcpy(a, b, pixel_bytes);
  std::memcpy(b, tmp, pixel_bytes);
}

void ReverseInPlaceAnySize(std::uint8_t* row, std::int64_t n, std::int64_t pixel_bytes,
                           std::uint8_t* tmp) {
  for (std::int64_t k = 0; k < n / 2; ++k)
    ExchangeThrough(row + k * pixel_bytes, row + (n - 1 - k) * pixel_bytes, tmp, pixel_bytes);
}

void ExchangeReversedAnySize(std::uint8_t* a, std::uint8_t* b, std::int64_t n,
                             std::int64_t pixel_bytes, std::uint8_t* tmp) {
  for (std::int64_t k = 0; k < n; ++k)
    ExchangeThrough(a + k * pixel_bytes, b + (n - 1 - k) * pixel_bytes, tmp, pixel_bytes);
}

// ---- one-bit pixels that are not whole bytes ------------------------------------

constexpr std::uint8_t ReverseByteBits(unsigned v) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1u) << (7 - i);
  return static_cast<std::uint8_t>(r);
}

struct BitReversalTable {
  std::uint8_t v[256];
  constexpr BitReversalTable() : v() {
    for (unsigned i = 0; i < 256; ++i) v[i] = ReverseByteBits(i);
  }
};
constexpr BitReversalTable kReversedBits;

inline unsigned GetBit(const std::uint8_t* row, std::int64_t i) {
  return (row[i >> 3] >> (7 - (i & 7))) & 1u;
}

inline void PutBit(std::uint8_t* row, std::int64_t i, unsigned v) {
  const std::uint8_t m = static_cast<std::uint8_t>(0x80u >> (i & 7));
  row[i >> 3] = static_cast<std::uint8_t>(v ? row[i >> 3] | m : row[i >> 3] & ~m);
}

// One-channel rows: dst bit k = src bit n - 1 - k. Every whole dst byte is an
// unaligned 8-bit window of src read backwards; the spare bits after the
// row's last sample are kept.
void ReverseSingleBits(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n) {
  const std::int64_t whole = n / 8;
  for (std::int64_t m = 0; m < whole; ++m) {
    const std::int64_t start = n - 8 - 8 * m;  // first src bit of the window
    const int shift = static_cast<int>(start & 7);
    unsigned window = static_cast<unsigned>(src[start >> 3]) << 8;
    if (shift) window |= src[(start >> 3) + 1];  // never past the row's last sample byte
    dst[m] = kReversedBits.v[((window << shift) >> 8) & 0xFFu];
  }
  const int rest = static_cast<int>(n & 7);
  if (rest) {
    // src bits 0 .. rest - 1, reversed, into the top `rest` bits.
    const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest);
    const std::uint8_t bits =
        static_cast<std::uint8_t>(static_cast<unsigned>(kReversedBits.v[src[0]]) << (8 - rest));
    dst[whole] = static_cast<std::uint8_t>((bits & mask) | (dst[whole] & ~mask));
  }
}

// Pixels of `pixel_bits` bits (not a multiple of 8): bit by bit, each
// destination bit set or cleared on its own.
void ReverseBitPixels(std::uint8_t* dst, const std::uint8_t* src, std::int64_t n,
                      std::int64_t pixel_bits) {
  if (pixel_bits == 1) {
    ReverseSingleBits(dst, src, n);
    return;
  }
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t from = (n - 1 - k) * pixel_bits;
    const std::int64_t to = k * pixel_bits;
    for (std::int64_t j = 0; j < pixel_bits; ++j) PutBit(dst, to + j, GetBit(src, from + j));
  }
}

// ---- the kernels ------------------------------------------------------------------

// Top-bottom into a separate image: dst row i = src row height - 1 - i, the
// rows taken from both ends at once (which streams faster than a row copy
// from a bottom-up view, with the same bytes). Of a one-bit row whose data
// ends inside a byte, that byte takes only its sample bits.
void CopyRowsUpsideDown(PixImg& dst, const PixImg& src, int sample_bits) {
  const std::int64_t row_bits = static_cast<std::int64_t>(dst.width) * dst.channels * sample_bits;
  const std::int64_t whole = row_bits / 8;
  const int rest = static_cast<int>(row_bits % 8);
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest);
  const int h = dst.height;
  const auto copy = FlipRows().copy_crossed;
  for (int j = 0; j < (h + 1) / 2; ++j) {
    std::uint8_t* d0 = RowPtr(dst, j);
    std::uint8_t* d1 = RowPtr(dst, h - 1 - j);
    const std::uint8_t* s0 = RowPtr(src, j);
    const std::uint8_t* s1 = RowPtr(src, h - 1 - j);
    copy(d0, d1, s0, s1, whole);
    if (rest) {
      d0[whole] = static_cast<std::uint8_t>((s1[whole] & mask) | (d0[whole] & ~mask));
      d1[whole] = static_cast<std::uint8_t>((s0[whole] & mask) | (d1[whole] & ~mask));
    }
  }
}

int FlipOutOfPlace(PixImg& dst, const PixImg& src, DirectionOption dir, int sample_bits) {
  if (dst.width == 0 || dst.height == 0) return 0;
  if (!WantsLeftRight(dir)) {
    CopyRowsUpsideDown(dst, src, sample_bits);
    return 0;
  }
  const PixImg from = AddsTopBottom(dir) ? BottomUpView(src) : src;
  const std::int64_t n = dst.width;
  const std::int64_t pixel_bits = PixelBits(dst);
  if (pixel_bits % 8 != 0) {
    for (int y = 0; y < dst.height; ++y)
      ReverseBitPixels(RowPtr(dst, y), RowPtr(from, y), n, pixel_bits);
    return 0;
  }
  const std::int64_t pixel_bytes = pixel_bits / 8;
  if (const FlipRowOps* ops = SelectRowOps(pixel_bytes)) {
    for (int y = 0; y < dst.height; ++y) ops->reverse(RowPtr(dst, y), RowPtr(from, y), n);
  } else {
    for (int y = 0; y < dst.height; ++y)
      ReversePixelsAnySize(RowPtr(dst, y), RowPtr(from, y), n, pixel_bytes);
  }
  return 0;
}

// Top-bottom in place: rows exchanged; of a one-bit row only its sample bits.
void ExchangeRows(PixImg& img, int sample_bits) {
  const std::int64_t row_bits = static_cast<std::int64_t>(img.width) * img.channels * sample_bits;
  const std::int64_t whole = row_bits / 8;
  const int rest = static_cast<int>(row_bits % 8);
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest);
  const auto exchange = FlipRows().exchange_bytes;
  for (int j = 0; j < img.height / 2; ++j) {
    std::uint8_t* a = RowPtr(img, j);
    std::uint8_t* b = RowPtr(img, img.height - 1 - j);
    exchange(a, b, whole);
    if (rest) {
      const std::uint8_t x = a[whole], y = b[whole];
      a[whole] = static_cast<std::uint8_t>((y & mask) | (x & ~mask));
      b[whole] = static_cast<std::uint8_t>((x & mask) | (y & ~mask));
    }
  }
}

int FlipInPlace(PixImg& img, DirectionOption dir, int sample_bits) {
  if (img.width == 0 || img.height == 0) return 0;
  if (!WantsLeftRight(dir)) {
    ExchangeRows(img, sample_bits);
    return 0;
  }
  const std::int64_t pixel_bits = PixelBits(img);
  if (pixel_bits % 8 != 0) return piximg::NOT_IMPLEMENTED;
  const std::int64_t pixel_bytes = pixel_bits / 8;
  const bool single_unit = pixel_bytes == 1 || pixel_bytes == 2 || pixel_bytes == 4 || pixel_bytes == 8;
  std::unique_ptr<std::uint8_t[]> tmp;
  if (!single_unit) {
    tmp.reset(new (std::nothrow) std::uint8_t[pixel_bytes]);
    if (!tmp) return piximg::MEMORY_ERROR;
  }
  const FlipRowOps* ops = SelectRowOps(pixel_bytes);
  const std::int64_t n = img.width;
  auto reverse_row = [&](std::uint8_t* row) {
    if (ops)
      ops->reverse_in_place(row, n);
    else
      ReverseInPlaceAnySize(row, n, pixel_bytes, tmp.get());
  };
  if (!AddsTopBottom(dir)) {
    for (int y = 0; y < img.height; ++y) reverse_row(RowPtr(img, y));
    return 0;
  }
  for (int j = 0; j < img.height / 2; ++j) {
    std::uint8_t* a = RowPtr(img, j);
    std::uint8_t* b = RowPtr(img, img.height - 1 - j);
    if (ops)
      ops->exchange_reversed(a, b, n);
    else
      ExchangeReversedAnySize(a, b, n, pixel_bytes, tmp.get());
  }
  if (img.height % 2) reverse_row(RowPtr(img, img.height / 2));
  return 0;
}

}  // namespace

int FlipImage1(PixImg& dst, const PixImg& src, DirectionOption dir) {
  return FlipOutOfPlace(dst, src, dir, 1);
}
int FlipImage8(PixImg& dst, const PixImg& src, DirectionOption dir) {
  return FlipOutOfPlace(dst, src, dir, 8);
}
int FlipImage16(PixImg& dst, const PixImg& src, DirectionOption dir) {
  return FlipOutOfPlace(dst, src, dir, 16);
}
int FlipImage32(PixImg& dst, const PixImg& src, DirectionOption dir) {
  return FlipOutOfPlace(dst, src, dir, 32);
}
int FlipImage64(PixImg& dst, const PixImg& src, DirectionOption dir) {
  return FlipOutOfPlace(dst, src, dir, 64);
}

int FlipImageInPlace1(PixImg& img, DirectionOption dir) { return FlipInPlace(img, dir, 1); }
int FlipImageInPlace8(PixImg& img, DirectionOption dir) { return FlipInPlace(img, dir, 8); }
int FlipImageInPlace16(PixImg& img, DirectionOption dir) { return FlipInPlace(img, dir, 16); }
int FlipImageInPlace32(PixImg& img, DirectionOption dir) { return FlipInPlace(img, dir, 32); }
int FlipImageInPlace64(PixImg& img, DirectionOption dir) { return FlipInPlace(img, dir, 64); }

namespace piximg {

template <typename T>
int Flip(PixImg& dst, const PixImg& src, DirectionOption dir) {
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(dst); rc < 0) return rc;
  if (const int rc = AssureImageIsAllocated<CT_CONTRACT>(src); rc < 0) return rc;
  if (CompareImageFormats(dst, src) < 0) return piximg::CONTRACT_VIOLATION;
  if (dst.scalar_type != kPixTypeOf<T>) return piximg::CONTRACT_VIOLATION;
  if (!StrideNegatable(src)) return piximg::CONTRACT_VIOLATION;
  const int relation = CheckImageOverlap(dst, src);
  if (relation < 0) return piximg::CONTRACT_VIOLATION;
  if (relation == 0) {
    using InPlace = int (*)(PixImg&, DirectionOption);
    return BySampleSize<T, InPlace>(FlipImageInPlace1, FlipImageInPlace8, FlipImageInPlace16, FlipImageInPlace32,
                                    FlipImageInPlace64)(dst, dir);
  }
  using OutOfPlace = int (*)(PixImg&, const PixImg&, DirectionOption);
  return BySampleSize<T, OutOfPlace>(FlipImage1, FlipImage8, FlipImage16, FlipImage32, FlipImage64)(dst, src, dir);
}
template int Flip<uint1_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::uint8_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::uint16_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::uint32_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::uint64_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::int8_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::int16_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::int32_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<std::int64_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<real16_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<real32_t>(PixImg&, const PixImg&, DirectionOption);
template int Flip<real64_t>(PixImg&, const PixImg&, DirectionOption);

}  // namespace piximg
