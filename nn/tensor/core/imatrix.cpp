#include "nn/tensor/imatrix.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/cpu_matrix_linquant.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

IMatrix2::~IMatrix2() = default;

// ---- operations a class does not implement ----------------------------------

std::unique_ptr<IMatrix2> IMatrix2::copy() const { NNAssertFailed("copy", ""); }
std::unique_ptr<IMatrix2> IMatrix2::gpu() const { NNAssertFailed("gpu", ""); }
bool IMatrix2::resize(const IMatrix2&) { NNAssertFailed("resize", ""); }
std::unique_ptr<IMatrix2> IMatrix2::slice(std::uint64_t, std::uint64_t, std::uint64_t,
                                          std::uint64_t) const {
  NNAssertFailed("slice", "");
}
void IMatrix2::reshape(const TensorShape&) { NNAssertFailed("reshape", ""); }
void IMatrix2::reshape(const IMatrix2&) { NNAssertFailed("reshape", ""); }
void IMatrix2::permute(int, int, int, int) { NNAssertFailed("permute", ""); }
void IMatrix2::zeroFill() { NNAssertFailed("zeroFill", ""); }
void IMatrix2::fill(float) { NNAssertFailed("fill", ""); }
void IMatrix2::addProduct(const IMatrix2&, const IMatrix2&, float, float) {
  NNAssertFailed("addProduct", "");
}
void IMatrix2::addMatrix(const IMatrix2&, float, float) { NNAssertFailed("addMatrix", ""); }
void IMatrix2::fromExp(const IMatrix2&) { NNAssertFailed("fromExp", ""); }
void IMatrix2::addSum(const IMatrix2&, int, float, float) { NNAssertFailed("addSum", ""); }
void IMatrix2::multByScalar(float) { NNAssertFailed("multByScalar", ""); }
void IMatrix2::fromMultByScalar(const IMatrix2&, float) {
  NNAssertFailed("fromMultByScalar", "");
}
void IMatrix2::fromTransposeAs2d(const IMatrix2&) { NNAssertFailed("fromTransposeAs2d", ""); }
void IMatrix2::eltwiseSquare() { NNAssertFailed("eltwiseSquare", ""); }
void IMatrix2::eltwiseSqrt() { NNAssertFailed("eltwiseSqrt", ""); }
float IMatrix2::totalAgg_(Agg* agg) {
  ConsumedFunctor<Agg> owned(agg);
  NNAssertFailed("totalAgg_", "");
}
void IMatrix2::addProduct_RC_(const IMatrix2&, const IMatrix2&, float, float) {
  NNAssertFailed("addProduct_RC_", "");
}
void IMatrix2::apply_(UnaOp* op) {
  ConsumedFunctor<UnaOp> owned(op);
  NNAssertFailed("apply_", "");
}
void IMatrix2::fromApply_(const IMatrix2&, UnaOp* op) {
  ConsumedFunctor<UnaOp> owned(op);
  NNAssertFailed("fromApply_", "");
}
void IMatrix2::fromAddSimple_(const IMatrix2&, const IMatrix2&) {
  NNAssertFailed("fromAddSimple_", "");
}
void IMatrix2::fromAddSimpleW_(const IMatrix2&, const IMatrix2&, float, float) {
  NNAssertFailed("fromAddSimpleW_", "");
}
void IMatrix2::fromMultSimple_(const IMatrix2&, const IMatrix2&) {
  NNAssertFailed("fromMultSimple_", "");
}
void IMatrix2::applyBinary_(const IMatrix2&, BinOp* op) {
  ConsumedFunctor<BinOp> owned(op);
  NNAssertFailed("applyBinary_", "");
}
void IMatrix2::fromApplyBinary_(const IMatrix2&, const IMatrix2&, BinOp* op) {
  ConsumedFunctor<BinOp> owned(op);
  NNAssertFailed("fromApplyBinary_", "");
}
void IMatrix2::fromApplyBinaryV_(const IMatrix2&, const IMatrix2&, BinOp* op, float) {
  ConsumedFunctor<BinOp> owned(op);
  NNAssertFailed("fromApplyBinaryV_", "");
}
void IMatrix2::addBinOp_(const IMatrix2&, const IMatrix2&, BinOp* op) {
  ConsumedFunctor<BinOp> owned(op);
  NNAssertFailed("addBinOp_", "");
}
void IMatrix2::aggregate_(const IMatrix2&, int, Agg* agg, float, float) {
  ConsumedFunctor<Agg> owned(agg);
  NNAssertFailed("aggregate_", "");
}
std::unique_ptr<IMatrix2> IMatrix2::aggregate_(int, Agg* agg, float, float) const {
  ConsumedFunctor<Agg> owned(agg);
  NNAssertFailed("aggregate_", "");
}
bool IMatrix2::isValid_() const { NNAssertFailed("isValid_", ""); }

// ---- operations common to every class -----------------------------------------

void IMatrix2::copyFrom(const IMatrix2& src) {
  NNAssertMsg(sameShape(src), "copyFrom", "Tensors have different shapes!");
  NNAssertMsg(sameDataType(src), "copyFrom", "Tensors have different data types!");
  NNAssert(src.device_ == 0, "copyFrom");
  if (isContiguous() && src.isContiguous()) {
    if (sizeInBytes() != 0) std::memcpy(data_, src.data_, sizeInBytes());
    return;
  }
  // Element (r, n) to (r, n), each tensor with its own pitch; a row's N
  // elements are adjacent in both.
  const std::uint64_t rows = sampleSize();
  const std::uint64_t rowBytes = dims_.N * elementSize();
  for (std::uint64_t r = 0; r < rows; ++r)
    std::memcpy(data_ + r * rowPitch_, src.data_ + r * src.rowPitch_, rowBytes);
}

bool IMatrix2::resize(const TensorShape& s) {
  if (s == dims_) return false;
  NNAssert(ownsData_, "resize");
  const std::uint64_t newSize = s.size();  // throws when the count overflows
  bool reallocated = false;
  if (newSize != size()) {
    releaseBuffers();
    dims_ = TensorShape();
    rowPitch_ = 0;
    allocateBuffers(s);
    reallocated = true;
  }
  dims_ = s;
  rowPitch_ = s.N * elementSize();
  return reallocated;
}

void IMatrix2::allocateBuffers(const TensorShape& s) {
  const std::uint64_t bytes = s.size() * elementSize();
  if (bytes / elementSize() != s.size()) throw std::bad_array_new_length();
  if (bytes != 0) data_ = new std::uint8_t[bytes];
}

void IMatrix2::releaseBuffers() {
  if (ownsData_) delete[] data_;
  data_ = nullptr;
}

void IMatrix2::checkBounds_(std::uint64_t rowBegin, std::uint64_t rowEnd, std::uint64_t colBegin,
                            std::uint64_t colEnd) const {
  NNAssert(rowBegin < rowEnd && rowEnd <= sampleSize(), "checkBounds_");
  NNAssert(colBegin < colEnd && colEnd <= dims_.N, "checkBounds_");
}

std::unique_ptr<IMatrix2> IMatrix2::sliceFirstDim(std::uint64_t begin, std::uint64_t end) const {
  NNAssertMsg(dims_.H == 1 && dims_.W == 1, "sliceFirstDim",
              "W and H dimensions are not 1: cannot slice");
  return slice(begin, end, 0, dims_.N);
}

std::unique_ptr<IMatrix2> IMatrix2::sliceLastDim(std::uint64_t begin, std::uint64_t end) const {
  NNAssert(sampleSize() != 0, "checkBounds_");
  NNAssert(begin < end && end <= dims_.N, "checkBounds_");
  return sliceLastDim_(begin, end);
}

// ---- helpers over the virtual operations --------------------------------------

void IMatrix2::add(const IMatrix2& src, float alpha) {
  if (alpha == 0.0f)
    fromMultByScalar(*this, 1.0f);
  else if (alpha == 1.0f)
    fromAddSimple_(*this, src);
  else
    fromAddSimpleW_(*this, src, 1.0f, alpha);
}

void IMatrix2::addScaled(const IMatrix2& src, float a, float b) {
  if (a == 0.0f)
    fromMultByScalar(src, b);
  else if (b == 0.0f)
    fromMultByScalar(*this, a);
  else if (a == 1.0f && b == 1.0f)
    fromAddSimple_(*this, src);
  else
    fromAddSimpleW_(*this, src, a, b);
}

void IMatrix2::fromDivide(const IMatrix2& a, const IMatrix2& b) {
  fromApplyBinary_(a, b, new BinOp_Divide);
}

void IMatrix2::fromBiggerThanScalar(const IMatrix2& src, float s) {
  NNAssert(src.device_ == device_, "fromBiggerThanScalar");
  fromApply_(src, new UnaOp_BiggerThanScalar(s));
}

void IMatrix2::fromAddScalar(const IMatrix2& src, float s) {
  fromApply_(src, new UnaOp_AddScalar(s));
}

void IMatrix2::addScalar(float s) { fromApply_(*this, new UnaOp_AddScalar(s)); }

void IMatrix2::fromMaxWithScalar(float s) { fromApply_(*this, new UnaOp_MaxWithScalar(s)); }

void IMatrix2::fromAddVector(const IMatrix2& x, const IMatrix2& v, float alpha) {
  NNAssert(device_ == v.device_ && device_ == x.device_, "fromAddVector");
  fromApplyBinaryV_(x, v, nullptr, alpha);
}

void IMatrix2::fromAddVector(const IMatrix2& v, float alpha) {
  NNAssert(v.device_ == device_, "fromAddVector");
  fromApplyBinaryV_(*this, v, nullptr, alpha);
}

void IMatrix2::fromEltwiseMultByVector(const IMatrix2& v) {
  NNAssert(v.device_ == device_, "fromEltwiseMultByVector");
  fromApplyBinaryV_(*this, v, new BinOp_Multiply, 0.0f);
}

void IMatrix2::fromEltwiseDivideByVector(const IMatrix2& v) {
  NNAssert(v.device_ == device_, "fromEltwiseDivideByVector");
  fromApplyBinaryV_(*this, v, new BinOp_Divide, 0.0f);
}

void IMatrix2::fromSum(const IMatrix2& src, int axis) {
  NNAssert(src.device_ == device_, "fromSum");
  aggregate_(src, axis, new Agg_Sum, 0.0f, 1.0f);
}

void IMatrix2::fromMax(const IMatrix2& src, int axis) {
  NNAssert(src.device_ == device_, "fromMax");
  aggregate_(src, axis, new Agg_Max, 0.0f, 1.0f);
}

float IMatrix2::squaredNorm() const {
  std::unique_ptr<IMatrix2> squares(IMatrixFloat::create(device_ != 0, dims_));
  squares->fromApply_(*this, new UnaOp_Square);
  return squares->totalAgg_(new Agg_Sum);
}

float IMatrix2::norm() const {
  if (size() == 0) return 0.0f;
  return std::sqrt(squaredNorm());
}

void IMatrix2::randomizeUniform(float lo, float hi) {
  dynamic_cast<IMatrixFloat&>(*this).randomizeUniform_(lo, hi);
}

void IMatrix2::randomizeNormal(float mean, float std) {
  dynamic_cast<IMatrixFloat&>(*this).randomizeNormal_(mean, std);
}

LinQuantU8Params* IMatrix2::linquant8Records() const {
  return dynamic_cast<const IMatrixLinquant8&>(*this).records();
}

Linquant32Params* IMatrix2::linquant32Scales() const {
  return dynamic_cast<const IMatrixLinquant32&>(*this).scales();
}

LinQuantS5Params* IMatrix2::linquantS5Records() const {
  return dynamic_cast<const IMatrixLinquantS5&>(*this).records();
}

// ---- creation -------------------------------------------------------------------

IMatrix2* IMatrix::create(bool onDevice, DataType type) {
  switch (type) {
    case DataType::Real32:
      NNAssert(!onDevice, "create");
      return new CPUMatrixFloat();
    case DataType::LinQuantU8:
      NNAssert(!onDevice, "create");
      return new CPUMatrixLinquant8();
    case DataType::LinQuantS5:
      NNAssert(!onDevice, "create");
      return new CPUMatrixLinquantS5();
    case DataType::LinQuantI32:
      NNAssert(!onDevice, "create");
      return new CPUMatrixLinquant32();
  }
  NNAssertFailed("create", "IMatrix::create: unrecognized matrix type");
}

IMatrix2* IMatrixFloat::create(bool onDevice) {
  NNAssert(!onDevice, "create");
  return new CPUMatrixFloat();
}

IMatrix2* IMatrixFloat::create(bool onDevice, const TensorShape& s) {
  NNAssert(!onDevice, "create");
  return new CPUMatrixFloat(s);
}

IMatrix2* IMatrixFloat::create(bool onDevice, float* data, const TensorShape& s) {
  NNAssert(!onDevice, "create");
  return new CPUMatrixFloat(data, false, s);
}

void IMatrixFloat::randint_(std::int32_t, std::int32_t) { NNAssertFailed("randint_", ""); }

IMatrix2* IMatrixLinquant32::create(bool onDevice) {
  NNAssert(!onDevice, "create");
  return new CPUMatrixLinquant32();
}

}  // namespace nnalgebra
