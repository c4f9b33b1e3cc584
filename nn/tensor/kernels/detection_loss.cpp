#include <cmath>

#include "nn/tensor/float_kernels.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

// The rows c*H*W of the groups' channels must lie inside P: true only for
// W = H = 1, the case the loss is defined for.
std::uint64_t GroupCount(const IMatrix2& P, std::int32_t W, std::int32_t H, const char* where) {
  const std::uint64_t rows = P.sampleSize();
  NNAssert(rows % 5 == 0, where);
  NNAssert(W > 0 && H > 0, where);
  const std::uint64_t plane = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H);
  NNAssert(rows == 0 || (rows - 1) * plane < rows, where);
  return rows / 5;
}

// Private copies of the three tensors, written back only at the end, and the
// addressing of channel c, column n.
struct LossWork {
  CPUMatrixFloat out, pred, target;
  std::uint64_t groups, plane, N;

  LossWork(const IMatrix2& o, const IMatrix2& P, const IMatrix2& T, std::int32_t W,
           std::int32_t H, const char* where)
      : out(o.shape()), pred(P.shape()), target(T.shape()) {
    out.copyFrom(o);
    pred.copyFrom(P);
    target.copyFrom(T);
    groups = GroupCount(P, W, H, where);
    plane = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H);
    N = P.batchSize();
  }
  std::uint64_t at(std::uint64_t c, std::uint64_t n) const { return c * plane * N + n; }
};

float BoxLoss(float d) { return std::fabs(d) > 0.001f ? std::fabs(d) : d * d; }

}  // namespace

void SimpleLossFpropCPU(IMatrix2& L, const IMatrix2& P, const IMatrix2& T, std::int32_t W,
                        std::int32_t H, std::vector<float>& stats, float, float, float) {
  const char* where = "SimpleLossFpropCPU";
  NNAssert(L.sameShape(P), where);
  NNAssert(T.sameShape(P), where);
  L.zeroFill();
  stats.assign(4, 0.0f);
  LossWork work(L, P, T, W, H, where);
  float* l = work.out.floats();
  const float* p = work.pred.floats();
  const float* t = work.target.floats();
  const std::uint64_t groups = work.groups;
  const std::uint64_t N = work.N;
  const auto at = [&](std::uint64_t c, std::uint64_t n) { return work.at(c, n); };
  for (std::uint64_t n = 0; n < N; ++n) {
    std::int32_t positives = 0;
    std::int32_t negatives = 0;
    float posObj = 0.0f, negObj = 0.0f, position = 0.0f, size = 0.0f;
    for (std::uint64_t g = 0; g < groups; ++g) {
      const std::uint64_t c = 5 * g;
      const float tv = t[at(c, n)];
      if (tv < -1e-10f) continue;
      const float pv = p[at(c, n)];
      const float m = std::log((1.0f - pv) + 1e-8f) * (1.0f - tv) + std::log(1e-8f + pv) * tv;
      l[at(c, n)] = -m;
      if (tv == 1.0f) {
        float box[5];
        for (std::uint64_t j = 1; j < 5; ++j) {
          box[j] = BoxLoss(t[at(c + j, n)] - p[at(c + j, n)]);
          l[at(c + j, n)] = box[j];
        }
        position += box[2] + box[1];
        size += box[4] + box[3];
        posObj += -m;
        ++positives;
      } else {
        negObj += -m;
        ++negatives;
      }
    }
    if (positives > 0) {
      const float count = static_cast<float>(positives);
      stats[1] += posObj / count;
      stats[2] += position / count;
      stats[3] += size / count;
    }
    if (negatives > 0) stats[1] += negObj / static_cast<float>(negatives);
  }
  stats[0] = ((stats[1] + stats[2]) + stats[3]) + stats[0];
  L.copyFrom(work.out);
  NNAssert(L.isValid_(), where);
}

void SimpleLossBpropCPU(IMatrix2& G, const IMatrix2& P, const IMatrix2& T, std::int32_t W,
                        std::int32_t H, const std::vector<float>&, float wPos, float wSize,
                        float) {
  const char* where = "SimpleLossBpropCPU";
  NNAssert(T.sameShape(P), where);
  if (!G.sameShape(P)) G.resize(P.shape());
  G.zeroFill();
  LossWork work(G, P, T, W, H, where);
  float* gr = work.out.floats();
  const float* p = work.pred.floats();
  const float* t = work.target.floats();
  const std::uint64_t groups = work.groups;
  const std::uint64_t N = work.N;
  const auto at = [&](std::uint64_t c, std::uint64_t n) { return work.at(c, n); };
  for (std::uint64_t n = 0; n < N; ++n) {
    for (std::uint64_t g = 0; g < groups; ++g) {
      const std::uint64_t c = 5 * g;
      const float tv = t[at(c, n)];
      if (tv < -1e-10f) continue;
      const float pv = p[at(c, n)];
      gr[at(c, n)] = (-tv / (pv + 1e-8f)) + ((1.0f - tv) / ((1.0f - pv) + 1e-8f));
      if (tv != 1.0f) continue;
      for (std::uint64_t j = 1; j < 5; ++j) {
        const float w = j <= 2 ? wPos : wSize;
        const float d = t[at(c + j, n)] - p[at(c + j, n)];
        gr[at(c + j, n)] = std::fabs(d) > 0.001f ? (d > 0.0f ? -w : w) : (d * -2.0f) * w;
      }
    }
  }
  G.copyFrom(work.out);
  NNAssert(G.isValid_(), where);
}

}  // namespace nnalgebra
