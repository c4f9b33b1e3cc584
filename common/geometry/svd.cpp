// Built with -ffp-contract=off: every sum is accumulated from 0 in row order
// and every rotation formed as written, so the decomposition is reproducible.
#include "common/svd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qz::geo {

namespace {

constexpr float kTwoPowMinus22 = 2.3841858e-7f;
// The float whose bit pattern is the integer 2: the test skips gamma = 0 and
// the smallest subnormal.
constexpr float kTinyGamma = 2.0f * std::numeric_limits<float>::denorm_min();

MatrixF Allocate(std::uint32_t rows, std::uint32_t cols) {
  MatrixF m;
  m.rows = rows;
  m.cols = cols;
  m.stride = cols;
  const std::size_t count = static_cast<std::size_t>(rows) * cols;
  m.data = count > 0 ? new float[count]() : nullptr;
  return m;
}

void Free(MatrixF& m) {
  delete[] m.data;
  m = MatrixF{};
}

float& At(MatrixF& m, std::size_t i, std::size_t j) { return m.data[i * m.stride + j]; }
float At(const MatrixF& m, std::size_t i, std::size_t j) { return m.data[i * m.stride + j]; }

MatrixF CopyOf(const MatrixF& a) {
  MatrixF c = Allocate(a.rows, a.cols);
  for (std::uint32_t i = 0; i < a.rows; ++i) {
    for (std::uint32_t j = 0; j < a.cols; ++j) At(c, i, j) = At(a, i, j);
  }
  return c;
}

// Rotates columns i and j of m (rows x cols) by (c, s).
void RotateColumns(MatrixF& m, std::uint32_t i, std::uint32_t j, float c, float s) {
  for (std::uint32_t r = 0; r < m.rows; ++r) {
    const float ri = At(m, r, i);
    const float rj = At(m, r, j);
    At(m, r, i) = rj * s + c * ri;
    At(m, r, j) = rj * c - ri * s;
  }
}

}  // namespace

SvdResult::~SvdResult() { Release(); }

SvdResult::SvdResult(SvdResult&& other) noexcept
    : W(std::exchange(other.W, MatrixF{})), U(std::exchange(other.U, MatrixF{})), V(std::exchange(other.V, MatrixF{})) {}

SvdResult& SvdResult::operator=(SvdResult&& other) noexcept {
  if (this != &other) {
    Release();
    W = std::exchange(other.W, MatrixF{});
    U = std::exchange(other.U, MatrixF{});
    V = std::exchange(other.V, MatrixF{});
  }
  return *this;
}

void SvdResult::Release() {
  Free(V);
  Free(U);
  Free(W);
}

void ComputeSvd(SvdResult& out, const MatrixF& a) {
  out.Release();
  const std::uint32_t m = a.rows;
  const std::uint32_t n = a.cols;
  const bool transposed = m < n;
  const std::uint32_t k = std::min(m, n);
  const std::uint32_t p = transposed ? n : m;

  bool finite = true;
  for (std::uint32_t i = 0; i < m && finite; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      if (!std::isfinite(At(a, i, j))) {
        finite = false;
        break;
      }
    }
  }
  out.W = Allocate(k, 1);
  if (!finite) {
    // Nothing meaningful can be rotated out of a NaN or an infinity.
    out.U = CopyOf(a);
    out.V = CopyOf(a);
    return;
  }

  MatrixF r = Allocate(p, k);
  for (std::uint32_t i = 0; i < p; ++i) {
    for (std::uint32_t j = 0; j < k; ++j) At(r, i, j) = transposed ? At(a, j, i) : At(a, i, j);
  }
  MatrixF v = Allocate(k, k);
  for (std::uint32_t i = 0; i < k; ++i) At(v, i, i) = 1.0f;

  if (k > 1) {
    for (int sweep = 0; sweep < kMaxSvdSweeps; ++sweep) {
      bool converged = true;
      for (std::uint32_t i = 0; i + 1 < k; ++i) {
        for (std::uint32_t j = i + 1; j < k; ++j) {
          float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
          for (std::uint32_t row = 0; row < p; ++row) {
            const float ri = At(r, row, i);
            const float rj = At(r, row, j);
            alpha = alpha + ri * ri;
            beta = beta + rj * rj;
            gamma = gamma + ri * rj;
          }
          if (kTwoPowMinus22 * std::sqrt(alpha * beta) > std::abs(gamma) || std::abs(gamma) < kTinyGamma) continue;
          const float zeta = (alpha - beta) / (gamma + gamma);
          const float sg = zeta == 0.0f ? 1.0f : zeta / std::abs(zeta);
          const float t = sg / (std::sqrt(zeta * zeta + 1.0f) + std::abs(zeta));
          const float c = 1.0f / std::sqrt(t * t + 1.0f);
          const float s = t * c;
          RotateColumns(r, i, j, c, s);
          RotateColumns(v, i, j, c, s);
          if (std::abs(c) >= kTwoPowMinus22 && std::abs(s) >= kTwoPowMinus22) converged = false;
        }
      }
      if (converged) break;
    }
  }

  for (std::uint32_t i = 0; i < k; ++i) {
    float sum = 0.0f;
    for (std::uint32_t row = 0; row < p; ++row) sum = sum + At(r, row, i) * At(r, row, i);
    At(out.W, i, 0) = std::sqrt(sum);
  }
  // U' = R with its columns divided by W; a column of (near) zero singular
  // value keeps R and gets a 1 in a row counted up from the bottom.
  std::uint32_t zero_columns = 0;
  for (std::uint32_t i = 0; i < k; ++i) {
    const float w = At(out.W, i, 0);
    if (std::abs(w) > kTwoPowMinus22) {
      for (std::uint32_t row = 0; row < p; ++row) At(r, row, i) = At(r, row, i) / w;
    }
  }
  for (std::uint32_t i = 0; i < k; ++i) {
    if (At(out.W, i, 0) <= kTwoPowMinus22 && zero_columns < p) {
      At(r, p - 1 - zero_columns, i) = 1.0f;
      ++zero_columns;
    }
  }
  if (transposed) {
    out.U = v;
    out.V = r;
  } else {
    out.U = r;
    out.V = v;
  }
}

std::vector<std::uint32_t> RankSingularValues(const MatrixF& w) {
  std::vector<std::pair<float, std::uint32_t>> ranked;
  ranked.reserve(w.rows);
  for (std::uint32_t j = 0; j < w.rows; ++j) {
    float value = At(w, j, 0);
    if (value == 0.0f) value = std::numeric_limits<float>::min();
    // A NaN ranks below everything, so that it never passes for a value.
    if (std::isnan(value)) value = -std::numeric_limits<float>::infinity();
    ranked.emplace_back(value, j);
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x > y; });
  std::vector<std::uint32_t> order;
  order.reserve(ranked.size());
  for (const auto& entry : ranked) order.push_back(entry.second);
  return order;
}

}  // namespace qz::geo
