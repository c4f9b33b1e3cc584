#pragma once
// What one application of a network knows about its layers: per layer, the
// shapes of its input and output tensors for the current input size and the
// flags that say whether it runs and whether its output is kept. The network
// holds none of this; the caller owns a RuntimeInfos per application and hands
// it over through the propagation context.
//
// Shapes are shared: a layer's input shape for a tensor that another layer
// produces is that producer's output-shape object itself.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nn/tensor/tensor_shape.h"

namespace nnalgebra {

struct PropagationInfo;

struct RuntimeInfo {
  std::map<std::string, std::shared_ptr<TensorShape>> inputShapes;
  // Null until the layer's calcOutputDims_ has set it.
  std::shared_ptr<TensorShape> outputShape;
  // False: shape inference and passes skip the layer.
  bool active = true;
  // The layer's output is a requested output: never freed during a pass, and
  // a float copy of it is saved after each of its steps.
  bool keep = false;

  RuntimeInfo() = default;
  // Copies carry the two flags only; shapes start empty.
  RuntimeInfo(const RuntimeInfo& other) : active(other.active), keep(other.keep) {}
  RuntimeInfo& operator=(const RuntimeInfo& other);
};

class RuntimeInfos {
 public:
  RuntimeInfos() = default;
  // Shares other's name tables; the entries keep only their flags.
  RuntimeInfos(const RuntimeInfos& other);
  RuntimeInfos& operator=(const RuntimeInfos& other);

  // n fresh entries and new, empty name tables.
  void reset(std::size_t n);
  // Gives name the next index. Fails at "emplace" with "There are more than 2
  // layers with name: <name>" for a name registered before, and without a
  // message once as many names as reserved entries are registered.
  void emplace(const std::string& name);
  // std::out_of_range "map::at" for an unregistered name; the entry index is
  // range-checked like std::vector::at.
  RuntimeInfo& at(const std::string& name);
  const RuntimeInfo& at(const std::string& name) const;
  RuntimeInfo& at(std::size_t index) { return entries_.at(index); }
  const RuntimeInfo& at(std::size_t index) const { return entries_.at(index); }
  std::size_t size() const { return entries_.size(); }
  bool contains(const std::string& name) const;
  // Drops the entries; the name tables stay.
  void clear() { entries_.clear(); }
  const std::vector<std::string>& names() const;

 private:
  // Shared by every copy; never changed after registration.
  std::shared_ptr<std::map<std::string, std::size_t>> index_;
  std::shared_ptr<std::vector<std::string>> names_;
  std::vector<RuntimeInfo> entries_;
  std::size_t reserved_ = 0;
};

// Clears its record when the application that owns it ends.
class RuntimeInfosGuard {
 public:
  explicit RuntimeInfosGuard(RuntimeInfos* infos) : infos_(infos) {}
  RuntimeInfosGuard(const RuntimeInfosGuard&) = delete;
  RuntimeInfosGuard& operator=(const RuntimeInfosGuard&) = delete;
  virtual ~RuntimeInfosGuard();

 private:
  RuntimeInfos* infos_;
};

// The shape of a tensor in an application: a new copy of its fixed shape when
// the context gives one under that name, otherwise the output-shape object of
// the layer of that name (null before shape inference). A name that is
// neither is std::out_of_range "map::at".
std::shared_ptr<TensorShape> GetTensorShape(const PropagationInfo& context, const std::string& name);

}  // namespace nnalgebra
