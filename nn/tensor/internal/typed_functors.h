#pragma once
// The element loops of the float tensor call their functor once per element.
// For the functor classes of this module the loops are instantiated with the
// concrete (final) class, so the call is inlined; any other functor goes
// through its virtual operator. The results are the same either way.

#include <cstdint>
#include <typeinfo>

#include "nn/tensor/operators.h"

namespace nnalgebra::internal {

template <typename F>
void WithBinOp(const BinOp& op, F&& f) {
  const std::type_info& t = typeid(op);
  if (t == typeid(BinOp_Add)) return f(static_cast<const BinOp_Add&>(op));
  if (t == typeid(BinOp_Multiply)) return f(static_cast<const BinOp_Multiply&>(op));
  if (t == typeid(BinOp_Divide)) return f(static_cast<const BinOp_Divide&>(op));
  if (t == typeid(BinOp_WeightedAdd)) return f(static_cast<const BinOp_WeightedAdd&>(op));
  f(op);
}

template <typename F>
void WithAgg(const Agg& agg, F&& f) {
  const std::type_info& t = typeid(agg);
  if (t == typeid(Agg_Sum)) return f(static_cast<const Agg_Sum&>(agg));
  if (t == typeid(Agg_Max)) return f(static_cast<const Agg_Max&>(agg));
  f(agg);
}

// acc[i] = the aggregate of row i (cols values in order) of a contiguous
// block. Four rows at a time, each with its own accumulator, so that the
// rows' sequential chains overlap.
template <typename A>
void ReduceRows(const A& agg, const float* in, std::uint64_t rows, std::uint64_t cols, float* acc) {
  std::uint64_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const float* p0 = in + r * cols;
    const float* p1 = p0 + cols;
    const float* p2 = p1 + cols;
    const float* p3 = p2 + cols;
    float a0 = agg.init(), a1 = agg.init(), a2 = agg.init(), a3 = agg.init();
    for (std::uint64_t n = 0; n < cols; ++n) {
      a0 = agg.combine(p0[n], a0);
      a1 = agg.combine(p1[n], a1);
      a2 = agg.combine(p2[n], a2);
      a3 = agg.combine(p3[n], a3);
    }
    acc[r] = a0;
    acc[r + 1] = a1;
    acc[r + 2] = a2;
    acc[r + 3] = a3;
  }
  for (; r < rows; ++r) {
    float a = agg.init();
    for (std::uint64_t n = 0; n < cols; ++n) a = agg.combine(in[r * cols + n], a);
    acc[r] = a;
  }
}

// acc[n] = the aggregate of column n (rows values in order).
template <typename A>
void ReduceColumns(const A& agg, const float* in, std::uint64_t rows, std::uint64_t cols,
                   float* acc) {
  for (std::uint64_t n = 0; n < cols; ++n) acc[n] = agg.init();
  for (std::uint64_t r = 0; r < rows; ++r) {
    const float* row = in + r * cols;
    for (std::uint64_t n = 0; n < cols; ++n) acc[n] = agg.combine(row[n], acc[n]);
  }
}

}  // namespace nnalgebra::internal
