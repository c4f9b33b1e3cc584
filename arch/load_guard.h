#pragma once
// Guards the nesting of configuration loads. A component's configuration may
// name further components by path, and theirs further ones; a file that names
// itself, directly or through other files, would recurse until the stack
// overflows. Every load that can nest (a component created in the cache, a
// component created from its configuration file) holds a LoadGuard while it
// runs: a load of the same file already in progress on this thread is a
// configuration cycle, and nesting deeper than kMaxLoadNesting is refused.
// Nested loads run on the thread of the load that names them, so the chain of
// one thread is the whole chain.

#include <cstddef>
#include <string>

namespace qz::yajl {
class Node;
}

namespace qz::arch {

// Loads in progress on one thread, counting the cache's and the file's load
// of one component as two.
inline constexpr std::size_t kMaxLoadNesting = 64;

// The kinds of load, compared by address.
inline constexpr char kComponentCacheLoad[] = "component cache";
inline constexpr char kConfigurationFileLoad[] = "configuration file";

class LoadGuard {
 public:
  // `kind` (one of the two above) separates loads of one file that
  // legitimately nest: the cache creating a component reads the component's
  // configuration file.
  // `owner` is what the path is relative to (the cache, or the loader).
  // Throws std::runtime_error:
  //   "Configuration cycle: \"<p>\" is loaded again while it is being loaded
  //    (<a> -> <b> -> ... -> <p>)";
  //   "Configuration nesting deeper than 64 levels at \"<p>\"".
  LoadGuard(const char* kind, const void* owner, const std::string& path);
  ~LoadGuard();
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;

  // Loads in progress on this thread.
  static std::size_t Depth();
};

// Components configured inline nest without any file: a configuration whose
// settings hold the configuration of another component, and so on. Every
// creation from a configuration node holds a ConfigNestingGuard while it
// runs, so that a bundle cannot nest them deep enough to exhaust the stack.
inline constexpr std::size_t kMaxConfigNesting = 64;

class ConfigNestingGuard {
 public:
  // Throws std::runtime_error "Configuration nesting deeper than 64 levels at
  // <node path>" beyond kMaxConfigNesting creations in progress on this
  // thread.
  explicit ConfigNestingGuard(const yajl::Node& config);
  ~ConfigNestingGuard();
  ConfigNestingGuard(const ConfigNestingGuard&) = delete;
  ConfigNestingGuard& operator=(const ConfigNestingGuard&) = delete;
};

}  // namespace qz::arch
