#pragma once
// The Real32 tensor on the CPU: a plain heap buffer of size floats with
// rowPitch 4*N when it owns its data, or a view into another tensor's buffer.
// Arithmetic is single precision with every product and sum rounded
// separately, in the orders the operations state.

#include "nn/tensor/imatrix.h"

namespace nnalgebra {

class CPUMatrixFloat final : public IMatrixFloat {
 public:
  CPUMatrixFloat() = default;
  // Owning, allocated, elements not initialised.
  explicit CPUMatrixFloat(const TensorShape& s);
  // Over data (taken over when ownsData; it must then come from new float[]).
  CPUMatrixFloat(float* data, bool ownsData, const TensorShape& s);
  // Takes over other's buffer (or view); other becomes an empty tensor. Lets
  // tensor lists be held by value.
  CPUMatrixFloat(CPUMatrixFloat&& other) noexcept;
  ~CPUMatrixFloat() override;

  using IMatrix2::reshape;
  using IMatrix2::resize;

  std::uint64_t elementSize() const override { return 4; }
  std::unique_ptr<IMatrix2> copy() const override;
  bool resize(const IMatrix2& like) override { return resize(like.shape()); }
  std::unique_ptr<IMatrix2> slice(std::uint64_t rowBegin, std::uint64_t rowEnd,
                                  std::uint64_t colBegin, std::uint64_t colEnd) const override;
  void reshape(const TensorShape& s) override;
  void reshape(const IMatrix2& like) override;
  // The new dims are (old[p0], old[p1], old[p2], old[p3]), axes 0 = C .. 3 = N.
  void permute(int p0, int p1, int p2, int p3) override;
  // Contiguous: every element 0; a non-contiguous view is left unchanged.
  void zeroFill() override;
  void fill(float v) override;
  void addProduct(const IMatrix2& a, const IMatrix2& b, float beta, float alpha) override;
  void fromExp(const IMatrix2& src) override;
  void addSum(const IMatrix2& src, int axis, float beta, float alpha) override;
  void multByScalar(float s) override;
  void fromMultByScalar(const IMatrix2& src, float s) override;
  void fromTransposeAs2d(const IMatrix2& src) override;
  void eltwiseSquare() override;
  void eltwiseSqrt() override;
  float totalAgg_(Agg* agg) override;
  void addProduct_RC_(const IMatrix2& a, const IMatrix2& b, float beta, float alpha) override;
  void apply_(UnaOp* op) override;
  void fromApply_(const IMatrix2& src, UnaOp* op) override;
  void fromAddSimple_(const IMatrix2& a, const IMatrix2& b) override;
  void fromAddSimpleW_(const IMatrix2& a, const IMatrix2& b, float wa, float wb) override;
  void fromMultSimple_(const IMatrix2& a, const IMatrix2& b) override;
  void applyBinary_(const IMatrix2& b, BinOp* op) override;
  void fromApplyBinary_(const IMatrix2& a, const IMatrix2& b, BinOp* op) override;
  void fromApplyBinaryV_(const IMatrix2& x, const IMatrix2& v, BinOp* op, float alpha) override;
  void addBinOp_(const IMatrix2& a, const IMatrix2& b, BinOp* op) override;
  void aggregate_(const IMatrix2& src, int axis, Agg* agg, float beta, float alpha) override;
  std::unique_ptr<IMatrix2> aggregate_(int axis, Agg* agg, float beta, float alpha) const override;
  // The largest element (NaN never replaces it; a NaN first element stays) is
  // finite. An empty tensor is valid.
  bool isValid_() const override;
  std::unique_ptr<IMatrix2> sliceLastDim_(std::uint64_t colBegin,
                                          std::uint64_t colEnd) const override;

  void randomizeUniform_(float lo, float hi) override;
  void randomizeNormal_(float mean, float std, float lower = 0.0f, float upper = 0.0f) override;
  void randomizeKaiming_(std::int32_t fanIn) override;

  float* floats() const { return data<float>(); }
};

}  // namespace nnalgebra
