#pragma once
// The path of one resource of a bundle, with what the whole bundle shares: the
// loader that reads it, a weak reference to the engine's component cache, the
// bundle's global variables and the lazy-loading preference. Every component
// is built from a configuration node and a FilePath; it navigates with it
// (append a relative path, go to a file's directory, jump to the bundle root
// with ":/"), reads files through it, and obtains shared sub-components with
// GetComponent<T>.
//
// Copies share the loader, the cache and the globals, and copy the path and
// the flag: every path derived from one root sees the same bundle.

#include <memory>
#include <string>
#include <unordered_map>

#include "arch/abstract_file_loader.h"
#include "arch/global_vars_container.h"
#include "common/text_file_source.h"

namespace qz::arch {

class ComponentStorage;

class FilePath final : public common::TextFileSource {
 public:
  // No loader, an empty path, no storage, lazy, globals locked: a path that
  // names nothing until it is assigned.
  FilePath();
  // Takes ownership of the loader (null allowed).
  FilePath(const AbstractFileLoader* loader, const std::string& path,
           const std::weak_ptr<ComponentStorage>& storage, bool lazy, bool globals_locked);
  // Shares the loader (null allowed).
  FilePath(std::shared_ptr<const AbstractFileLoader> loader, const std::string& path,
           const std::weak_ptr<ComponentStorage>& storage, bool lazy, bool globals_locked);
  FilePath(const FilePath&) = default;
  FilePath(FilePath&&) = default;
  FilePath& operator=(const FilePath&) = default;
  FilePath& operator=(FilePath&&) = default;
  ~FilePath() override;

  // Never ends in '/' or '\': trailing separators are removed whenever a path
  // is set, except by appending (operator/=).
  const std::string& GetPath() const override { return path_; }
  bool IsLazy() const { return lazy_; }
  void SetLazy(bool lazy) { lazy_ = lazy; }
  const std::shared_ptr<const AbstractFileLoader>& GetLoader() const { return loader_; }
  const std::weak_ptr<ComponentStorage>& GetStorage() const { return storage_; }

  // Appends a relative path: "" changes nothing; ":/" + p replaces the path by
  // p, resolved from the loader's root; otherwise the argument's leading
  // separators are dropped (unless it has nothing else) and it is joined with
  // "/" (or becomes the path when the path is empty). The argument's trailing
  // separators stay.
  FilePath& operator/=(const std::string& relative);
  friend FilePath operator/(const FilePath& base, const std::string& relative) {
    FilePath result(base);
    result /= relative;
    return result;
  }

  // Same bundle, the directory part of this path (empty for a root-level file).
  FilePath GetDirectory() const;
  // Same bundle, another path.
  FilePath WithPath(const std::string& path) const;
  std::string GetFileName() const;
  // The text after the last '.' anywhere in the path ("." and ".." have none).
  std::string GetExtension() const;

  // Reads through the loader; without one, std::runtime_error "Calling
  // <operation> in FilePath without file loader". Loader errors pass through.
  std::string GetTextFileContent() const override;
  BinaryFileContent GetBinaryFileContent() const;
  std::string GetBinaryFileContentAsString() const;

  // The component of type T stored at this path in the bundle's cache,
  // created on first request (arch/component_storage.h). Every std::exception
  // becomes std::runtime_error "Failed to load component from path \"<p>\" :
  // <message>"; the engine's own exceptions pass through.
  template <typename T>
  std::shared_ptr<T> GetComponent() const;

  // std::runtime_error "Write to locked GlobalVarsContainer is forbidden"
  // once locked.
  void SetGlobalVariable(const std::string& name, const std::string& value) const;
  void LockGlobalVariables() const;
  bool GlobalVariablesLocked() const;
  const std::unordered_map<std::string, std::string>& GetGlobalVariables() const;

 private:
  // A path of the same bundle: shares everything but the path.
  FilePath(const FilePath& bundle, const std::string& path);

  std::shared_ptr<const AbstractFileLoader> loader_;
  std::string path_;
  std::weak_ptr<ComponentStorage> storage_;
  std::shared_ptr<GlobalVarsContainer> globals_;
  bool lazy_;
};

// The directory part of a path: the text before its last '/' or '\' (empty
// when it has none).
std::string GetDirectoryName(const std::string& path);
// The file-name part: the text after the last '/' or '\' (all of it when it
// has none).
std::string GetFileNameOf(const std::string& path);

}  // namespace qz::arch

// GetComponent<T> needs the storage and the registry; they need FilePath
// complete, so they come after it.
#include "arch/component_storage.h"
