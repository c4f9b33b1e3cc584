#pragma once
// Runs a function when the scope ends, on every path out of it.

#include <functional>
#include <utility>

namespace Ostrel::Chipcard {

class ScopeGuard {
 public:
  explicit ScopeGuard(std::function<void()> onExit) : onExit_(std::move(onExit)) {}
  ~ScopeGuard() {
    if (onExit_) onExit_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  std::function<void()> onExit_;
};

}  // namespace Ostrel::Chipcard
