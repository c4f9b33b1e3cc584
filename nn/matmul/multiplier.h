#pragma once
// The matrix product of the network layers. The operand kept for a layer's
// lifetime (the weights, "right": right_rows rows of depth elements) is packed
// once by SetRightMatrix; the per-call operand ("left": rows rows of depth
// elements) is passed to each Multiply, which writes
//   out[n x out_stride + m] = bias[n] + sum over k of left[m][k] x right[n][k]
// for every left row m and right row n. Real32 sums in single precision;
// the quantised types accumulate exact 32-bit integers (wrapping) and return
// them or requantise them to 8-bit codes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "nn/matmul/block_storage.h"
#include "nn/matmul/data_type.h"
#include "nn/matmul/quant_params.h"

namespace nnalgebra {

// The multiplier code names the types without their enumeration's name.
inline constexpr DataType Real32 = DataType::Real32;
inline constexpr DataType LinQuantU8 = DataType::LinQuantU8;
inline constexpr DataType LinQuantS5 = DataType::LinQuantS5;
inline constexpr DataType LinQuantI32 = DataType::LinQuantI32;

// 0 plain loops, 1 128-bit vectors, 2 256-bit vectors (AVX2). 3 is accepted
// by the factories (processors with AVX-512) and served by 2.
enum SIMDType : int { SIMD_GENERIC = 0, SIMD_128 = 1, SIMD_256 = 2, SIMD_512 = 3 };

enum MatrixOrder : int { MO_RIGHT_ROWS_MAJOR = 0 };

struct MultiplicationParameters {
  std::int64_t right_rows = 0;  // N, output rows
  std::int64_t depth = 0;       // K
  // Depth per pass over the packed data; above `depth` it acts as `depth`,
  // negative means the whole depth, 0 is accepted only with depth 0.
  std::int64_t depth_block = 0;
  std::int64_t alignment = 64;  // bytes; panels and scratch regions start on it
};

template <DataType T>
struct ElementOf;
template <>
struct ElementOf<Real32> {
  using type = float;
};
template <>
struct ElementOf<LinQuantU8> {
  using type = std::uint8_t;
};
template <>
struct ElementOf<LinQuantS5> {
  using type = std::int8_t;
};
template <>
struct ElementOf<LinQuantI32> {
  using type = std::int32_t;
};

// Quantisation record of an operand of type T (Real32 operands carry none: a
// float that is ignored).
template <DataType T>
using OperandQuantOf = std::conditional_t<
    T == LinQuantU8, LinQuantU8Params, std::conditional_t<T == LinQuantS5, LinQuantS5Params, float>>;

// Quantisation of a result of type T: the record for 8-bit codes, the scale of
// one unit for 32-bit results, an ignored float for Real32.
template <DataType T>
using ResultQuantOf = OperandQuantOf<T>;

template <DataType In, DataType Out>
class MultiplierInterface {
 public:
  using InElement = typename ElementOf<In>::type;
  using OutElement = typename ElementOf<Out>::type;
  using Accumulator = std::conditional_t<In == Real32, float, std::int32_t>;
  using InQuant = OperandQuantOf<In>;
  using OutQuant = ResultQuantOf<Out>;

  virtual ~MultiplierInterface() = default;

  // Bytes the block given to SetScratch must hold for these parameters.
  virtual std::size_t GetScratchSize(const MultiplicationParameters& parameters) const = 0;
  // {right_rows, depth, min(depth, the flavour's depth-block cap), 64}.
  virtual MultiplicationParameters GetDefaultParameters(std::int64_t right_rows,
                                                        std::int64_t depth) const = 0;
  // Packs right_rows rows of depth elements, right_stride elements apart, into
  // new private buffers (clones taken earlier keep the old ones). 0, or -6 for
  // an alignment below 1 or a size beyond 64 bits, -1 for a depth block of 0
  // with a non-zero depth, -2 when memory is short. Needs a new SetScratch.
  virtual int SetRightMatrix(const InElement* right, std::size_t right_stride,
                             const MultiplicationParameters& parameters) = 0;
  // Lays the scratch regions out from the block's data; the block must hold
  // GetScratchSize bytes for the parameters of the last SetRightMatrix.
  virtual int SetScratch(const BlockReserve& block) = 0;
  virtual OutQuant GetOutputQuantization() const = 0;
  virtual int SetLeftQuantization(const InQuant& quant) = 0;
  virtual int SetRightQuantization(const InQuant& quant) = 0;
  virtual int SetOutputQuantization(const OutQuant& quant) = 0;
  // The product for left rows 0..rows-1; `bias` (one value per right row, in
  // accumulator units) may be null. Elements of `out` outside the call's rows
  // and the right rows are never written. 0, or -1 (not ready, bad arguments;
  // nothing written).
  virtual int Multiply(std::int64_t rows, OutElement* out, std::size_t out_stride, const InElement* left,
                       std::size_t left_stride, const Accumulator* bias) = 0;
  // A multiplier sharing the packed right matrix read-only, with the same
  // quantisation state and no scratch: one per worker thread.
  virtual std::unique_ptr<MultiplierInterface> Clone() const = 0;
};

// The vector flavour for this processor: 2 when AVX2 is usable (processor and
// operating system), else 1 (SSE4.2 is the build's baseline).
SIMDType ChooseSIMDType();

}  // namespace nnalgebra
