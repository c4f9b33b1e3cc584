// MergeImage between an image and a one-pixel, one-channel constant.

#include "piximg/arith/merge_with_scalar.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "piximg/arith/merge_vector_ops.h"
#include "piximg/arith/sample_arith.h"
#include "piximg/internal/sample_runs.h"
#include "piximg/record.h"
#include "piximg/vector_rows.h"

namespace {

template <typename T>
__m128i Broadcast(T s) {
  if constexpr (sizeof(T) == 1) {
    std::uint8_t bits;
    std::memcpy(&bits, &s, 1);
    return _mm_set1_epi8(static_cast<char>(bits));
  } else if constexpr (sizeof(T) == 2) {
    std::uint16_t bits;
    std::memcpy(&bits, &s, 2);
    return _mm_set1_epi16(static_cast<short>(bits));
  } else if constexpr (sizeof(T) == 4) {
    std::uint32_t bits;
    std::memcpy(&bits, &s, 4);
    return _mm_set1_epi32(static_cast<int>(bits));
  } else {
    std::uint64_t bits;
    std::memcpy(&bits, &s, 8);
    return _mm_set1_epi64x(static_cast<long long>(bits));
  }
}

// dst[i] = x[i] op s, or s op x[i] with kScalarFirst: the two-image
// arithmetic with the constant held in a register; kStream writes around the
// caches.
template <typename T, int Op, bool kScalarFirst, bool kStream>
void MergeRowWithScalar(T* dst, const T* x, T s, int n) {
  const auto one = [&](int i) {
    return kScalarFirst ? ApplyOp<T, Op>(s, x[i]) : ApplyOp<T, Op>(x[i], s);
  };
  int i = 0;
  if constexpr (VecOp<T, Op>::kHas) {
    const __m128i vs = Broadcast(s);
    i = VectorSteps<T, kStream>(dst, n, one, [&](int k) {
      const __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
      return kScalarFirst ? VecOp<T, Op>::Apply(vs, vx) : VecOp<T, Op>::Apply(vx, vs);
    });
  }
  for (; i < n; ++i) dst[i] = one(i);
  if constexpr (kStream) _mm_sfence();
}

template <typename T>
using ScalarKernel = void (*)(T* dst, const T* x, T s, int n);

// The kernel for op and operand order: 0, -1 (bitwise op on real samples) or -3.
template <typename T, bool kStream>
int SelectScalarKernel(int op, bool scalar_is_second, ScalarKernel<T>* kernel) {
  if constexpr (std::is_same_v<T, std::uint16_t>) {
    if (op == BIOP_DIV && scalar_is_second) {
      // A reciprocal multiplication; a zero divisor follows the common rule
      // (0 stays 0, anything else becomes 65535).
      *kernel = VectorRows().divide_row_by_scalar_uint16;
      return 0;
    }
  }
  if constexpr (std::is_same_v<T, real32_t>) {
    const VectorRowKernels& rows = VectorRows();
    switch (op) {
      case BIOP_MIN: *kernel = rows.min_row_scalar_real32; return 0;
      case BIOP_MAX: *kernel = rows.max_row_scalar_real32; return 0;
      case BIOP_ADD: *kernel = rows.add_row_scalar_real32; return 0;
      case BIOP_AVE: *kernel = rows.average_row_scalar_real32; return 0;
      case BIOP_DIV:
        if (scalar_is_second) {
          *kernel = rows.divide_row_by_scalar_real32.kernel;
          return 0;
        }
        break;
      default: break;
    }
  }
  // Commutative operations always take the image first; the three others
  // have a kernel per order.
  const auto ordered = [&](auto image_first, auto scalar_first) {
    *kernel = scalar_is_second ? image_first : scalar_first;
    return 0;
  };
  switch (op) {
    case BIOP_MIN: *kernel = MergeRowWithScalar<T, BIOP_MIN, false, kStream>; return 0;
    case BIOP_MAX: *kernel = MergeRowWithScalar<T, BIOP_MAX, false, kStream>; return 0;
    case BIOP_ADD: *kernel = MergeRowWithScalar<T, BIOP_ADD, false, kStream>; return 0;
    case BIOP_ADF: *kernel = MergeRowWithScalar<T, BIOP_ADF, false, kStream>; return 0;
    case BIOP_MUL: *kernel = MergeRowWithScalar<T, BIOP_MUL, false, kStream>; return 0;
    case BIOP_AVE: *kernel = MergeRowWithScalar<T, BIOP_AVE, false, kStream>; return 0;
    case BIOP_EUC: *kernel = MergeRowWithScalar<T, BIOP_EUC, false, kStream>; return 0;
    case BIOP_SSQ: *kernel = MergeRowWithScalar<T, BIOP_SSQ, false, kStream>; return 0;
    case BIOP_DIF:
      return ordered(MergeRowWithScalar<T, BIOP_DIF, false, kStream>,
                     MergeRowWithScalar<T, BIOP_DIF, true, kStream>);
    case BIOP_DIV:
      return ordered(MergeRowWithScalar<T, BIOP_DIV, false, kStream>,
                     MergeRowWithScalar<T, BIOP_DIV, true, kStream>);
    case BIOP_POW:
      return ordered(MergeRowWithScalar<T, BIOP_POW, false, kStream>,
                     MergeRowWithScalar<T, BIOP_POW, true, kStream>);
    case BIOP_AND:
    case BIOP_OR:
    case BIOP_XOR:
      if constexpr (std::is_floating_point_v<T>) {
        return MR_BAD_ARGS;
      } else {
        *kernel = op == BIOP_AND  ? MergeRowWithScalar<T, BIOP_AND, false, kStream>
                  : op == BIOP_OR ? MergeRowWithScalar<T, BIOP_OR, false, kStream>
                                  : MergeRowWithScalar<T, BIOP_XOR, false, kStream>;
        return 0;
      }
    default: return MR_NOT_IMPLEMENTED;
  }
}

}  // namespace

template <typename T>
int MergeImageWithScalar(PixImg* dst, const PixImg* src1, const PixImg* src2, int op,
                         bool contiguous, bool scalar_is_second) {
  if (src1 == nullptr || src2 == nullptr || dst == nullptr) return MR_BAD_ARGS;
  if (dst->width < 1 || dst->height < 1 || dst->channels < 1) return MR_BAD_ARGS;
  const int bytes = ByteSizeOfPixType(dst->scalar_type);
  if (bytes < 0) return bytes;
  if (bytes != static_cast<int>(sizeof(T)) || dst->scalar_type != kPixTypeOf<T>) return MR_INTERNAL_ERROR;
  const PixImg& image = scalar_is_second ? *src1 : *src2;
  const PixImg& scalar = scalar_is_second ? *src2 : *src1;
  if (image.width != dst->width || image.height != dst->height || image.channels != dst->channels ||
      image.scalar_type != dst->scalar_type)
    return MR_BAD_ARGS;
  if (dst->p_zero_line == nullptr || image.p_zero_line == nullptr || scalar.p_zero_line == nullptr)
    return MR_BAD_ARGS;
  // Samples are read and written in one pass: only the very same pixels can
  // be both source and destination.
  if (CheckImageOverlap(*dst, image) < 0) return MR_BAD_ARGS;

  const std::int64_t per_row = SamplesPerRow(*dst);
  const bool stream = IsLargeOutput(per_row, dst->height, sizeof(T));
  ScalarKernel<T> kernel = nullptr;
  const int rc = stream ? SelectScalarKernel<T, true>(op, scalar_is_second, &kernel)
                        : SelectScalarKernel<T, false>(op, scalar_is_second, &kernel);
  if (rc < 0) return rc;

  T s;
  std::memcpy(&s, scalar.p_zero_line, sizeof(T));
  const bool one_run = contiguous && IsGapFree(*dst) && IsGapFree(image);
  const int runs = one_run ? 1 : dst->height;
  const std::int64_t run_length = one_run ? per_row * dst->height : per_row;
  for (int r = 0; r < runs; ++r) {
    T* out = reinterpret_cast<T*>(RowPtr(*dst, r));
    const T* in = reinterpret_cast<const T*>(RowPtr(image, r));
    ForEachPiece(run_length, [&](std::int64_t offset, int count) {
      kernel(out + offset, in + offset, s, count);
    });
  }
  return 0;
}

template int MergeImageWithScalar<std::uint8_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                bool);
template int MergeImageWithScalar<std::uint16_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                 bool);
template int MergeImageWithScalar<std::uint32_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                 bool);
template int MergeImageWithScalar<std::uint64_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                 bool);
template int MergeImageWithScalar<std::int8_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                               bool);
template int MergeImageWithScalar<std::int16_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                bool);
template int MergeImageWithScalar<std::int32_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                bool);
template int MergeImageWithScalar<std::int64_t>(PixImg*, const PixImg*, const PixImg*, int, bool,
                                                bool);
template int MergeImageWithScalar<real32_t>(PixImg*, const PixImg*, const PixImg*, int, bool, bool);
template int MergeImageWithScalar<real64_t>(PixImg*, const PixImg*, const PixImg*, int, bool, bool);
