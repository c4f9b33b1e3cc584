#include <algorithm>
#include <limits>

#include "nn/tensor/float_kernels.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

constexpr float kLowest = -3.4028235e38f;

// [offset, offset + count) lies inside [0, extent).
bool Inside(std::uint64_t offset, std::uint64_t count, std::uint64_t extent) {
  return offset <= extent && count <= extent - offset;
}

}  // namespace

void addWindowCPU(const IMatrix2& S, IMatrix2& D, std::uint64_t sx0, std::uint64_t sy0,
                  std::uint64_t sc0, std::uint64_t dx0, std::uint64_t dy0, std::uint64_t dc0,
                  std::uint64_t w, std::uint64_t h, std::uint64_t ch) {
  const std::uint64_t N = S.batchSize();
  if (N == 0 || w == 0 || h == 0 || ch == 0) return;
  const char* where = "addWindowCPU";
  const TensorShape& s = S.shape();
  const TensorShape& d = D.shape();
  NNAssert(S.dataType() == DataType::Real32 && D.dataType() == DataType::Real32, where);
  NNAssert(S.isContiguous() && D.isContiguous() && d.N == N, where);
  NNAssert(Inside(sc0, ch, s.C) && Inside(sy0, h, s.H) && Inside(sx0, w, s.W), where);
  NNAssert(Inside(dc0, ch, d.C) && Inside(dy0, h, d.H) && Inside(dx0, w, d.W), where);
  const float* in = S.data<float>();
  float* out = D.data<float>();
  for (std::uint64_t n = 0; n < N; ++n)
    for (std::uint64_t c = 0; c < ch; ++c)
      for (std::uint64_t x = 0; x < w; ++x)
        for (std::uint64_t y = 0; y < h; ++y) {
          const std::uint64_t si = (((sc0 + c) * s.H + sy0 + y) * s.W + sx0 + x) * N + n;
          const std::uint64_t di = (((dc0 + c) * d.H + dy0 + y) * d.W + dx0 + x) * N + n;
          out[di] = out[di] + in[si];
        }
}

void applyMaxWindowCPU(IMatrix2& out, const IMatrix2& in,
                       std::pair<std::int32_t, std::int32_t> window, std::uint64_t C,
                       std::uint64_t W, std::uint64_t H, const std::string& fill) {
  const char* where = "applyMaxWindowCPU";
  NNAssertMsg(C == 1, where, "Number of channels should be 1!");
  if (fill == "zero")
    out.zeroFill();
  else if (fill == "neg_inf")
    out.fill(kLowest);
  else
    NNAssertMsg(false, where, "Unrecognized fill type in applyMaxWindow");
  // Both tensors must hold the W x H plane the indices below address.
  const std::uint64_t N = in.batchSize();
  NNAssert(in.dataType() == DataType::Real32 && out.dataType() == DataType::Real32, where);
  NNAssert(in.sampleSize() == W * H && out.sampleSize() == W * H && out.batchSize() == N, where);
  NNAssert(in.isContiguous() && out.isContiguous(), where);
  const std::int64_t hx = (static_cast<std::int64_t>(window.first) + 1) / 2;
  const std::int64_t hy = (static_cast<std::int64_t>(window.second) + 1) / 2;
  const std::int64_t w = static_cast<std::int64_t>(W);
  const std::int64_t h = static_cast<std::int64_t>(H);
  const float* src = in.data<float>();
  float* dst = out.data<float>();
  const auto at = [&](std::int64_t x, std::int64_t y, std::uint64_t n) {
    return (static_cast<std::uint64_t>(y) * W + static_cast<std::uint64_t>(x)) * N + n;
  };
  for (std::uint64_t n = 0; n < N; ++n) {
    std::int64_t px = 0, py = 0;
    float best = kLowest;
    for (std::int64_t x = 0; x < w; ++x)
      for (std::int64_t y = 0; y < h; ++y)
        if (src[at(x, y, n)] > best) {
          best = src[at(x, y, n)];
          px = x;
          py = y;
        }
    for (std::int64_t x = std::max<std::int64_t>(0, px - hx); x < std::min(w, px + hx); ++x)
      for (std::int64_t y = std::max<std::int64_t>(0, py - hy); y < std::min(h, py + hy); ++y)
        dst[at(x, y, n)] = src[at(x, y, n)];
  }
}

std::vector<std::int32_t> argmax(int axis, const IMatrix2& tensor) {
  NNAssert(axis == 0, "argmax");
  NNAssert(tensor.dataType() == DataType::Real32, "argmax");
  const std::uint64_t N = tensor.batchSize();
  const std::uint64_t rows = tensor.sampleSize();
  const std::uint64_t stride = tensor.rowStride();
  const float* p = tensor.data<float>();
  std::vector<std::int32_t> result(N, -1);
  for (std::uint64_t n = 0; n < N; ++n) {
    float best = kLowest;
    for (std::uint64_t r = 0; r < rows; ++r)
      if (p[r * stride + n] > best) {
        best = p[r * stride + n];
        result[n] = static_cast<std::int32_t>(r);
      }
  }
  return result;
}

}  // namespace nnalgebra
