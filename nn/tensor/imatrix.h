#pragma once
// The four-dimensional tensor of the network stack: one element type, held on
// the CPU. Element (c, y, x, n) lies at byte offset r*rowPitch + n*elementSize
// from the data pointer, r = (c*H + y)*W + x: a row holds the N batch values
// of one position. Only CPUMatrixFloat computes; the quantised classes store,
// resize, copy into and view their data and are filled by convertMatrix.
//
// Every failure is the exception of NNAssert/NNAssertMsg. Operations that a
// class does not implement fail with NNAssert(false, <operation name>).
// Functor arguments (UnaOp, BinOp, Agg) are consumed: the operation deletes
// them unless their keep flag is set. Views never own their buffer and live
// only as long as their parent's buffer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/matmul/quant_params.h"
#include "nn/tensor/operators.h"
#include "nn/tensor/tensor_shape.h"

namespace pb {
class MatrixVector;
}

namespace nnalgebra {

// The scale of a LinQuantI32 tensor: integer v stands for v * scale.
struct Linquant32Params {
  float scale = 1.0f;
};

class IMatrix2 {
 public:
  virtual ~IMatrix2();
  IMatrix2(const IMatrix2&) = delete;
  IMatrix2& operator=(const IMatrix2&) = delete;

  // ---- virtual operations -------------------------------------------------
  virtual std::uint64_t elementSize() const = 0;
  // Elements from one row to the next.
  std::uint64_t rowStride() const { return rowPitch_ / elementSize(); }
  // Copies src's elements (shapes and types must agree); quantisation records
  // are left as they are.
  virtual void copyFrom(const IMatrix2& src);
  virtual std::unique_ptr<IMatrix2> copy() const;
  virtual std::unique_ptr<IMatrix2> gpu() const;
  // Same shape: false, nothing changes. Otherwise (owning tensors only) a new
  // buffer when the element count changes (true), the old one otherwise
  // (false); rowPitch becomes N*elementSize.
  virtual bool resize(const TensorShape& s);
  virtual bool resize(const IMatrix2& like);
  virtual std::unique_ptr<IMatrix2> slice(std::uint64_t rowBegin, std::uint64_t rowEnd,
                                          std::uint64_t colBegin, std::uint64_t colEnd) const;
  virtual void reshape(const TensorShape& s);
  virtual void reshape(const IMatrix2& like);
  virtual void permute(int p0, int p1, int p2, int p3);
  virtual void zeroFill();
  virtual void fill(float v);
  virtual void addProduct(const IMatrix2& a, const IMatrix2& b, float beta, float alpha);
  virtual void addMatrix(const IMatrix2& src, float beta, float alpha);
  virtual void fromExp(const IMatrix2& src);
  virtual void addSum(const IMatrix2& src, int axis, float beta, float alpha);
  virtual void multByScalar(float s);
  virtual void fromMultByScalar(const IMatrix2& src, float s);
  virtual void fromTransposeAs2d(const IMatrix2& src);
  virtual void eltwiseSquare();
  virtual void eltwiseSqrt();
  virtual float totalAgg_(Agg* agg);
  // this = alpha*(A*B) + beta*this, A and B read as C x N matrices.
  virtual void addProduct_RC_(const IMatrix2& a, const IMatrix2& b, float beta, float alpha);
  virtual void apply_(UnaOp* op);
  virtual void fromApply_(const IMatrix2& src, UnaOp* op);
  virtual void fromAddSimple_(const IMatrix2& a, const IMatrix2& b);
  virtual void fromAddSimpleW_(const IMatrix2& a, const IMatrix2& b, float wa, float wb);
  virtual void fromMultSimple_(const IMatrix2& a, const IMatrix2& b);
  virtual void applyBinary_(const IMatrix2& b, BinOp* op);
  virtual void fromApplyBinary_(const IMatrix2& a, const IMatrix2& b, BinOp* op);
  // this = op(x, alpha*v), v broadcast over the columns (one value per row)
  // or over the rows (one value per column); a null op adds.
  virtual void fromApplyBinaryV_(const IMatrix2& x, const IMatrix2& v, BinOp* op, float alpha);
  virtual void addBinOp_(const IMatrix2& a, const IMatrix2& b, BinOp* op);
  // Axis 0: one value per column of src; axis 3: one value per row.
  virtual void aggregate_(const IMatrix2& src, int axis, Agg* agg, float beta, float alpha);
  virtual std::unique_ptr<IMatrix2> aggregate_(int axis, Agg* agg, float beta, float alpha) const;
  virtual bool isValid_() const;
  virtual std::unique_ptr<IMatrix2> sliceLastDim_(std::uint64_t colBegin,
                                                  std::uint64_t colEnd) const = 0;

  // ---- fields ---------------------------------------------------------------
  const TensorShape& shape() const { return dims_; }
  std::uint64_t sampleSize() const { return dims_.C * dims_.H * dims_.W; }
  std::uint64_t batchSize() const { return dims_.N; }
  std::uint64_t size() const { return sampleSize() * dims_.N; }
  std::uint64_t sizeInBytes() const { return size() * elementSize(); }
  std::uint64_t rowPitch() const { return rowPitch_; }
  DataType dataType() const { return dataType_; }
  std::uint8_t device() const { return device_; }
  bool ownsData() const { return ownsData_; }
  template <typename T>
  T* data() const {
    return reinterpret_cast<T*>(data_);
  }

  bool sameShape(const IMatrix2& other) const { return dims_ == other.dims_; }
  bool sameDataType(const IMatrix2& other) const { return dataType_ == other.dataType_; }
  bool isContiguous() const {
    return rowPitch_ == dims_.N * elementSize() || sampleSize() == 1;
  }

  // ---- views ----------------------------------------------------------------
  void checkBounds_(std::uint64_t rowBegin, std::uint64_t rowEnd, std::uint64_t colBegin,
                    std::uint64_t colEnd) const;
  std::unique_ptr<IMatrix2> sliceFirstDim(std::uint64_t begin, std::uint64_t end) const;
  std::unique_ptr<IMatrix2> sliceLastDim(std::uint64_t begin, std::uint64_t end) const;
  bool resize(const std::vector<std::size_t>& dims) { return resize(TensorShape(dims)); }
  void reshape(const std::vector<std::size_t>& dims) { reshape(TensorShape(dims)); }

  // ---- forwarders and helpers built on the virtual operations -----------------
  void apply(UnaOp* op) { apply_(op); }
  void fromApply(const IMatrix2& src, UnaOp* op) { fromApply_(src, op); }
  void fromApplyBinary(const IMatrix2& a, const IMatrix2& b, BinOp* op) {
    fromApplyBinary_(a, b, op);
  }
  void addBinOp(const IMatrix2& a, const IMatrix2& b, BinOp* op) { addBinOp_(a, b, op); }
  bool isValid() const { return isValid_(); }
  void eltwiseExp() { fromExp(*this); }
  void add(const IMatrix2& src) { fromAddSimple_(*this, src); }
  // this += alpha*src.
  void add(const IMatrix2& src, float alpha);
  // this = a*this + b*src.
  void addScaled(const IMatrix2& src, float a, float b);
  void eltwiseMult(const IMatrix2& src) { fromMultSimple_(*this, src); }
  void fromDivide(const IMatrix2& a, const IMatrix2& b);
  void fromBiggerThanScalar(const IMatrix2& src, float s);
  void fromAddScalar(const IMatrix2& src, float s);
  void addScalar(float s);
  void fromMaxWithScalar(float s);
  void fromAddVector(const IMatrix2& x, const IMatrix2& v, float alpha);
  void fromAddVector(const IMatrix2& v) { fromAddVector(v, 1.0f); }
  void fromAddVector(const IMatrix2& v, float alpha);
  void fromEltwiseMultByVector(const IMatrix2& v);
  void fromEltwiseDivideByVector(const IMatrix2& v);
  void fromSum(const IMatrix2& src, int axis);
  void fromMax(const IMatrix2& src, int axis);
  float squaredNorm() const;
  float norm() const;
  void randomizeUniform(float lo, float hi);
  void randomizeNormal(float mean, float std);

  // ---- weights messages -----------------------------------------------------
  // Appends this contiguous float tensor as an entry {rows C*H*W, cols N}.
  void saveToMatrixVector(pb::MatrixVector& weights, const std::string& name) const;
  // The first entry of that name as a new tensor of shape {rows, 1, 1, cols}
  // (type 2: LinQuantU8, 3: LinQuantS5, anything else: float), or null when
  // no entry has that name. An entry whose counts disagree with its data is
  // refused with an exception that names it.
  static IMatrix2* loadFromMatrixVector(const pb::MatrixVector& weights, const std::string& name);

  // ---- quantisation ------------------------------------------------------------
  // Record arrays of the quantised classes; std::bad_cast for another class.
  LinQuantU8Params* linquant8Records() const;
  Linquant32Params* linquant32Scales() const;
  LinQuantS5Params* linquantS5Records() const;

  // Parameters of this tensor (of type D) for values of src (of type S); pairs
  // (Real32|LinQuantI32) -> (LinQuantU8|LinQuantS5). Inference only.
  template <DataType S, DataType D>
  void calculateQuantParams(const IMatrix2& src, bool inference, const float range[2],
                            std::int32_t levels);
  // this (type D) = src (type S) converted with record 0; pairs Real32 and
  // LinQuantI32 -> LinQuantU8 and LinQuantS5, and LinQuantU8, LinQuantS5,
  // LinQuantI32 -> Real32. Inference only.
  template <DataType S, DataType D>
  void convertMatrix(const IMatrix2& src, bool inference);

 protected:
  explicit IMatrix2(DataType type) : dataType_(type) {}

  // Buffer management of resize and the destructor; the quantised classes
  // also (re)allocate their record arrays here.
  virtual void allocateBuffers(const TensorShape& s);
  virtual void releaseBuffers();

  // Makes this tensor a view: data, dims and pitch given, not owning.
  void setView(std::uint8_t* data, const TensorShape& dims, std::uint64_t rowPitch) {
    data_ = data;
    dims_ = dims;
    rowPitch_ = rowPitch;
    ownsData_ = false;
  }

  TensorShape dims_;
  bool ownsData_ = true;
  std::uint8_t* data_ = nullptr;
  std::uint8_t device_ = 0;
  std::uint64_t rowPitch_ = 0;
  DataType dataType_;
};

class IMatrixFloat : public IMatrix2 {
 public:
  // Empty owning tensor / owning tensor of that shape (elements not
  // initialised) / non-owning tensor over the caller's memory. A device
  // tensor fails with NNAssert "create".
  static IMatrix2* create(bool onDevice);
  static IMatrix2* create(bool onDevice, const TensorShape& s);
  static IMatrix2* create(bool onDevice, float* data, const TensorShape& s);

  // Random fills from the process-wide generator (random_source.h).
  virtual void randomizeUniform_(float lo, float hi) = 0;
  // lower and upper have no effect.
  virtual void randomizeNormal_(float mean, float std, float lower = 0.0f,
                                float upper = 0.0f) = 0;
  virtual void randomizeKaiming_(std::int32_t fanIn) = 0;
  virtual void randint_(std::int32_t lo, std::int32_t hi);

 protected:
  IMatrixFloat() : IMatrix2(DataType::Real32) {}
};

class IMatrixLinquant8 : public IMatrix2 {
 public:
  LinQuantU8Params* records() const { return records_; }
  // 1 when record 0 describes the whole tensor, else one record per column.
  std::uint64_t recordCount() const { return recordCount_; }
  void setRecordCount(std::uint64_t count) { recordCount_ = count; }

 protected:
  IMatrixLinquant8() : IMatrix2(DataType::LinQuantU8) {}
  std::uint64_t recordCount_ = 1;
  LinQuantU8Params* records_ = nullptr;
};

class IMatrixLinquant32 : public IMatrix2 {
 public:
  static IMatrix2* create(bool onDevice);
  Linquant32Params* scales() const { return scales_; }

 protected:
  IMatrixLinquant32() : IMatrix2(DataType::LinQuantI32) {}
  Linquant32Params* scales_ = nullptr;
};

class IMatrixLinquantS5 : public IMatrix2 {
 public:
  LinQuantS5Params* records() const { return records_; }

 protected:
  IMatrixLinquantS5() : IMatrix2(DataType::LinQuantS5) {}
  LinQuantS5Params* records_ = nullptr;
};

struct IMatrix {
  // An empty owning tensor of the class for type; an unknown type fails with
  // "IMatrix::create: unrecognized matrix type", a device tensor with "create".
  static IMatrix2* create(bool onDevice, DataType type);
};

}  // namespace nnalgebra
