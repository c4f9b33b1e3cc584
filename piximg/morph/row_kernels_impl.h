#pragma once
// The morphology row routines written once over a vector type, for the two
// files that instantiate them (morph_rows.cpp with 128-bit registers,
// morph_rows_avx2.cpp with 256-bit ones). V describes one sample type in one
// instruction set:
//   using T = sample; using R = register; static constexpr int kLanes;
//   static R Load(const T*); static void Store(T*, R);
//   static R Min(R a, R b);  // a where a < b, else b
//   static R Max(R a, R b);  // a where a > b, else b
// Each file defines its V in an unnamed namespace, so every routine here is
// a distinct instance per instruction set and no inline code is shared
// between them. Every loop does whole registers first and the rest one
// sample at a time with the same operand order, so both give the same bytes.

#include <cstdint>

#include "piximg/morph/morph_rows.h"

template <typename V, bool kMax>
struct MorphRowRoutines {
  using T = typename V::T;
  using R = typename V::R;
  static constexpr int kLanes = V::kLanes;

  static R Op(R a, R b) {
    if constexpr (kMax) return V::Max(a, b);
    else return V::Min(a, b);
  }
  static T Op1(T a, T b) {
    if constexpr (kMax) return a > b ? a : b;
    else return a < b ? a : b;
  }

  static void Rows(T* z, const T* x, const T* y, int n) {
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) V::Store(z + j, Op(V::Load(x + j), V::Load(y + j)));
    for (; j < n; ++j) z[j] = Op1(x[j], y[j]);
  }

  static void Fold(int len, int n, const T* row0, T* dst, const T* const* rows) {
    int j = 0;
    for (; j + kLanes <= len; j += kLanes) {
      R acc = Op(V::Load(row0 + j), V::Load(rows[1] + j));
      for (int k = 2; k < n; ++k) acc = Op(acc, V::Load(rows[k] + j));
      V::Store(dst + j, acc);
    }
    for (; j < len; ++j) {
      T acc = Op1(row0[j], rows[1][j]);
      for (int k = 2; k < n; ++k) acc = Op1(acc, rows[k][j]);
      dst[j] = acc;
    }
  }

  static void Paired(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                     T* out_second, const T* const* rows) {
    int j = 0;
    for (; j + kLanes <= width; j += kLanes) {
      R acc = Op(V::Load(row1 + j), V::Load(rows[2] + j));
      for (int k = 3; k < n; ++k) acc = Op(acc, V::Load(rows[k] + j));
      V::Store(out_first + j, Op(acc, V::Load(row0 + j)));
      V::Store(out_second + j, Op(acc, V::Load(row_n + j)));
    }
    for (; j < width; ++j) {
      T acc = Op1(row1[j], rows[2][j]);
      for (int k = 3; k < n; ++k) acc = Op1(acc, rows[k][j]);
      out_first[j] = Op1(acc, row0[j]);
      out_second[j] = Op1(acc, row_n[j]);
    }
  }

  static void Window(T* dst, const T* ext, int len, int wing, int step) {
    const int taps = 2 * wing + 1;
    int k = 0;
    for (; k + kLanes <= len; k += kLanes) {
      const T* p = ext + k;
      R acc = V::Load(p);
      for (int m = 1; m < taps; ++m) acc = Op(acc, V::Load(p + static_cast<std::int64_t>(m) * step));
      V::Store(dst + k, acc);
    }
    for (; k < len; ++k) {
      const T* p = ext + k;
      T acc = p[0];
      for (int m = 1; m < taps; ++m) acc = Op1(acc, p[static_cast<std::int64_t>(m) * step]);
      dst[k] = acc;
    }
  }
};

// The table of one sample type over the vector types VT<T>.
template <template <typename> class VT, typename T>
constexpr MorphRowKernels<T> MakeMorphRowKernels() {
  using Lo = MorphRowRoutines<VT<T>, false>;
  using Hi = MorphRowRoutines<VT<T>, true>;
  return MorphRowKernels<T>{{Lo::Rows, Hi::Rows},
                            {Lo::Fold, Hi::Fold},
                            {Lo::Paired, Hi::Paired},
                            {Lo::Window, Hi::Window}};
}
