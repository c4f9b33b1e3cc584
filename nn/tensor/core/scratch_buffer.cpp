#include "nn/tensor/scratch_buffer.h"

namespace nnalgebra {

float* ScratchBuffer::get(bool onDevice, std::uint64_t count) {
  if (onDevice) return nullptr;
  if (capacity_ < count) {
    host_.reset();
    capacity_ = 0;
    host_.reset(new float[count]);
    capacity_ = count;
  }
  return host_.get();
}

}  // namespace nnalgebra
