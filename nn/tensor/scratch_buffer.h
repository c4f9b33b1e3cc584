#pragma once
// A growable float buffer that one application of a network lends to the
// layers that need temporary storage. It belongs to that application (its
// propagation state), never to a network shared between threads: it has no
// lock. It only grows, so repeated runs on inputs of one size allocate
// nothing after the first.

#include <cstdint>
#include <memory>

namespace nnalgebra {

class ScratchBuffer {
 public:
  // At least count floats, not initialised; old contents are not kept when it
  // grows. With onDevice the device buffer, which this system never has (null).
  float* get(bool onDevice, std::uint64_t count);
  std::uint64_t capacity() const { return capacity_; }

 private:
  std::uint64_t capacity_ = 0;
  std::unique_ptr<float[]> host_;
};

}  // namespace nnalgebra
