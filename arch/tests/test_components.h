#pragma once
// Component interfaces of the registry and cache tests, shaped like the
// engine's: a plain one, one named like the postprocessors, one whose
// configurations may wrap the component (as template features do), and one
// whose components get their file's own path (as rejectors do).

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_node.h"

namespace qz::arch::testing {

// Every component records what it was built from.
struct Shape {
  virtual ~Shape() = default;
  std::string kind;
  std::string setting;  // the settings' "name", or "<none>"
  std::string base;     // the path it was given
  std::vector<std::shared_ptr<Shape>> parts;
};

struct Postprocessor : Shape {};
struct Features : Shape {};
struct Rejector : Shape {};
struct Unrelated {
  virtual ~Unrelated() = default;
};

template <typename Interface>
struct Recorded : Interface {
  Recorded(const char* kind, const yajl::Node& settings, const FilePath& path) {
    this->kind = kind;
    this->setting = settings.Exists() ? settings.MaybeChild("name").AsString("<none>") : "<none>";
    this->base = path.GetPath();
  }
};

template <typename Interface>
struct Circle : Recorded<Interface> {
  Circle(const yajl::Node& settings, const FilePath& path) : Recorded<Interface>("circle", settings, path) {}
};

template <typename Interface>
struct Square : Recorded<Interface> {
  Square(const yajl::Node& settings, const FilePath& path) : Recorded<Interface>("square", settings, path) {}
};

// Loads the shapes named in its settings' "parts" from the cache, relative to
// its own base; "direct_parts" are made from their files without the cache.
struct Composite : Recorded<Shape> {
  Composite(const yajl::Node& settings, const FilePath& path);
};

// Counts its constructions and takes its time, so that concurrent first
// requests overlap.
struct Slow : Recorded<Shape> {
  static std::atomic<int> constructed;
  Slow(const yajl::Node& settings, const FilePath& path) : Recorded<Shape>("slow", settings, path) {
    ++constructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

// Fails to build the first `failures` times.
struct Flaky : Recorded<Shape> {
  static std::atomic<int> failures;
  Flaky(const yajl::Node& settings, const FilePath& path);
};

// Registers every test implementation (idempotent: the first registration of
// a key wins).
void RegisterTestComponents();

}  // namespace qz::arch::testing

namespace qz::arch {

template <>
struct ComponentInterface<testing::Shape> : ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Shape";
};
template <>
struct ComponentInterface<testing::Postprocessor> : ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Postprocessor";
};
template <>
struct ComponentInterface<testing::Features> : ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Features";
  static constexpr const char* kWrapperMember = "features";
  static constexpr const char* kSettingsMember = "content";
};
template <>
struct ComponentInterface<testing::Rejector> : ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "Rejector";
  static constexpr bool kFileIsBase = true;
};

}  // namespace qz::arch
