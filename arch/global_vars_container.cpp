#include "arch/global_vars_container.h"

#include <stdexcept>

namespace qz::arch {

void GlobalVarsContainer::Set(const std::string& name, const std::string& value) {
  if (locked_.load()) throw std::runtime_error("Write to locked GlobalVarsContainer is forbidden");
  std::lock_guard<std::mutex> lock(mutex_);
  vars_[name] = value;
}

}  // namespace qz::arch
