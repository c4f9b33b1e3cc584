#pragma once
// Singular value decomposition of a float matrix by one-sided Jacobi
// rotations, and the ranking of the singular values its callers share.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::geo {

// A dense float matrix: element (i, j) at data[i * stride + j]. An input may
// borrow its buffer; the matrices of an SvdResult own theirs.
struct MatrixF {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::size_t stride = 0;
  float* data = nullptr;
};

// A = U diag(W) V^T for an m x n matrix A, k = min(m, n): W is k x 1 (the
// singular values in the column order of U and V, not sorted), U is m x k, V
// is n x k. Owns its buffers; move-only.
struct SvdResult {
  SvdResult() = default;
  ~SvdResult();
  SvdResult(const SvdResult&) = delete;
  SvdResult& operator=(const SvdResult&) = delete;
  SvdResult(SvdResult&& other) noexcept;
  SvdResult& operator=(SvdResult&& other) noexcept;
  // Releases the buffers of V, U and W and leaves empty matrices.
  void Release();

  MatrixF W;
  MatrixF U;
  MatrixF V;
};

// Fills out (releasing what it held) with the decomposition of a. An input
// holding a NaN or an infinity gives W all zeros and U and V copies of a (with
// a's dimensions). The sweeps stop at convergence, or after kMaxSvdSweeps for
// inputs so large that their sums overflow; the state reached is returned.
void ComputeSvd(SvdResult& out, const MatrixF& a);
inline constexpr int kMaxSvdSweeps = 100;

// Column indices of W ranked by descending (value, index), a value of 0
// counting as the smallest normal float: the largest singular value first,
// the smallest (the lowest index among equal values) last.
std::vector<std::uint32_t> RankSingularValues(const MatrixF& w);

}  // namespace qz::geo
