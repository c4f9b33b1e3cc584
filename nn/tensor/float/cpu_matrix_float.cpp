#include "nn/tensor/cpu_matrix_float.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "nn/tensor/internal/typed_functors.h"
#include "nn/tensor/nn_assert.h"
#include "nn/tensor/random_source.h"
#include "piximg/lin_transform.h"
#include "piximg/record.h"

namespace nnalgebra {

namespace {

const float* FloatsOf(const IMatrix2& m) { return m.data<float>(); }

void CheckReal32(const IMatrix2& m, const char* where) {
  NNAssert(m.dataType() == DataType::Real32, where);
}

}  // namespace

CPUMatrixFloat::CPUMatrixFloat(const TensorShape& s) { resize(s); }

CPUMatrixFloat::CPUMatrixFloat(float* data, bool ownsData, const TensorShape& s) {
  data_ = reinterpret_cast<std::uint8_t*>(data);
  ownsData_ = ownsData;
  dims_ = s;
  rowPitch_ = s.N * 4;
}

CPUMatrixFloat::CPUMatrixFloat(CPUMatrixFloat&& other) noexcept {
  dims_ = other.dims_;
  ownsData_ = other.ownsData_;
  data_ = other.data_;
  rowPitch_ = other.rowPitch_;
  other.dims_ = TensorShape();
  other.ownsData_ = true;
  other.data_ = nullptr;
  other.rowPitch_ = 0;
}

CPUMatrixFloat::~CPUMatrixFloat() { releaseBuffers(); }

std::unique_ptr<IMatrix2> CPUMatrixFloat::copy() const {
  auto result = std::make_unique<CPUMatrixFloat>(dims_);
  result->copyFrom(*this);
  return result;
}

std::unique_ptr<IMatrix2> CPUMatrixFloat::slice(std::uint64_t rowBegin, std::uint64_t rowEnd,
                                                std::uint64_t colBegin,
                                                std::uint64_t colEnd) const {
  checkBounds_(rowBegin, rowEnd, colBegin, colEnd);
  auto view = std::make_unique<CPUMatrixFloat>();
  view->setView(data_ + rowBegin * rowPitch_ + 4 * colBegin,
                TensorShape(rowEnd - rowBegin, 1, 1, colEnd - colBegin), rowPitch_);
  return view;
}

std::unique_ptr<IMatrix2> CPUMatrixFloat::sliceLastDim_(std::uint64_t colBegin,
                                                        std::uint64_t colEnd) const {
  auto view = std::make_unique<CPUMatrixFloat>();
  view->setView(data_ + 4 * colBegin, TensorShape(dims_.C, dims_.H, dims_.W, colEnd - colBegin),
                rowPitch_);
  return view;
}

void CPUMatrixFloat::reshape(const TensorShape& s) {
  NNAssert(s.size() == size(), "reshape");
  dims_ = s;
  rowPitch_ = s.N * 4;
}

void CPUMatrixFloat::reshape(const IMatrix2& like) {
  NNAssert(like.size() == size(), "reshape");
  reshape(like.shape());
}

void CPUMatrixFloat::permute(int p0, int p1, int p2, int p3) {
  const int p[4] = {p0, p1, p2, p3};
  bool seen[4] = {false, false, false, false};
  for (int axis : p) {
    NNAssert(axis >= 0 && axis < 4 && !seen[axis], "permute");
    seen[axis] = true;
  }
  NNAssert(isContiguous(), "permute");
  const std::uint64_t old[4] = {dims_.C, dims_.H, dims_.W, dims_.N};
  const std::uint64_t total = size();
  if (total == 0) {
    dims_ = TensorShape(old[p0], old[p1], old[p2], old[p3]);
    rowPitch_ = dims_.N * 4;
    return;
  }
  std::vector<float> before(floats(), floats() + total);
  const std::uint64_t nd[4] = {old[p0], old[p1], old[p2], old[p3]};
  // Stride of every old axis in the new layout.
  std::uint64_t newStride[4] = {nd[1] * nd[2] * nd[3], nd[2] * nd[3], nd[3], 1};
  std::uint64_t strideOfOld[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) strideOfOld[p[k]] = newStride[k];
  float* out = floats();
  const float* in = before.data();
  for (std::uint64_t c = 0; c < old[0]; ++c)
    for (std::uint64_t y = 0; y < old[1]; ++y)
      for (std::uint64_t x = 0; x < old[2]; ++x) {
        const std::uint64_t base = c * strideOfOld[0] + y * strideOfOld[1] + x * strideOfOld[2];
        for (std::uint64_t n = 0; n < old[3]; ++n) out[base + n * strideOfOld[3]] = *in++;
      }
  dims_ = TensorShape(nd[0], nd[1], nd[2], nd[3]);
  rowPitch_ = dims_.N * 4;
}

void CPUMatrixFloat::zeroFill() {
  if (!isContiguous()) return;
  if (size() != 0) std::memset(data_, 0, size() * 4);
}

void CPUMatrixFloat::fill(float v) {
  NNAssertMsg(size() != 0, "fill", "CPUMatrixFloat::fill: zero elements");
  NNAssert(isContiguous(), "fill");
  std::fill_n(floats(), size(), v);
}

void CPUMatrixFloat::addProduct(const IMatrix2& a, const IMatrix2& b, float beta, float alpha) {
  addProduct_RC_(a, b, beta, alpha);
}

void CPUMatrixFloat::fromExp(const IMatrix2& src) { fromApply_(src, new UnaOp_Exp); }

void CPUMatrixFloat::addSum(const IMatrix2& src, int axis, float beta, float alpha) {
  NNAssert(src.device() == 0, "addSum");
  aggregate_(src, axis, new Agg_Sum, beta, alpha);
}

void CPUMatrixFloat::multByScalar(float s) { fromMultByScalar(*this, s); }

void CPUMatrixFloat::fromMultByScalar(const IMatrix2& src, float s) {
  // From another tensor of this shape: the transform reads src and writes
  // this in one pass, the same values as a copy transformed in place.
  if (&src != this && sameShape(src) && sameDataType(src) && src.device() == 0 &&
      isContiguous() && src.isContiguous() && sampleSize() != 0 && dims_.N != 0 &&
      sampleSize() <= INT_MAX && dims_.N <= INT_MAX) {
    piximg::ImageGuard in, out;
    const int w = static_cast<int>(sampleSize());
    const int h = static_cast<int>(dims_.N);
    if (piximg::WrapSolidBuffer<real32_t>(in.get(), const_cast<float*>(FloatsOf(src)), w, h, 1) == 0 &&
        piximg::WrapSolidBuffer<real32_t>(out.get(), floats(), w, h, 1) == 0 &&
        LinTransformImage(&out.get(), &in.get(), s, 0.0) == 0)
      return;
  }
  if (!(s == 1.0f && &src == this)) copyFrom(src);
  // Each element becomes element*s + 0 in single precision, through the image
  // core's transform of the buffer seen as an image of C*H*W x N samples.
  const std::uint64_t rows = sampleSize();
  const std::uint64_t cols = dims_.N;
  if (rows == 0 || cols == 0) return;
  if (isContiguous() && rows <= INT_MAX && cols <= INT_MAX) {
    piximg::ImageGuard view;
    if (piximg::WrapSolidBuffer<real32_t>(view.get(), floats(), static_cast<int>(rows),
                                          static_cast<int>(cols), 1) == 0 &&
        LinTransformImage(&view.get(), &view.get(), s, 0.0) == 0)
      return;
  }
  // Views and buffers beyond the image core's 32-bit sizes: row by row, the
  // same arithmetic.
  for (std::uint64_t r = 0; r < rows; ++r) {
    float* row = reinterpret_cast<float*>(data_ + r * rowPitch_);
    for (std::uint64_t n = 0; n < cols; ++n) row[n] = row[n] * s + 0.0f;
  }
}

void CPUMatrixFloat::fromTransposeAs2d(const IMatrix2& src) {
  NNAssert(src.shape().H == 1 && src.shape().W == 1, "fromTransposeAs2d");
  NNAssert(false, "fromTransposeAs2d");
}

void CPUMatrixFloat::eltwiseSquare() {
  NNAssert(size() != 0, "eltwiseSquare");
  apply_(new UnaOp_Square);
}

void CPUMatrixFloat::eltwiseSqrt() {
  NNAssert(size() != 0, "eltwiseSqrt");
  apply_(new UnaOp_Sqrt);
}

float CPUMatrixFloat::totalAgg_(Agg* agg) {
  // The aggregator goes at the end whatever its keep flag says.
  std::unique_ptr<Agg> owned(agg);
  NNAssert(isContiguous(), "totalAgg_");
  NNAssert(dims_.N != 0 && sampleSize() != 0, "aggregate_");
  // Per row with beta = 0 and alpha = 1 (acc*1 + 0*0), then over the rows.
  const std::uint64_t rows = sampleSize();
  std::vector<float> perRow(rows);
  float total = 0.0f;
  internal::WithAgg(*agg, [&](const auto& f) {
    internal::ReduceRows(f, floats(), rows, dims_.N, perRow.data());
    total = f.init();
    for (float v : perRow) total = f.combine(v * 1.0f + 0.0f * 0.0f, total);
  });
  return 0.0f * 0.0f + total;
}

void CPUMatrixFloat::apply_(UnaOp* op) {
  if (size() == 0) {
    ConsumedFunctor<UnaOp> owned(op);
    return;
  }
  fromApply_(*this, op);
}

void CPUMatrixFloat::fromApply_(const IMatrix2& src, UnaOp* op) {
  ConsumedFunctor<UnaOp> owned(op);
  NNAssert(src.device() == 0, "fromApply_");
  CheckReal32(src, "fromApply_");
  NNAssert(isContiguous() && src.isContiguous(), "fromApply_");
  NNAssert(sameShape(src), "fromApply_");
  // applyArray takes a 32-bit count: larger tensors go in pieces.
  float* out = floats();
  const float* in = FloatsOf(src);
  for (std::uint64_t done = 0, total = size(); done < total;) {
    const std::int32_t n = static_cast<std::int32_t>(
        std::min<std::uint64_t>(total - done, std::numeric_limits<std::int32_t>::max()));
    op->applyArray(out + done, in + done, n);
    done += static_cast<std::uint64_t>(n);
  }
}

void CPUMatrixFloat::fromAddSimple_(const IMatrix2& a, const IMatrix2& b) {
  fromApplyBinary_(a, b, new BinOp_Add);
}

void CPUMatrixFloat::fromAddSimpleW_(const IMatrix2& a, const IMatrix2& b, float wa, float wb) {
  fromApplyBinary_(a, b, new BinOp_WeightedAdd(wa, wb));
}

void CPUMatrixFloat::fromMultSimple_(const IMatrix2& a, const IMatrix2& b) {
  fromApplyBinary_(a, b, new BinOp_Multiply);
}

void CPUMatrixFloat::applyBinary_(const IMatrix2& b, BinOp* op) { fromApplyBinary_(*this, b, op); }

void CPUMatrixFloat::fromApplyBinary_(const IMatrix2& a, const IMatrix2& b, BinOp* op) {
  ConsumedFunctor<BinOp> owned(op);
  NNAssertMsg(a.sameShape(b), "fromApplyBinary_", "Tensors have different shape");
  NNAssertMsg(a.sameShape(*this), "fromApplyBinary_", "Tensors have different shape");
  CheckReal32(a, "fromApplyBinary_");
  CheckReal32(b, "fromApplyBinary_");
  const std::uint64_t rows = sampleSize();
  const std::uint64_t cols = dims_.N;
  internal::WithBinOp(*op, [&](const auto& f) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      float* o = floats() + r * rowStride();
      const float* pa = FloatsOf(a) + r * a.rowStride();
      const float* pb = FloatsOf(b) + r * b.rowStride();
      for (std::uint64_t j = 0; j < cols; ++j) o[j] = f(pa[j], pb[j]);
    }
  });
}

void CPUMatrixFloat::fromApplyBinaryV_(const IMatrix2& x, const IMatrix2& v, BinOp* op,
                                       float alpha) {
  std::unique_ptr<BinOp> added;
  if (op == nullptr) {
    added = std::make_unique<BinOp_Add>();
  } else {
    alpha = 1.0f;
  }
  ConsumedFunctor<BinOp> owned(op);
  const BinOp& fn = op != nullptr ? *op : *added;
  const char* where = "fromApplyBinaryV_";
  NNAssert(device_ == v.device() && device_ == x.device(), where);
  NNAssert(&v != this, where);
  NNAssert(v.sampleSize() == 1 || v.batchSize() == 1, where);
  NNAssert(v.sampleSize() == sampleSize() || v.batchSize() == batchSize(), where);
  NNAssert(v.isContiguous(), where);
  NNAssert(x.rowPitch() == rowPitch_, where);
  NNAssert(isContiguous(), where);
  // Reading x beyond this tensor's shape would leave its buffer.
  NNAssert(x.sameShape(*this), where);
  CheckReal32(x, where);
  CheckReal32(v, where);
  const std::uint64_t rows = sampleSize();
  const std::uint64_t cols = dims_.N;
  const bool columnMode = v.sampleSize() == rows && v.batchSize() == 1;
  if (!columnMode) {
    NNAssert(v.sampleSize() == 1, where);
    NNAssert(v.batchSize() == cols, where);
  }
  const float* pv = FloatsOf(v);
  float* out = floats();
  const float* in = FloatsOf(x);
  // Every element is computed on its own, so rows may go outermost in both
  // modes.
  internal::WithBinOp(fn, [&](const auto& f) {
    if (columnMode) {
      for (std::uint64_t r = 0; r < rows; ++r) {
        const float av = alpha * pv[r];
        for (std::uint64_t n = 0; n < cols; ++n) out[r * cols + n] = f(in[r * cols + n], av);
      }
    } else {
      std::vector<float> av(cols);
      for (std::uint64_t n = 0; n < cols; ++n) av[n] = alpha * pv[n];
      for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t n = 0; n < cols; ++n) out[r * cols + n] = f(in[r * cols + n], av[n]);
    }
  });
}

void CPUMatrixFloat::addBinOp_(const IMatrix2& a, const IMatrix2& b, BinOp* op) {
  ConsumedFunctor<BinOp> owned(op);
  NNAssert(a.sameShape(b), "addBinOp_");
  NNAssert(sameShape(a), "addBinOp_");
  NNAssert(isContiguous() && a.isContiguous() && b.isContiguous(), "addBinOp_");
  CheckReal32(a, "addBinOp_");
  CheckReal32(b, "addBinOp_");
  float* out = floats();
  const float* pa = FloatsOf(a);
  const float* pb = FloatsOf(b);
  internal::WithBinOp(*op, [&](const auto& f) {
    for (std::uint64_t i = 0, n = size(); i < n; ++i) out[i] = f(pa[i], pb[i]) + out[i];
  });
}

void CPUMatrixFloat::aggregate_(const IMatrix2& src, int axis, Agg* agg, float beta,
                                float alpha) {
  ConsumedFunctor<Agg> owned(agg);
  const char* where = "aggregate_";
  NNAssert(axis == 0 || axis == 3, where);
  NNAssert(isContiguous() && src.isContiguous(), where);
  NNAssert(&src != this, where);
  CheckReal32(src, where);
  if (beta == 0.0f) zeroFill();
  if (axis == 3) NNAssert(dims_.H == 1 && dims_.W == 1, where);
  NNAssert(src.batchSize() != 0 && src.sampleSize() != 0, where);
  const std::uint64_t rows = src.sampleSize();
  const std::uint64_t cols = src.batchSize();
  if (axis == 3) {
    NNAssert(dims_.C == src.shape().C && dims_.N == 1, where);
    // One value per row of src: the receiver must hold that many.
    NNAssert(sampleSize() == rows, where);
  } else {
    NNAssert(sampleSize() == 1 && dims_.N == cols, where);
  }
  std::vector<float> acc(axis == 3 ? rows : cols);
  internal::WithAgg(*agg, [&](const auto& f) {
    if (axis == 3)
      internal::ReduceRows(f, FloatsOf(src), rows, cols, acc.data());
    else
      internal::ReduceColumns(f, FloatsOf(src), rows, cols, acc.data());
  });
  float* out = floats();
  for (std::size_t i = 0; i < acc.size(); ++i) {
    const float scaled = acc[i] * alpha;
    const float kept = beta * out[i];
    out[i] = scaled + kept;
  }
}

std::unique_ptr<IMatrix2> CPUMatrixFloat::aggregate_(int axis, Agg* agg, float beta,
                                                     float alpha) const {
  if (axis != 0 && axis != 3) {
    ConsumedFunctor<Agg> owned(agg);
    NNAssert(false, "aggregate_");
  }
  auto result = std::make_unique<CPUMatrixFloat>(
      axis == 3 ? TensorShape(dims_.C, dims_.H, dims_.W, 1) : TensorShape(1, 1, 1, dims_.N));
  // Zero also when beta is not 0: a new buffer holds nothing worth keeping.
  result->zeroFill();
  result->aggregate_(*this, axis, agg, beta, alpha);
  return result;
}

bool CPUMatrixFloat::isValid_() const {
  const std::uint64_t rows = sampleSize();
  const std::uint64_t cols = dims_.N;
  if (rows == 0 || cols == 0) return true;
  float m = floats()[0];
  for (std::uint64_t r = 0; r < rows; ++r) {
    const float* row = floats() + r * rowStride();
    for (std::uint64_t n = 0; n < cols; ++n)
      if (row[n] > m) m = row[n];
  }
  return !std::isnan(m) && std::fabs(m) <= std::numeric_limits<float>::max();
}

void CPUMatrixFloat::randomizeUniform_(float lo, float hi) {
  NNAssert(lo <= hi, "randomizeUniform_");
  NNAssert(isContiguous(), "randomizeUniform_");
  float* p = floats();
  for (std::uint64_t i = 0, n = size(); i < n; ++i) p[i] = DrawUniform();
  multByScalar(hi - lo);
  addScalar(lo);
}

void CPUMatrixFloat::randomizeNormal_(float mean, float std, float, float) {
  NNAssert(std > 0.0f, "randomizeNormal_");
  NNAssert(isContiguous(), "randomizeNormal_");
  float* p = floats();
  for (std::uint64_t i = 0, n = size(); i < n; ++i) p[i] = DrawStandardNormal();
  multByScalar(std);
  addScalar(mean);
}

void CPUMatrixFloat::randomizeKaiming_(std::int32_t fanIn) {
  NNAssert(fanIn > 0, "randomizeKaiming_");
  NNAssert(isContiguous(), "randomizeKaiming_");
  float* p = floats();
  for (std::uint64_t i = 0, n = size(); i < n; ++i) p[i] = DrawStandardNormal();
  const float g = static_cast<float>(std::sqrt(2.0 / static_cast<double>(static_cast<float>(fanIn))));
  multByScalar(g);
}

}  // namespace nnalgebra
