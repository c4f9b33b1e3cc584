#pragma once
// Row kernels of the 8-bit area shrink. Every mean is rounded to nearest with
// halves upwards, floor((sum + f / 2) / f) for a run of f samples:
//   ShrinkRowBy2Uint8  dst[i] = (src[2i] + src[2i + 1] + 1) / 2
//   ShrinkRowBy3Uint8  dst[i] = (src[3i] + src[3i + 1] + src[3i + 2] + 1) / 3
//   ShrinkRowBy4Uint8  dst[i] = (src[4i] + ... + src[4i + 3] + 2) / 4
//   AverageRowPairUint8 dst[i] = (a[i] + b[i] + 1) / 2 (two rows into one)
// for i < n. The global forms run 256-bit AVX2 code and may only be called
// after piximg::CpuHasAvx2() returned true; the piximg_sse twins run on every
// supported processor. Both give the same bytes. dst must not overlap a
// source, except that AverageRowPairUint8 may write over a or b themselves.

#include <cstdint>

// A shrink of one-channel rows by less than two: every destination sample is
// a group of one or two source samples, dst[i] = (src[a_i] + src[b_i] + 1) / 2
// with a_i the group's first sample and b_i its last (a group of one is its
// sample averaged with itself). The rows are worked in blocks of sixteen
// outputs whose two halves of eight span at most sixteen source bytes each:
// half h of block k reads the sixteen bytes at base[2k + h], and byte j of
// first[16k ..] and last[16k ..] is the offset of a_i and b_i from the base of
// the half that output 16k + j belongs to. Only the first `blocks` blocks are
// written, whose loads stay within the source row; the caller does the rest.
struct ColumnPairTable {
  const std::uint8_t* first = nullptr;
  const std::uint8_t* last = nullptr;
  const std::int32_t* base = nullptr;
  int blocks = 0;
};

void ShrinkRowByPairsUint8(std::uint8_t* dst, const std::uint8_t* src, const ColumnPairTable& t);
void ShrinkRowBy2Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
void ShrinkRowBy4Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
void AverageRowPairUint8(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int n);

namespace piximg_sse {
void ShrinkRowByPairsUint8(std::uint8_t* dst, const std::uint8_t* src, const ColumnPairTable& t);
void ShrinkRowBy2Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
void ShrinkRowBy3Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
void ShrinkRowBy4Uint8(std::uint8_t* dst, const std::uint8_t* src, int n);
void AverageRowPairUint8(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int n);
// Pixels of 2, 3 or 4 channels averaged in pairs: dst pixel i, channel c =
// (src pixel 2i, c + src pixel 2i + 1, c + 1) / 2, for `pixels` destination
// pixels. Other channel counts are outside its contract.
void ShrinkPixelsBy2Uint8(std::uint8_t* dst, const std::uint8_t* src, int pixels, int channels);
// dst[i] = src[i] widened to 16 bits: the start of a sum of rows.
void WidenRowUint8ToUint16(std::uint16_t* dst, const std::uint8_t* src, int n);
}  // namespace piximg_sse

struct ShrinkRowKernels {
  void (*by2)(std::uint8_t* dst, const std::uint8_t* src, int n);
  void (*by3)(std::uint8_t* dst, const std::uint8_t* src, int n);
  void (*by4)(std::uint8_t* dst, const std::uint8_t* src, int n);
  void (*average_pair)(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int n);
  void (*by_pairs)(std::uint8_t* dst, const std::uint8_t* src, const ColumnPairTable& t);
};
// The routines for this processor.
const ShrinkRowKernels& ShrinkRows();
