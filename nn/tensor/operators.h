#pragma once
// Element-wise operators and aggregators handed to tensor operations. Callers
// create one with new; the operation deletes it when done unless its keep
// flag is set. Every result is single precision.

#include <cstdint>

namespace nnalgebra {

class DevptrKeeper {
 public:
  DevptrKeeper() = default;
  DevptrKeeper(const DevptrKeeper&) = delete;
  DevptrKeeper& operator=(const DevptrKeeper&) = delete;
  // There is no device copy in this system; a functor that had one would be
  // a broken invariant, and a destructor cannot throw, so the process ends.
  virtual ~DevptrKeeper();

  void* devicePointer = nullptr;
  bool keep = false;
};

class UnaOp : public DevptrKeeper {
 public:
  virtual float operator()(float x) const = 0;
  // out[i] = (*this)(in[i]) for i < count; nothing for count <= 0. out and in
  // may be the same array.
  void applyArray(float* out, const float* in, std::int32_t count) const;
};

class BinOp : public DevptrKeeper {
 public:
  virtual float operator()(float a, float b) const = 0;
};

// acc = init(); acc = combine(x, acc) for each element in order.
class Agg : public DevptrKeeper {
 public:
  virtual float init() const = 0;
  virtual float combine(float x, float acc) const = 0;
  virtual bool isMax() const = 0;
};

class UnaOp_Square final : public UnaOp {
 public:
  float operator()(float x) const override { return x * x; }
};

class UnaOp_Sqrt final : public UnaOp {
 public:
  float operator()(float x) const override;
};

class UnaOp_BiggerThanScalar final : public UnaOp {
 public:
  explicit UnaOp_BiggerThanScalar(float s) : s_(s) {}
  float operator()(float x) const override { return x > s_ ? 1.0f : 0.0f; }

 private:
  float s_;
};

class UnaOp_AddScalar final : public UnaOp {
 public:
  explicit UnaOp_AddScalar(float s) : s_(s) {}
  float operator()(float x) const override { return x + s_; }

 private:
  float s_;
};

// s when s > x, else x: a NaN on either side gives x.
class UnaOp_MaxWithScalar final : public UnaOp {
 public:
  explicit UnaOp_MaxWithScalar(float s) : s_(s) {}
  float operator()(float x) const override { return s_ > x ? s_ : x; }

 private:
  float s_;
};

class UnaOp_Exp final : public UnaOp {
 public:
  float operator()(float x) const override;
};

class UnaOp_Ln final : public UnaOp {
 public:
  float operator()(float x) const override;
};

class BinOp_BiggerThan final : public BinOp {
 public:
  float operator()(float a, float b) const override { return a > b ? 1.0f : 0.0f; }
};

class BinOp_Add final : public BinOp {
 public:
  float operator()(float a, float b) const override { return a + b; }
};

// (a*wa) + (b*wb), each product rounded before the sum.
class BinOp_WeightedAdd final : public BinOp {
 public:
  BinOp_WeightedAdd(float wa, float wb) : wa_(wa), wb_(wb) {}
  float operator()(float a, float b) const override;

 private:
  float wa_;
  float wb_;
};

class BinOp_Divide final : public BinOp {
 public:
  float operator()(float a, float b) const override { return a / b; }
};

class BinOp_Multiply final : public BinOp {
 public:
  float operator()(float a, float b) const override { return a * b; }
};

class BinOp_Equals final : public BinOp {
 public:
  float operator()(float a, float b) const override { return a == b ? 1.0f : 0.0f; }
};

class Agg_Sum final : public Agg {
 public:
  float init() const override { return 0.0f; }
  float combine(float x, float acc) const override { return x + acc; }
  bool isMax() const override { return false; }
};

// Starts from -3.3e38 (not the lowest float); a NaN element replaces the
// running value and the next element replaces the NaN.
class Agg_Max final : public Agg {
 public:
  float init() const override { return -3.3e38f; }
  float combine(float x, float acc) const override { return acc > x ? acc : x; }
  bool isMax() const override { return true; }
};

// Takes a functor handed to an operation and deletes it when the operation
// ends, unless its keep flag is set.
template <typename T>
class ConsumedFunctor {
 public:
  explicit ConsumedFunctor(T* f) : f_(f) {}
  ~ConsumedFunctor() {
    if (f_ != nullptr && !f_->keep) delete f_;
  }
  ConsumedFunctor(const ConsumedFunctor&) = delete;
  ConsumedFunctor& operator=(const ConsumedFunctor&) = delete;
  T* get() const { return f_; }
  T& operator*() const { return *f_; }
  T* operator->() const { return f_; }

 private:
  T* f_;
};

}  // namespace nnalgebra
