#include "nn/tensor/cpu_matrix_linquant.h"

#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

// A record array of one entry per column, each at its initial value.
template <typename R>
R* NewRecords(std::uint64_t n) {
  return n == 0 ? nullptr : new R[n]();
}

}  // namespace

// ---- LinQuantU8 ----------------------------------------------------------------

CPUMatrixLinquant8::CPUMatrixLinquant8(std::uint8_t* data, LinQuantU8Params* records,
                                       bool singleRecord, bool ownsData, const TensorShape& s) {
  data_ = data;
  records_ = records;
  recordCount_ = singleRecord ? 1 : s.N;
  ownsData_ = ownsData;
  dims_ = s;
  rowPitch_ = s.N;
}

CPUMatrixLinquant8::~CPUMatrixLinquant8() { releaseBuffers(); }

void CPUMatrixLinquant8::allocateBuffers(const TensorShape& s) {
  IMatrix2::allocateBuffers(s);
  records_ = NewRecords<LinQuantU8Params>(s.N);
}

void CPUMatrixLinquant8::releaseBuffers() {
  if (ownsData_) delete[] records_;
  records_ = nullptr;
  IMatrix2::releaseBuffers();
}

std::unique_ptr<IMatrix2> CPUMatrixLinquant8::sliceLastDim_(std::uint64_t colBegin,
                                                            std::uint64_t colEnd) const {
  LinQuantU8Params* records =
      records_ == nullptr ? nullptr : (recordCount_ == 1 ? records_ : records_ + colBegin);
  auto view =
      std::make_unique<CPUMatrixLinquant8>(data_ + colBegin, records, recordCount_ == 1, false,
                                           TensorShape(dims_.C, dims_.H, dims_.W, colEnd - colBegin));
  view->rowPitch_ = rowPitch_;
  return view;
}

// ---- LinQuantS5 ----------------------------------------------------------------

CPUMatrixLinquantS5::CPUMatrixLinquantS5(std::int8_t* data, LinQuantS5Params* records,
                                         std::uint64_t rowPitch, bool ownsData,
                                         const TensorShape& s) {
  data_ = reinterpret_cast<std::uint8_t*>(data);
  records_ = records;
  ownsData_ = ownsData;
  dims_ = s;
  rowPitch_ = rowPitch;
}

CPUMatrixLinquantS5::~CPUMatrixLinquantS5() { releaseBuffers(); }

void CPUMatrixLinquantS5::allocateBuffers(const TensorShape& s) {
  IMatrix2::allocateBuffers(s);
  records_ = NewRecords<LinQuantS5Params>(s.N);
}

void CPUMatrixLinquantS5::releaseBuffers() {
  if (ownsData_) delete[] records_;
  records_ = nullptr;
  IMatrix2::releaseBuffers();
}

std::unique_ptr<IMatrix2> CPUMatrixLinquantS5::sliceLastDim_(std::uint64_t colBegin,
                                                             std::uint64_t colEnd) const {
  return std::make_unique<CPUMatrixLinquantS5>(
      data<std::int8_t>() + colBegin, records_ == nullptr ? nullptr : records_ + colBegin,
      rowPitch_, false, TensorShape(dims_.C, dims_.H, dims_.W, colEnd - colBegin));
}

// ---- LinQuantI32 ---------------------------------------------------------------

CPUMatrixLinquant32::~CPUMatrixLinquant32() { releaseBuffers(); }

void CPUMatrixLinquant32::allocateBuffers(const TensorShape& s) {
  IMatrix2::allocateBuffers(s);
  scales_ = NewRecords<Linquant32Params>(s.N);
}

void CPUMatrixLinquant32::releaseBuffers() {
  if (ownsData_) delete[] scales_;
  scales_ = nullptr;
  IMatrix2::releaseBuffers();
}

void CPUMatrixLinquant32::copyFrom(const IMatrix2& src) {
  const bool contiguous = isContiguous() && src.isContiguous();
  IMatrix2::copyFrom(src);
  NNAssert(false, contiguous ? "copyAllFrom_" : "copyNaiveFrom_");
}

std::unique_ptr<IMatrix2> CPUMatrixLinquant32::sliceLastDim_(std::uint64_t colBegin,
                                                             std::uint64_t colEnd) const {
  auto view = std::make_unique<CPUMatrixLinquant32>();
  view->setView(data_ + 4 * colBegin, TensorShape(dims_.C, dims_.H, dims_.W, colEnd - colBegin),
                rowPitch_);
  view->scales_ = scales_ == nullptr ? nullptr : scales_ + colBegin;
  return view;
}

}  // namespace nnalgebra
