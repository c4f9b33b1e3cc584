#pragma once
// Members that need not exist before first use. LazyObject<T> produces its
// value once, on the first Get, with its init function; later Gets read it
// without a lock. LazyComponent<T> is a LazyObject whose value is the
// component of type T stored at a bundle path.
//
// Lock order: a LazyObject's mutex is taken before the component cache's
// (a first Get loads through the cache).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "arch/component_storage.h"
#include "arch/file_path.h"

namespace qz::arch {

template <typename T>
class LazyObject {
 public:
  LazyObject() = default;
  explicit LazyObject(std::function<T()> init) : init_(std::move(init)) {}
  LazyObject(const LazyObject&) = delete;
  LazyObject& operator=(const LazyObject&) = delete;

  // The value, produced on the first call. Without an init function:
  // std::runtime_error "LazyObject<T>::Get(): init function is not set" (T
  // spelled as the compiler's run-time name). If init throws, nothing is
  // kept and a later Get tries again.
  T& Get() {
    if (ready_.load(std::memory_order_acquire)) return value_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      if (!init_) {
        throw std::runtime_error("LazyObject<" + RuntimeTypeName(typeid(T)) + ">::Get(): init function is not set");
      }
      value_ = init_();
      ready_.store(true, std::memory_order_release);
    }
    return value_;
  }

  // Replaces the init function and forgets a value produced before. Not to be
  // called while other threads may Get.
  void Reset(std::function<T()> init) {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.store(false, std::memory_order_relaxed);
    value_ = T();
    init_ = std::move(init);
  }

  bool IsReady() const { return ready_.load(std::memory_order_acquire); }

 private:
  std::function<T()> init_;
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
  T value_{};
};

template <typename T>
class LazyComponent {
 public:
  // A path that names nothing and no init function.
  LazyComponent() = default;
  // The init function refers to this object's own path: a LazyComponent stays
  // where it is.
  LazyComponent(const LazyComponent&) = delete;
  LazyComponent& operator=(const LazyComponent&) = delete;

  // Installs the path and a loader of the component stored there; a path that
  // is not lazy loads the component at once.
  void SetPath(const FilePath& path) {
    path_ = path;
    object_.Reset([this] { return path_.template GetComponent<T>(); });
    if (!path_.IsLazy()) object_.Get();
  }

  std::shared_ptr<T> Get() { return object_.Get(); }
  const FilePath& GetPath() const { return path_; }
  bool IsLoaded() const { return object_.IsReady(); }

 private:
  FilePath path_;
  LazyObject<std::shared_ptr<T>> object_;
};

}  // namespace qz::arch
