#include <cstring>

#include "nn/tensor/cpu_matrix_linquant.h"
#include "nn/tensor/float_kernels.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

template <DataType T>
void doUpsampleCPU(const IMatrix2& in, IMatrix2& out, std::uint64_t inW, std::uint64_t inH,
                   std::uint64_t inC, std::uint64_t outW, std::uint64_t outH, std::uint64_t outC,
                   std::int32_t sx, std::int32_t sy) {
  const char* where = "doUpsampleCPU";
  NNAssert(sx > 0 && sy > 0, where);
  NNAssert(outW % static_cast<std::uint64_t>(sx) == 0, where);
  NNAssert(outH % static_cast<std::uint64_t>(sy) == 0, where);
  // The sizes given must be the tensors' own, and the output the input
  // enlarged by the factors: the copies below address both with them.
  const TensorShape& is = in.shape();
  const TensorShape& os = out.shape();
  NNAssert(in.dataType() == T && out.dataType() == T, where);
  NNAssert(is.W == inW && is.H == inH && is.C == inC, where);
  NNAssert(os.W == outW && os.H == outH && os.C == outC, where);
  NNAssert(outW == inW * static_cast<std::uint64_t>(sx) &&
               outH == inH * static_cast<std::uint64_t>(sy) && outC == inC && os.N == is.N,
           where);
  NNAssert(in.isContiguous() && out.isContiguous(), where);
  const std::uint64_t N = is.N;
  const std::uint64_t rowBytes = N * in.elementSize();
  const std::uint8_t* src = in.data<std::uint8_t>();
  std::uint8_t* dst = out.data<std::uint8_t>();
  if (inH != 0 && rowBytes != 0) {
    const std::uint64_t lineBytes = outW * rowBytes;
    for (std::uint64_t c = 0; c < inC; ++c)
      for (std::uint64_t y = 0; y < inH; ++y) {
        std::uint8_t* line = dst + (c * outH + y * sy) * lineBytes;
        std::uint8_t* o = line;
        for (std::uint64_t x = 0; x < inW; ++x) {
          const std::uint8_t* row = src + ((c * inH + y) * inW + x) * rowBytes;
          // One float (or int32) per position: a plain store per copy.
          if (rowBytes == 4) {
            std::uint32_t v;
            std::memcpy(&v, row, 4);
            for (std::int32_t k = 0; k < sx; ++k, o += 4) std::memcpy(o, &v, 4);
            continue;
          }
          for (std::int32_t k = 0; k < sx; ++k, o += rowBytes) std::memcpy(o, row, rowBytes);
        }
        for (std::int32_t k = 1; k < sy; ++k) std::memcpy(line + k * lineBytes, line, lineBytes);
      }
  }
  if constexpr (T == DataType::LinQuantU8 || T == DataType::LinQuantS5) {
    const auto* from = T == DataType::LinQuantU8 ? static_cast<const void*>(in.linquant8Records())
                                                 : static_cast<const void*>(in.linquantS5Records());
    void* to = T == DataType::LinQuantU8 ? static_cast<void*>(out.linquant8Records())
                                         : static_cast<void*>(out.linquantS5Records());
    const std::uint64_t bytes =
        N * (T == DataType::LinQuantU8 ? sizeof(LinQuantU8Params) : sizeof(LinQuantS5Params));
    NNAssert(N == 0 || (from != nullptr && to != nullptr), where);
    if (bytes != 0) std::memcpy(to, from, bytes);
  } else if constexpr (T == DataType::LinQuantI32) {
    NNAssert(N == 0 || (in.linquant32Scales() != nullptr && out.linquant32Scales() != nullptr),
             where);
    if (N != 0) std::memcpy(out.linquant32Scales(), in.linquant32Scales(), N * sizeof(Linquant32Params));
  }
}

#define QZ_INSTANTIATE(T)                                                                        \
  template void doUpsampleCPU<T>(const IMatrix2&, IMatrix2&, std::uint64_t, std::uint64_t,      \
                                 std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,    \
                                 std::int32_t, std::int32_t);
QZ_INSTANTIATE(DataType::Real32)
QZ_INSTANTIATE(DataType::LinQuantU8)
QZ_INSTANTIATE(DataType::LinQuantS5)
QZ_INSTANTIATE(DataType::LinQuantI32)
#undef QZ_INSTANTIATE

}  // namespace nnalgebra
