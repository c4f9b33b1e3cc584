#include "nn/graph/runtime_info.h"

#include <algorithm>
#include <stdexcept>

#include "nn/graph/propagation_info.h"
#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

RuntimeInfo& RuntimeInfo::operator=(const RuntimeInfo& other) {
  if (this != &other) {
    inputShapes.clear();
    outputShape.reset();
    active = other.active;
    keep = other.keep;
  }
  return *this;
}

RuntimeInfos::RuntimeInfos(const RuntimeInfos& other)
    : index_(other.index_), names_(other.names_), entries_(other.entries_), reserved_(other.reserved_) {}

RuntimeInfos& RuntimeInfos::operator=(const RuntimeInfos& other) {
  if (this == &other) return *this;
  reserved_ = other.reserved_;
  clear();
  index_ = other.index_;
  names_ = other.names_;
  entries_ = other.entries_;  // entry copies keep the flags only
  return *this;
}

void RuntimeInfos::reset(std::size_t n) {
  clear();
  index_ = std::make_shared<std::map<std::string, std::size_t>>();
  names_ = std::make_shared<std::vector<std::string>>();
  entries_.resize(n);
  reserved_ = n;
}

void RuntimeInfos::emplace(const std::string& name) {
  NNAssert(index_ != nullptr && names_ != nullptr, "emplace");
  NNAssertMsg(index_->count(name) == 0, "emplace", "There are more than 2 layers with name: " + name);
  NNAssert(names_->size() < reserved_, "emplace");
  index_->emplace(name, names_->size());
  names_->push_back(name);
}

RuntimeInfo& RuntimeInfos::at(const std::string& name) {
  if (index_ == nullptr) throw std::out_of_range("map::at");
  return entries_.at(index_->at(name));
}

const RuntimeInfo& RuntimeInfos::at(const std::string& name) const {
  if (index_ == nullptr) throw std::out_of_range("map::at");
  return entries_.at(index_->at(name));
}

bool RuntimeInfos::contains(const std::string& name) const {
  return index_ != nullptr && index_->count(name) != 0;
}

const std::vector<std::string>& RuntimeInfos::names() const {
  static const std::vector<std::string> kNone;
  return names_ != nullptr ? *names_ : kNone;
}

RuntimeInfosGuard::~RuntimeInfosGuard() {
  if (infos_ != nullptr) infos_->clear();
}

std::shared_ptr<TensorShape> GetTensorShape(const PropagationInfo& context, const std::string& name) {
  const auto fixed = context.fixedShapes.find(name);
  if (fixed != context.fixedShapes.end()) return std::make_shared<TensorShape>(fixed->second);
  if (context.runtimeInfos == nullptr) throw std::out_of_range("map::at");
  return context.runtimeInfos->at(name).outputShape;
}

}  // namespace nnalgebra
