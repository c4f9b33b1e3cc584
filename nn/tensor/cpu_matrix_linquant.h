#pragma once
// The linear-quantised tensors on the CPU. They store and move codes: resize,
// copyFrom and column views; calculateQuantParams and convertMatrix
// (imatrix.h) fill them. Record arrays hold one entry per column when
// allocated by resize or by loading weights; the conversions read and write
// record 0 only.

#include "nn/tensor/imatrix.h"

namespace nnalgebra {

// uint8 codes; code q stands for (q - zero_point) * scale.
class CPUMatrixLinquant8 final : public IMatrixLinquant8 {
 public:
  CPUMatrixLinquant8() = default;
  // Takes over data and records (from new[]) when ownsData; record count 1
  // when singleRecord, else N; rowPitch N.
  CPUMatrixLinquant8(std::uint8_t* data, LinQuantU8Params* records, bool singleRecord,
                     bool ownsData, const TensorShape& s);
  ~CPUMatrixLinquant8() override;

  using IMatrix2::resize;
  std::uint64_t elementSize() const override { return 1; }
  // A view of columns [colBegin, colEnd): record colBegin onwards when the
  // parent has one record per column, the parent's record 0 when one record
  // describes it.
  std::unique_ptr<IMatrix2> sliceLastDim_(std::uint64_t colBegin,
                                          std::uint64_t colEnd) const override;

 protected:
  void allocateBuffers(const TensorShape& s) override;
  void releaseBuffers() override;
};

// int8 level indices within -(levels-1)/2 .. (levels-1)/2.
class CPUMatrixLinquantS5 final : public IMatrixLinquantS5 {
 public:
  CPUMatrixLinquantS5() = default;
  CPUMatrixLinquantS5(std::int8_t* data, LinQuantS5Params* records, std::uint64_t rowPitch,
                      bool ownsData, const TensorShape& s);
  ~CPUMatrixLinquantS5() override;

  using IMatrix2::resize;
  std::uint64_t elementSize() const override { return 1; }
  // Record colBegin onwards.
  std::unique_ptr<IMatrix2> sliceLastDim_(std::uint64_t colBegin,
                                          std::uint64_t colEnd) const override;

 protected:
  void allocateBuffers(const TensorShape& s) override;
  void releaseBuffers() override;
};

// int32 values with a scale only: the accumulators of quantised products.
class CPUMatrixLinquant32 final : public IMatrixLinquant32 {
 public:
  CPUMatrixLinquant32() = default;
  ~CPUMatrixLinquant32() override;

  using IMatrix2::resize;
  std::uint64_t elementSize() const override { return 4; }
  // Copies the elements and then fails (it cannot carry the scales along):
  // "copyAllFrom_" when both are contiguous, "copyNaiveFrom_" otherwise.
  void copyFrom(const IMatrix2& src) override;
  // Scale colBegin onwards.
  std::unique_ptr<IMatrix2> sliceLastDim_(std::uint64_t colBegin,
                                          std::uint64_t colEnd) const override;

 protected:
  void allocateBuffers(const TensorShape& s) override;
  void releaseBuffers() override;
};

}  // namespace nnalgebra
