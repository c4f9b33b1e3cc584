// Weights messages from files: every entry, whatever its counts claim, is
// either read into a tensor of exactly its size or refused with an exception.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "nn/proto/matrix_vector.pb.h"
#include "nn/tensor/imatrix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pb::MatrixVector message;
  if (!message.ParseFromArray(data, static_cast<int>(size))) return 0;
  std::set<std::string> seen;
  for (const auto& entry : message.matrices()) {
    // The first entry of a name is the one that is read.
    if (!seen.insert(entry.name()).second) continue;
    try {
      std::unique_ptr<nnalgebra::IMatrix2> t(
          nnalgebra::IMatrix2::loadFromMatrixVector(message, entry.name()));
      if (t && t->size() != static_cast<std::uint64_t>(entry.rows()) * entry.cols()) __builtin_trap();
      if (t && t->size() != 0) {
        volatile std::uint8_t sink = t->data<std::uint8_t>()[t->sizeInBytes() - 1];
        (void)sink;
      }
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
