// Two-image row kernels of MergeImage.

#include "piximg/arith/merge_rows.h"

#include <cstdint>

#include "piximg/arith/merge_vector_ops.h"
#include "piximg/arith/sample_arith.h"
#include "piximg/internal/kernel_table.h"
#include "piximg/internal/with_typed_sample.h"
#include "piximg/vector_rows.h"

namespace {

// Vector steps of 16 bytes, then one sample at a time with the same
// arithmetic; kStream writes around the caches.
template <typename T, int Op, bool kStream>
void MergeRows(void* dst_v, const void* a_v, const void* b_v, int n) {
  T* dst = static_cast<T*>(dst_v);
  const T* a = static_cast<const T*>(a_v);
  const T* b = static_cast<const T*>(b_v);
  const auto one = [&](int i) { return ApplyOp<T, Op>(a[i], b[i]); };
  int i = 0;
  if constexpr (VecOp<T, Op>::kHas) {
    const auto load = [](const T* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    i = VectorSteps<T, kStream>(
        dst, n, one, [&](int k) { return VecOp<T, Op>::Apply(load(a + k), load(b + k)); });
  }
  for (; i < n; ++i) dst[i] = one(i);
  if constexpr (kStream) _mm_sfence();
}

template <void (*kKernel)(real32_t*, const real32_t*, const real32_t*, int)>
void Real32Rows(void* dst, const void* a, const void* b, int n) {
  kKernel(static_cast<real32_t*>(dst), static_cast<const real32_t*>(a),
          static_cast<const real32_t*>(b), n);
}

// The five single-precision operations with a 256-bit kernel, per instruction
// set.
struct Real32MergeKernels {
  MergeRowKernel min, max, add, average, divide;
};
constexpr Real32MergeKernels kReal32MergeSse{
    Real32Rows<piximg_sse::MinRowsReal32>, Real32Rows<piximg_sse::MaxRowsReal32>,
    Real32Rows<piximg_sse::AddRowsReal32>, Real32Rows<piximg_sse::AverageRowsReal32>,
    Real32Rows<piximg_sse::DivideRowsReal32>};
constexpr Real32MergeKernels kReal32MergeAvx2{Real32Rows<MinRowsReal32>, Real32Rows<MaxRowsReal32>,
                                              Real32Rows<AddRowsReal32>, Real32Rows<AverageRowsReal32>,
                                              Real32Rows<DivideRowsReal32>};

template <typename T, bool kStream>
int SelectForType(int op, MergeRowKernel* kernel) {
  constexpr bool kReal = std::is_floating_point_v<T>;
  if constexpr (std::is_same_v<T, real32_t>) {
    const Real32MergeKernels& k = piximg_internal::ForThisCpu(kReal32MergeSse, kReal32MergeAvx2);
    switch (op) {
      case BIOP_MIN: *kernel = k.min; return 0;
      case BIOP_MAX: *kernel = k.max; return 0;
      case BIOP_ADD: *kernel = k.add; return 0;
      case BIOP_AVE: *kernel = k.average; return 0;
      case BIOP_DIV: *kernel = k.divide; return 0;
      default: break;
    }
  }
  switch (op) {
    case BIOP_MIN: *kernel = MergeRows<T, BIOP_MIN, kStream>; return 0;
    case BIOP_MAX: *kernel = MergeRows<T, BIOP_MAX, kStream>; return 0;
    case BIOP_ADD: *kernel = MergeRows<T, BIOP_ADD, kStream>; return 0;
    case BIOP_DIF: *kernel = MergeRows<T, BIOP_DIF, kStream>; return 0;
    case BIOP_ADF: *kernel = MergeRows<T, BIOP_ADF, kStream>; return 0;
    case BIOP_MUL: *kernel = MergeRows<T, BIOP_MUL, kStream>; return 0;
    case BIOP_AVE: *kernel = MergeRows<T, BIOP_AVE, kStream>; return 0;
    case BIOP_EUC: *kernel = MergeRows<T, BIOP_EUC, kStream>; return 0;
    case BIOP_DIV: *kernel = MergeRows<T, BIOP_DIV, kStream>; return 0;
    case BIOP_SSQ: *kernel = MergeRows<T, BIOP_SSQ, kStream>; return 0;
    case BIOP_POW: *kernel = MergeRows<T, BIOP_POW, kStream>; return 0;
    case BIOP_AND:
    case BIOP_OR:
    case BIOP_XOR:
      if constexpr (kReal) {
        return MR_BAD_ARGS;
      } else {
        *kernel = op == BIOP_AND ? MergeRows<T, BIOP_AND, kStream>
                                 : (op == BIOP_OR ? MergeRows<T, BIOP_OR, kStream>
                                                  : MergeRows<T, BIOP_XOR, kStream>);
        return 0;
      }
    default: return MR_NOT_IMPLEMENTED;
  }
}

template <bool kStream>
int SelectForTypeCode(int type, int op, MergeRowKernel* kernel) {
  return piximg::WithTypedSample(type, MR_NOT_IMPLEMENTED,
                                 [&](auto sample) { return SelectForType<decltype(sample), kStream>(op, kernel); });
}

}  // namespace

int SelectMergeRowKernel(int type, int op, bool stream, MergeRowKernel* kernel) {
  return stream ? SelectForTypeCode<true>(type, op, kernel)
                : SelectForTypeCode<false>(type, op, kernel);
}
