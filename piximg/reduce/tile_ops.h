#pragma once
// Element rules of the tile reduction's row operations, and the loops that
// both instruction sets' kernels are written with: whole vectors first, then
// the rest one by one with the element rule, so that every form gives the
// element rule's results.
//
// Internal linkage only: the header is included by files built for different
// instruction sets.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "piximg/pix_img.h"
#include "piximg/reduce_channels.h"

namespace {

// a is the running value, b the newer sample. Single-precision minima and
// maxima follow the vector instructions (a NaN or zeros of both signs give
// b), so that rows of any length give the same bits on every processor.
template <typename T, int kOp>
inline T CombineOne(T a, T b) {
  if constexpr (kOp == COOP_MIN) {
    if constexpr (std::is_same_v<T, real32_t>) return a < b ? a : b;
    else return b < a ? b : a;
  } else if constexpr (kOp == COOP_MAX) {
    if constexpr (std::is_same_v<T, real32_t>) return a > b ? a : b;
    else return b > a ? b : a;
  } else if constexpr (kOp == COOP_ADD) {
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
      const std::uint32_t s = std::uint32_t{a} + b;
      return s > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(s);
    } else {
      return static_cast<T>(a + b);
    }
  } else {
    static_assert(kOp == COOP_MUL);
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
      // The exact product in 32 unsigned bits (two 16-bit samples would
      // otherwise multiply as signed ints and overflow).
      const std::uint32_t p = std::uint32_t{a} * std::uint32_t{b};
      return p > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(p);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(a * b);  // unsigned 32 or 64 bits: modulo 2^32, 2^64
    } else {
      return a * b;
    }
  }
}

// Rows of up to this many bytes are folded in registers.
constexpr int kRegisterRowBytes = 512;

// out[k] = the fold of CombineOne over sample k of `count` rows (count >= 2,
// row r at first + r * stride bytes), in row order; n samples per row. Long
// rows are combined row after row into out (which stays in the caches);
// short ones, as the transposed bands give them, four vectors at a time
// over all rows, the running values held in registers. out may be the first
// row itself; it overlaps no other.
template <typename T, int kOp, typename V>
inline void FoldRows(T* out, const std::uint8_t* first, std::int64_t stride, std::int64_t count, int n) {
  const auto row = [first, stride](std::int64_t r) {
    return reinterpret_cast<const T*>(first + r * stride);
  };
  constexpr int kLanes = V::kLanes;
  if (static_cast<std::int64_t>(n) * static_cast<std::int64_t>(sizeof(T)) > kRegisterRowBytes) {
    for (std::int64_t r = 1; r < count; ++r) {
      const T* a = r == 1 ? row(0) : out;
      const T* b = row(r);
      int i = 0;
      for (; i + kLanes <= n; i += kLanes) V::Store(out + i, V::Op(V::Load(a + i), V::Load(b + i)));
      for (; i < n; ++i) out[i] = CombineOne<T, kOp>(a[i], b[i]);
    }
    return;
  }
  int i = 0;
  for (; i + 4 * kLanes <= n; i += 4 * kLanes) {
    const T* p = row(0) + i;
    auto v0 = V::Load(p), v1 = V::Load(p + kLanes), v2 = V::Load(p + 2 * kLanes), v3 = V::Load(p + 3 * kLanes);
    for (std::int64_t r = 1; r < count; ++r) {
      p = row(r) + i;
      v0 = V::Op(v0, V::Load(p));
      v1 = V::Op(v1, V::Load(p + kLanes));
      v2 = V::Op(v2, V::Load(p + 2 * kLanes));
      v3 = V::Op(v3, V::Load(p + 3 * kLanes));
    }
    V::Store(out + i, v0);
    V::Store(out + i + kLanes, v1);
    V::Store(out + i + 2 * kLanes, v2);
    V::Store(out + i + 3 * kLanes, v3);
  }
  for (; i + kLanes <= n; i += kLanes) {
    auto v = V::Load(row(0) + i);
    for (std::int64_t r = 1; r < count; ++r) v = V::Op(v, V::Load(row(r) + i));
    V::Store(out + i, v);
  }
  for (; i < n; ++i) {
    T v = row(0)[i];
    for (std::int64_t r = 1; r < count; ++r) v = CombineOne<T, kOp>(v, row(r)[i]);
    out[i] = v;
  }
}

// The horizontal fold of V::kLanes single-precision rows (see FoldColumnsFn
// in tile_rows.h; sizes ends with an entry 0). Each block of kLanes columns
// is loaded row by row and transposed in registers, so that a vector holds
// one column of the rows; the columns after the last whole block are
// gathered one by one. The running value of every row follows the element
// rule in column order, exactly as the vertical pass on transposed rows.
template <int kOp, typename V>
inline void FoldColumns(std::uint8_t* out, std::int64_t out_stride, const std::uint8_t* first,
                        std::int64_t stride, const std::int32_t* sizes, int width) {
  using Vec = decltype(V::Load(static_cast<const real32_t*>(nullptr)));
  constexpr int kLanes = V::kLanes;
  const real32_t* rows[kLanes];
  real32_t* outs[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    rows[l] = reinterpret_cast<const real32_t*>(first + l * stride);
    outs[l] = reinterpret_cast<real32_t*>(out + l * out_stride);
  }
  alignas(32) real32_t lanes[kLanes] = {};
  int group = 0, left = sizes[0];
  bool fresh = true;
  Vec acc = V::Load(lanes);
  const auto take = [&](Vec v) {
    acc = fresh ? v : V::Op(acc, v);
    fresh = false;
    if (--left == 0) {
      V::Store(lanes, acc);
      for (int l = 0; l < kLanes; ++l) outs[l][group] = lanes[l];
      left = sizes[++group];
      fresh = true;
    }
  };
  int x = 0;
  for (; x + kLanes <= width; x += kLanes) {
    Vec c[kLanes];
    for (int l = 0; l < kLanes; ++l) c[l] = V::Load(rows[l] + x);
    V::Transpose(c);
    for (int k = 0; k < kLanes; ++k) take(c[k]);
  }
  for (; x < width; ++x) {
    for (int l = 0; l < kLanes; ++l) lanes[l] = rows[l][x];
    take(V::Load(lanes));
  }
}

}  // namespace
