#pragma once
// The bundle's component cache: components that several users share exist
// once per path and engine. A component is created on its first request under
// the cache's recursive lock, so concurrent first requests create it once and
// a component whose constructor loads further components from the same cache
// re-enters on the same thread. A failed creation stores nothing; the next
// request tries again.

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>

// FilePath comes first: its header includes this one after its own
// definition, so the two can be included in either order.
#include "arch/file_path.h"
#include "arch/load_guard.h"

namespace qz::arch {

template <typename T>
std::shared_ptr<T> CreateComponent(const FilePath& file);

// The compiler's run-time name of a type, without a leading '*'.
inline std::string RuntimeTypeName(const std::type_info& type) {
  const char* name = type.name();
  return name[0] == '*' ? name + 1 : name;
}

class ComponentStorage {
 public:
  struct StoredComponentInterface {
    virtual ~StoredComponentInterface() = default;
  };
  template <typename T>
  struct StoredComponent : StoredComponentInterface {
    std::shared_ptr<T> component;
  };

  ComponentStorage() = default;
  ComponentStorage(const ComponentStorage&) = delete;
  ComponentStorage& operator=(const ComponentStorage&) = delete;

  // The component of type T at file's path, created with CreateComponent<T>
  // on the first request. A path first stored with another type is
  // std::runtime_error "Can't cast stored object at path <p> to type <T>
  // (actual stored type is <holder>)".
  template <typename T>
  std::shared_ptr<T> GetComponent(const FilePath& file) {
    const std::string& key = file.GetPath();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = components_.find(key);
    if (found == components_.end()) {
      const LoadGuard guard(kComponentCacheLoad, this, key);
      auto stored = std::make_shared<StoredComponent<T>>();
      stored->component = CreateComponent<T>(file);
      found = components_.emplace(key, std::move(stored)).first;
    }
    const StoredComponentInterface& holder = *found->second;
    const auto* typed = dynamic_cast<const StoredComponent<T>*>(&holder);
    if (typed == nullptr) {
      throw std::runtime_error("Can't cast stored object at path " + key + " to type " + RuntimeTypeName(typeid(T)) +
                               " (actual stored type is " + RuntimeTypeName(typeid(holder)) + ")");
    }
    return typed->component;
  }

  std::size_t Size() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return components_.size();
  }

 private:
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<StoredComponentInterface>> components_;
};

template <typename T>
std::shared_ptr<T> FilePath::GetComponent() const {
  try {
    const std::shared_ptr<ComponentStorage> storage = storage_.lock();
    if (!storage) {
      throw std::runtime_error(
          "FilePath::GetComponent<T>: ComponentStorage is expired or has never been created, make sure it was "
          "passed in FilePath constructor");
    }
    return storage->GetComponent<T>(*this);
  } catch (const std::exception& error) {
    throw std::runtime_error("Failed to load component from path \"" + path_ + "\" : " + error.what());
  }
}

}  // namespace qz::arch

#include "arch/component_registry.h"
