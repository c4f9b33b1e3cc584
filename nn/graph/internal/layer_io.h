#pragma once
// What the layer families share when they run: tensors found by name, their
// type checks, and the refusal of a description that names values the layer
// cannot work with.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "nn/graph/abstract_layer.h"
#include "nn/tensor/cpu_matrix_float.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra::layer_io {

inline const std::string& FirstName(const std::vector<std::string>& names) {
  static const std::string kNone;
  return names.empty() ? kNone : names.front();
}

// The tensor of that name: std::out_of_range "map::at" when the map has no
// such entry; an entry without a tensor fails at where.
inline IMatrix2& Tensor(const TensorMap& tensors, const std::string& name, const char* where) {
  IMatrix2* tensor = tensors.at(name);
  NNAssert(tensor != nullptr, where);
  return *tensor;
}

// The float tensor of that name; any other class fails at where.
inline CPUMatrixFloat& Float(const TensorMap& tensors, const std::string& name, const char* where) {
  IMatrix2& tensor = Tensor(tensors, name, where);
  auto* f = dynamic_cast<CPUMatrixFloat*>(&tensor);
  NNAssertMsg(f != nullptr, where, ": tensor " + name + " is not a float tensor");
  return *f;
}

// The input and output data-type checks of a forward step: "<Class>::<step>:
// Input data type does not match!" and its "Output" twin.
inline void CheckTypes(const IMatrix2& input, const IMatrix2& output, DataType type, const char* where,
                       const std::string& prefix) {
  NNAssertMsg(input.dataType() == type, where, prefix + ": Input data type does not match!");
  NNAssertMsg(output.dataType() == type, where, prefix + ": Output data type does not match!");
}

// A description the layer refuses: std::invalid_argument
// "Layer \"<name>\" (<type>): <problem>".
[[noreturn]] inline void Refuse(const std::string& name, const std::string& type, const std::string& problem) {
  throw std::invalid_argument("Layer \"" + name + "\" (" + type + "): " + problem);
}

// The entry of a loop id in the pass's loop tables; ids the tables do not hold
// are refused naming the layer.
inline std::size_t LoopSlot(const PropagationInfo& info, std::int32_t loopId, const std::string& name,
                            const std::string& type) {
  if (loopId < 0 || static_cast<std::size_t>(loopId) >= info.loopIterations.size() ||
      static_cast<std::size_t>(loopId) >= info.loopRepeats.size())
    Refuse(name, type, "loop id " + std::to_string(loopId) + " belongs to no loop of the network");
  return static_cast<std::size_t>(loopId);
}

}  // namespace nnalgebra::layer_io
