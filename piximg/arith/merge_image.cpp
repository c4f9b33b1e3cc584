// MergeImage: checks, the repetition of short operands, the row loop and the
// one-bit route.

#include "piximg/merge_image.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "piximg/arith/merge_rows.h"
#include "piximg/arith/merge_with_scalar.h"
#include "piximg/copy.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/internal/with_typed_sample.h"
#include "piximg/record.h"
#include "piximg/unary_ops.h"

namespace {

bool IsOnePixel(const PixImg& img) { return img.width == 1 && img.height == 1; }

int MergeWithScalarOfType(PixImg* dst, const PixImg* src1, const PixImg* src2, int op,
                          bool contiguous, bool scalar_is_second) {
  return piximg::WithTypedSample(dst->scalar_type, MR_INTERNAL_ERROR, [&](auto sample) {
    return MergeImageWithScalar<decltype(sample)>(dst, src1, src2, op, contiguous, scalar_is_second);
  });
}

// An operand that shares dst's pixels is safe only when it is dst itself and
// read row for row: every sample is then read before the same sample is written.
bool SafeOperand(const PixImg& dst, const PixImg& operand) {
  const int overlap = CheckImageOverlap(dst, operand);
  return overlap == 1 || (overlap == 0 && operand.height == dst.height);
}

// ---- one-bit images ----------------------------------------------------------

// The byte formula of an op on one-bit samples: 0 with *formula set, -1 for
// EUC, DIV and SSQ, -3 for the codes without a one-bit meaning.
enum class BitFormula { kAnd, kOr, kAndNot, kXor, kOrNot };

int BitFormulaOf(int op, BitFormula* formula) {
  switch (op) {
    case BIOP_MIN:
    case BIOP_MUL: *formula = BitFormula::kAnd; return 0;
    case BIOP_MAX:
    case BIOP_ADD:
    case BIOP_AVE: *formula = BitFormula::kOr; return 0;
    case BIOP_DIF: *formula = BitFormula::kAndNot; return 0;
    case BIOP_ADF: *formula = BitFormula::kXor; return 0;
    case BIOP_POW: *formula = BitFormula::kOrNot; return 0;
    case BIOP_EUC:
    case BIOP_DIV:
    case BIOP_SSQ: return MR_BAD_ARGS;
    default: return MR_NOT_IMPLEMENTED;
  }
}

template <BitFormula F>
inline std::uint8_t CombineBits(std::uint8_t a, std::uint8_t b) {
  if constexpr (F == BitFormula::kAnd)
    return a & b;
  else if constexpr (F == BitFormula::kOr)
    return a | b;
  else if constexpr (F == BitFormula::kAndNot)
    return a & static_cast<std::uint8_t>(~b);
  else if constexpr (F == BitFormula::kXor)
    return a ^ b;
  else
    return a | static_cast<std::uint8_t>(~b);
}

template <BitFormula F>
inline __m128i CombineBits(__m128i a, __m128i b) {
  if constexpr (F == BitFormula::kAnd)
    return _mm_and_si128(a, b);
  else if constexpr (F == BitFormula::kOr)
    return _mm_or_si128(a, b);
  else if constexpr (F == BitFormula::kAndNot)
    return _mm_andnot_si128(b, a);
  else if constexpr (F == BitFormula::kXor)
    return _mm_xor_si128(a, b);
  else
    return _mm_or_si128(a, _mm_xor_si128(b, _mm_set1_epi32(-1)));
}

template <BitFormula F>
void MergeBitRows(PixImg& dst, const PixImg& src1, const PixImg& src2) {
  const std::int64_t bits = SamplesPerRow(dst);
  const std::int64_t whole = bits / 8;
  const int rest = static_cast<int>(bits % 8);
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00u >> rest);
  for (int y = 0; y < dst.height; ++y) {
    std::uint8_t* d = RowPtr(dst, y);
    const std::uint8_t* a = RowPtr(src1, y);
    const std::uint8_t* b = RowPtr(src2, y);
    std::int64_t i = 0;
    for (; i + 16 <= whole; i += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), CombineBits<F>(va, vb));
    }
    for (; i < whole; ++i) d[i] = CombineBits<F>(a[i], b[i]);
    if (rest) {
      const std::uint8_t r = CombineBits<F>(a[whole], b[whole]);
      d[whole] = static_cast<std::uint8_t>((r & mask) | (d[whole] & ~mask));
    }
  }
}

bool SameFormat(const PixImg& a, const PixImg& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels &&
         a.scalar_type == b.scalar_type;
}

int MergeBitImages(PixImg* dst, const PixImg* src1, const PixImg* src2, BiOp op, bool p1, bool p2) {
  if (p1 && !p2) {
    if (src1->channels == 1)
      return MergeBitImageWithScalar(dst, src2, src1->p_zero_line, op, /*constant_first=*/true);
    if (src1->channels == dst->channels) return MR_NOT_IMPLEMENTED;  // several-channel one-bit constants
  } else if (p2 && !p1) {
    if (src2->channels == 1)
      return MergeBitImageWithScalar(dst, src1, src2->p_zero_line, op, /*constant_first=*/false);
    if (src2->channels == dst->channels) return MR_NOT_IMPLEMENTED;
  }
  if (dst->width < 1 || dst->height < 1 || dst->channels < 1) return MR_BAD_ARGS;
  if (!SameFormat(*dst, *src1) || !SameFormat(*dst, *src2)) return MR_BAD_ARGS;
  if (dst->p_zero_line == nullptr || src1->p_zero_line == nullptr || src2->p_zero_line == nullptr)
    return MR_BAD_ARGS;
  BitFormula formula;
  if (const int rc = BitFormulaOf(op, &formula); rc < 0) return rc;
  if (!SafeOperand(*dst, *src1) || !SafeOperand(*dst, *src2)) return MR_BAD_ARGS;
  switch (formula) {
    case BitFormula::kAnd: MergeBitRows<BitFormula::kAnd>(*dst, *src1, *src2); break;
    case BitFormula::kOr: MergeBitRows<BitFormula::kOr>(*dst, *src1, *src2); break;
    case BitFormula::kAndNot: MergeBitRows<BitFormula::kAndNot>(*dst, *src1, *src2); break;
    case BitFormula::kXor: MergeBitRows<BitFormula::kXor>(*dst, *src1, *src2); break;
    case BitFormula::kOrNot: MergeBitRows<BitFormula::kOrNot>(*dst, *src1, *src2); break;
  }
  return 0;
}

}  // namespace

int ExpandPixelToRow(PixImg* row, const PixImg* pixel, int n) {
  if (row == nullptr || pixel == nullptr) return MR_BAD_ARGS;
  if (pixel->channels == 1) return MR_INTERNAL_ERROR;
  if (pixel->p_zero_line == nullptr || LogBitSizeOfPixType(pixel->scalar_type) < 3) return MR_BAD_ARGS;
  const int rc =
      piximg::SetupPrototype(*row, n, 1, pixel->channels, pixel->scalar_type, AO_PREALLOCATED);
  if (rc < 0) return rc;
  const std::int64_t pixel_bytes = PixelBits(*pixel) / 8;
  std::uint8_t* out = row->p_zero_line;
  for (int i = 0; i < n; ++i, out += pixel_bytes)
    std::memcpy(out, pixel->p_zero_line, static_cast<std::size_t>(pixel_bytes));
  return 0;
}

int MergeBitImageWithScalar(PixImg* dst, const PixImg* x, const std::uint8_t* constant, BiOp op,
                            bool constant_first) {
  if (dst == nullptr || x == nullptr || constant == nullptr) return MR_BAD_ARGS;
  if (dst->width < 1 || dst->height < 1 || dst->channels < 1) return MR_BAD_ARGS;
  if (dst->scalar_type != TYP_UINT1 || !SameFormat(*dst, *x)) return MR_BAD_ARGS;
  if (dst->p_zero_line == nullptr || x->p_zero_line == nullptr) return MR_BAD_ARGS;
  const bool c = (constant[0] & 0x80) != 0;

  enum class Result { kCopy, kZeros, kOnes, kInvert };
  Result result;
  switch (op) {
    case BIOP_MIN:
    case BIOP_MUL: result = c ? Result::kCopy : Result::kZeros; break;
    case BIOP_MAX:
    case BIOP_ADD:
    case BIOP_AVE: result = c ? Result::kOnes : Result::kCopy; break;
    case BIOP_ADF: result = c ? Result::kInvert : Result::kCopy; break;
    case BIOP_DIF:
      if (constant_first)
        result = c ? Result::kInvert : Result::kZeros;  // c - x
      else
        result = c ? Result::kZeros : Result::kCopy;  // x - c
      break;
    case BIOP_POW:
      if (constant_first)
        result = c ? Result::kOnes : Result::kInvert;  // c to the power x
      else
        result = c ? Result::kCopy : Result::kOnes;  // x to the power c
      break;
    case BIOP_EUC:
    case BIOP_DIV:
    case BIOP_SSQ: return MR_BAD_ARGS;
    default: return MR_NOT_IMPLEMENTED;
  }
  if (CheckImageOverlap(*dst, *x) < 0) return MR_BAD_ARGS;

  switch (result) {
    case Result::kCopy:
      if (CheckImageOverlap(*dst, *x) == 0) return 0;
      return CopyImageRows1(*dst, *x);
    case Result::kZeros:
    case Result::kOnes: {
      const std::uint8_t byte = result == Result::kOnes ? 0xFF : 0x00;
      m1n::ByteSize size(1);
      return FillImageWithPixel(*dst, &byte, &size);
    }
    case Result::kInvert: return OperateImageUnary(dst, x, UNOP_NOT);
  }
  return MR_INTERNAL_ERROR;
}

int MergeImage(PixImg* dst, const PixImg* src1, const PixImg* src2, BiOp op) {
  if (dst == nullptr || src1 == nullptr || src2 == nullptr) return MR_BAD_ARGS;
  const int type = dst->scalar_type;
  if (type < 0) return type;
  if (src1->scalar_type != type || src2->scalar_type != type) return MR_BAD_ARGS;
  const bool p1 = IsOnePixel(*src1), p2 = IsOnePixel(*src2);
  if (type == TYP_UINT1) return MergeBitImages(dst, src1, src2, op, p1, p2);
  const int sample_bytes = ByteSizeOfPixType(type);
  if (sample_bytes < 0) return sample_bytes;
  const bool contiguous = IsGapFree(*dst) && IsGapFree(*src1) && IsGapFree(*src2);
  if (type == TYP_REAL16) return MR_NOT_IMPLEMENTED;
  if (dst->width < 1 || dst->height < 1 || dst->channels < 1) return MR_BAD_ARGS;
  if (dst->p_zero_line == nullptr || src1->p_zero_line == nullptr || src2->p_zero_line == nullptr)
    return MR_BAD_ARGS;

  // One-pixel operands: a one-channel constant goes to the scalar path, a
  // several-channel one is widened into a row that the row loop repeats.
  piximg::ImageGuard working_row;
  const PixImg* a = src1;
  const PixImg* b = src2;
  if (p2 && !p1) {
    if (src2->channels == 1) return MergeWithScalarOfType(dst, src1, src2, op, contiguous, true);
    if (dst->channels == src1->channels) {
      if (const int rc = ExpandPixelToRow(&working_row.get(), src2, src1->width); rc < 0) return rc;
      b = &working_row.get();
    }
  } else if (p1 && p2) {
    if (src2->channels == 1) return MergeWithScalarOfType(dst, src1, src2, op, contiguous, true);
    if (src1->channels == 1) return MergeWithScalarOfType(dst, src1, src2, op, contiguous, false);
  } else if (p1) {
    if (src1->channels == 1) return MergeWithScalarOfType(dst, src1, src2, op, contiguous, false);
    if (dst->channels == src2->channels) {
      if (const int rc = ExpandPixelToRow(&working_row.get(), src1, src2->width); rc < 0) return rc;
      a = &working_row.get();
    }
  }

  const int h1 = a->height, h2 = b->height;
  if (h1 < 1 || h2 < 1) return MR_BAD_ARGS;
  if (dst->height != (h1 < h2 ? h2 : h1)) return MR_BAD_ARGS;
  if (a->width != dst->width || b->width != dst->width || a->channels != dst->channels ||
      b->channels != dst->channels)
    return MR_BAD_ARGS;

  const bool stream = IsLargeOutput(SamplesPerRow(*dst), dst->height, sample_bytes);
  MergeRowKernel kernel = nullptr;
  if (const int rc = SelectMergeRowKernel(type, op, stream, &kernel); rc < 0) return rc;
  if (!SafeOperand(*dst, *a) || !SafeOperand(*dst, *b)) return MR_BAD_ARGS;

  std::int64_t n = SamplesPerRow(*dst);
  int rows = dst->height;
  if (h1 == h2 && h1 == dst->height && contiguous) {
    n *= rows;
    rows = 1;
  }
  int i1 = 0, i2 = 0;
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* out = RowPtr(*dst, r);
    const std::uint8_t* in1 = RowPtr(*a, i1);
    const std::uint8_t* in2 = RowPtr(*b, i2);
    ForEachPiece(n, [&](std::int64_t offset, int count) {
      const std::int64_t byte_offset = offset * sample_bytes;
      kernel(out + byte_offset, in1 + byte_offset, in2 + byte_offset, count);
    });
    if (++i1 == h1) i1 = 0;
    if (++i2 == h2) i2 = 0;
  }
  return 0;
}
