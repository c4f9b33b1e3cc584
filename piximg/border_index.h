#pragma once
// Where a filter reads when its window passes the end of an image line: the
// index rules of the border options that are defined by an index. Each takes
// any 32-bit index i and the line length n >= 1 (the width or height of a
// non-empty image) and answers an index in [0, n); an index inside the line
// comes back unchanged without a division, so the rules cost nothing in the
// interior of a line. BO_IGNORE, BO_CONSTANT and BO_VOID have no index rule:
// the filters that serve them say what they read beyond the edge.
//
// Divisions truncate toward zero and remainders take the sign of the
// dividend, as the processor's signed division gives them; no intermediate
// value leaves 32 bits, so every index, INT_MIN and INT_MAX included, folds
// without overflow.

// BO_REPEAT: the nearest edge sample. n = 5: ... 0 0 | 0 1 2 3 4 | 4 4 ...
constexpr int ClampBorderIndex(int i, int n) {
  if (i < 0) return 0;
  return i < n ? i : n - 1;
}

// BO_CYCLIC: the line repeats with period n. n = 5: ... 3 4 | 0 1 2 3 4 | 0 1 ...
constexpr int WrapBorderIndex(int i, int n) {
  if (i >= n) return i % n;
  if (i < 0) return n - 1 + (i + 1) % n;
  return i;
}

// BO_SYMMETRIC: the mirror image with the edge sample repeated, period 2n.
// n = 5: ... 1 0 | 0 1 2 3 4 | 4 3 ...
constexpr int ReflectBorderIndex(int i, int n) {
  if (i >= n) {
    const int q = i / n, r = i % n;
    return (q & 1) != 0 ? n - 1 - r : r;
  }
  if (i < 0) {
    const int j = i + 1;
    const int q = j / n, r = j % n;  // q <= 0, r in (-n, 0]
    return (q & 1) != 0 ? n - 1 + r : -r;
  }
  return i;
}
