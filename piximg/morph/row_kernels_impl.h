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

  // The loops below do two registers a step (two independent chains keep
  // the unit busy), then one, and end a row of at least one register with a
  // register that overlaps the previous ones: outputs never overlap inputs
  // there, so the overlap recomputes the same values. Shorter rows go one
  // sample at a time.

  static void Fold(int len, int n, const T* row0, T* dst, const T* const* rows) {
    const auto step = [&](int j) {
      R acc = Op(V::Load(row0 + j), V::Load(rows[1] + j));
      for (int k = 2; k < n; ++k) acc = Op(acc, V::Load(rows[k] + j));
      V::Store(dst + j, acc);
    };
    if (len < kLanes) {
      for (int j = 0; j < len; ++j) {
        T acc = Op1(row0[j], rows[1][j]);
        for (int k = 2; k < n; ++k) acc = Op1(acc, rows[k][j]);
        dst[j] = acc;
      }
      return;
    }
    int j = 0;
    for (; j + 2 * kLanes <= len; j += 2 * kLanes) {
      R a = Op(V::Load(row0 + j), V::Load(rows[1] + j));
      R b = Op(V::Load(row0 + j + kLanes), V::Load(rows[1] + j + kLanes));
      for (int k = 2; k < n; ++k) {
        a = Op(a, V::Load(rows[k] + j));
        b = Op(b, V::Load(rows[k] + j + kLanes));
      }
      V::Store(dst + j, a);
      V::Store(dst + j + kLanes, b);
    }
    for (; j + kLanes <= len; j += kLanes) step(j);
    if (j < len) step(len - kLanes);
  }

  static void Paired(int width, int n, const T* row0, const T* row1, const T* row_n, T* out_first,
                     T* out_second, const T* const* rows) {
    const auto step = [&](int j) {
      R acc = Op(V::Load(row1 + j), V::Load(rows[2] + j));
      for (int k = 3; k < n; ++k) acc = Op(acc, V::Load(rows[k] + j));
      V::Store(out_first + j, Op(acc, V::Load(row0 + j)));
      V::Store(out_second + j, Op(acc, V::Load(row_n + j)));
    };
    if (width < kLanes) {
      for (int j = 0; j < width; ++j) {
        T acc = Op1(row1[j], rows[2][j]);
        for (int k = 3; k < n; ++k) acc = Op1(acc, rows[k][j]);
        out_first[j] = Op1(acc, row0[j]);
        out_second[j] = Op1(acc, row_n[j]);
      }
      return;
    }
    int j = 0;
    for (; j + 2 * kLanes <= width; j += 2 * kLanes) {
      R a = Op(V::Load(row1 + j), V::Load(rows[2] + j));
      R b = Op(V::Load(row1 + j + kLanes), V::Load(rows[2] + j + kLanes));
      for (int k = 3; k < n; ++k) {
        a = Op(a, V::Load(rows[k] + j));
        b = Op(b, V::Load(rows[k] + j + kLanes));
      }
      V::Store(out_first + j, Op(a, V::Load(row0 + j)));
      V::Store(out_first + j + kLanes, Op(b, V::Load(row0 + j + kLanes)));
      V::Store(out_second + j, Op(a, V::Load(row_n + j)));
      V::Store(out_second + j + kLanes, Op(b, V::Load(row_n + j + kLanes)));
    }
    for (; j + kLanes <= width; j += kLanes) step(j);
    if (j < width) step(width - kLanes);
  }

  // kTaps > 0 fixes the window's width at compile time (the common narrow
  // windows), 0 takes it from wing.
  template <int kTaps>
  static void WindowOf(T* dst, const T* ext, int len, int wing, int step) {
    const int taps = kTaps > 0 ? kTaps : 2 * wing + 1;
    const auto one = [&](int k) {
      const T* p = ext + k;
      R acc = V::Load(p);
      for (int m = 1; m < taps; ++m) acc = Op(acc, V::Load(p + static_cast<std::int64_t>(m) * step));
      V::Store(dst + k, acc);
    };
    if (len < kLanes) {
      for (int k = 0; k < len; ++k) {
        const T* p = ext + k;
        T acc = p[0];
        for (int m = 1; m < taps; ++m) acc = Op1(acc, p[static_cast<std::int64_t>(m) * step]);
        dst[k] = acc;
      }
      return;
    }
    int k = 0;
    for (; k + 2 * kLanes <= len; k += 2 * kLanes) {
      const T* p = ext + k;
      R a = V::Load(p);
      R b = V::Load(p + kLanes);
      for (int m = 1; m < taps; ++m) {
        const T* q = p + static_cast<std::int64_t>(m) * step;
        a = Op(a, V::Load(q));
        b = Op(b, V::Load(q + kLanes));
      }
      V::Store(dst + k, a);
      V::Store(dst + k + kLanes, b);
    }
    for (; k + kLanes <= len; k += kLanes) one(k);
    if (k < len) one(len - kLanes);
  }

  static void Window(T* dst, const T* ext, int len, int wing, int step) {
    switch (wing) {
      case 1: return WindowOf<3>(dst, ext, len, wing, step);
      case 2: return WindowOf<5>(dst, ext, len, wing, step);
      case 3: return WindowOf<7>(dst, ext, len, wing, step);
      default: return WindowOf<0>(dst, ext, len, wing, step);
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
