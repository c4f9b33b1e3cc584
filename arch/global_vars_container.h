#pragma once
// Variables of one bundle ("BUNDLE_PATH", "INIT_CONCURRENCY"), written while
// the engine is created and read-only once locked. Writers are serialised;
// readers read only after the lock.

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qz::arch {

class GlobalVarsContainer {
 public:
  explicit GlobalVarsContainer(bool locked) : locked_(locked) {}
  GlobalVarsContainer(const GlobalVarsContainer&) = delete;
  GlobalVarsContainer& operator=(const GlobalVarsContainer&) = delete;

  // std::runtime_error "Write to locked GlobalVarsContainer is forbidden"
  // once locked; the variables stay as they were.
  void Set(const std::string& name, const std::string& value);
  void Lock() { locked_.store(true); }
  bool IsLocked() const { return locked_.load(); }
  const std::unordered_map<std::string, std::string>& GetVariables() const { return vars_; }

 private:
  std::atomic<bool> locked_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> vars_;
};

}  // namespace qz::arch
