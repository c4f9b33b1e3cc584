#pragma once
// The component registry: configuration names a component by interface
// ("mclass"), key ("type") and settings, and the registry of that interface
// builds the implementation registered under the key from (settings node,
// FilePath). Relative file names in the settings are resolved against the
// path.
//
// An interface gets a registry by specialising ComponentInterface:
//
//   template <>
//   struct qz::arch::ComponentInterface<qz::ocr::Postprocessor> : qz::arch::ComponentInterfaceDefaults {
//     static constexpr const char* kMclass = "Postprocessor";
//   };
//
// and each implementation is registered once, at start-up, by its module's
// registration function (never by static initialisers in a static library,
// which the linker may drop):
//
//   qz::arch::RegisterImpl<qz::ocr::Postprocessor, IbanPostprocessor>("iban");
//
// The first registration of a key wins. Registries are written while the
// program starts and only read afterwards; a lock keeps a late registration
// from racing a lookup all the same. Creation runs outside the lock, so a
// component may create its sub-components of the same interface.

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// FilePath comes first: its header includes this one after its own
// definition, so the two can be included in either order.
#include "arch/file_path.h"
#include "arch/load_guard.h"
#include "common/json_document.h"
#include "common/json_node.h"

namespace qz::arch {

// What a specialisation of ComponentInterface starts from.
struct ComponentInterfaceDefaults {
  static constexpr bool kHasRegistry = true;
  // Whether CreateFromConfigFile is offered, and so whether the component
  // cache can create the interface by path.
  static constexpr bool kFromFile = true;
  // Configurations may wrap the component in this member (null: never).
  static constexpr const char* kWrapperMember = nullptr;
  // The member holding the implementation's settings.
  static constexpr const char* kSettingsMember = "settings";
  // A component made from a file gets the file's own path rather than its
  // directory as base.
  static constexpr bool kFileIsBase = false;
};

// Specialised by the owner of each interface that has a registry; kMclass is
// the interface's class name without namespace, as configurations spell it.
template <typename Interface>
struct ComponentInterface {
  static constexpr bool kHasRegistry = false;
};

// True for interfaces that the component cache creates from a file through
// their registry; other cached types supply their own CreateComponent.
template <typename T>
struct HasStaticCreateHelper
    : std::bool_constant<ComponentInterface<T>::kHasRegistry && ComponentInterface<T>::kFromFile> {};

// Creates one interface's components; stateless.
template <typename Interface>
class ImplTokenBase {
 public:
  virtual ~ImplTokenBase() = default;
  virtual std::unique_ptr<Interface> Create(const yajl::Node& settings, const FilePath& path) const = 0;
};

template <typename Interface, typename Impl>
class ImplToken final : public ImplTokenBase<Interface> {
 public:
  std::unique_ptr<Interface> Create(const yajl::Node& settings, const FilePath& path) const override {
    return std::make_unique<Impl>(settings, path);
  }
};

template <typename Interface>
class ComponentRegistry {
 public:
  using Token = ImplTokenBase<Interface>;

  // False, and nothing changes, when the key is present.
  bool Insert(const std::string& key, std::unique_ptr<Token> token) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    return tokens_.emplace(key, std::move(token)).second;
  }
  bool Contains(const std::string& key) const { return Find(key) != nullptr; }
  // Tokens live until the program ends.
  const Token* Find(const std::string& key) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto found = tokens_.find(key);
    return found == tokens_.end() ? nullptr : found->second.get();
  }
  std::vector<std::string> Keys() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(tokens_.size());
    for (const auto& entry : tokens_) keys.push_back(entry.first);
    return keys;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::unique_ptr<Token>> tokens_;
};

template <typename Interface>
ComponentRegistry<Interface>& GetRegistry() {
  static_assert(ComponentInterface<Interface>::kHasRegistry, "the interface has no ComponentInterface specialisation");
  static ComponentRegistry<Interface> registry;
  return registry;
}

// Registers Impl under key unless the key is present (then nothing is made).
// Always 0.
template <typename Interface, typename Impl>
int RegisterImpl(const std::string& key) {
  static_assert(std::is_base_of_v<Interface, Impl>, "Impl must implement Interface");
  static_assert(std::is_constructible_v<Impl, const yajl::Node&, const FilePath&>,
                "Impl must be constructible from (const yajl::Node&, const FilePath&)");
  ComponentRegistry<Interface>& registry = GetRegistry<Interface>();
  if (!registry.Contains(key)) registry.Insert(key, std::make_unique<ImplToken<Interface, Impl>>());
  return 0;
}

// One entry of a module's table of registrations: a key and the
// registration of its class (RegisterImpl<Interface, Impl>). A module lists
// its keys once, in the order in which they should win, and registers and
// reports them from the one table.
struct Registration {
  const char* key;
  int (*registration)(const std::string& key);
};

inline void RegisterTable(const std::vector<Registration>& table) {
  for (const Registration& entry : table) entry.registration(entry.key);
}

inline std::vector<std::string> KeysOfTable(const std::vector<Registration>& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const Registration& entry : table) keys.push_back(entry.key);
  return keys;
}

// std::runtime_error "<mclass> <key> is not registered"; the implementation's
// exceptions pass through unchanged.
template <typename Interface>
std::unique_ptr<Interface> CreateRegistered(const std::string& key, const yajl::Node& settings,
                                            const FilePath& path) {
  const ImplTokenBase<Interface>* token = GetRegistry<Interface>().Find(key);
  if (token == nullptr) {
    throw std::runtime_error(std::string(ComponentInterface<Interface>::kMclass) + " " + key + " is not registered");
  }
  return token->Create(settings, path);
}

// From a node {"mclass": ..., "type": ..., "settings": ...}. A missing or
// non-string "type" is the node's own error, found before "mclass" is looked
// at; then std::runtime_error "Trying to configure <mclass> <type> without
// specified \"mclass\"" or "Trying to configure <mclass> with a config of
// mclass <other>". Components configured inside components nest at most
// kMaxConfigNesting deep (arch/load_guard.h).
template <typename Interface>
std::unique_ptr<Interface> CreateFromConfig(const yajl::Node& config, const FilePath& path) {
  const ConfigNestingGuard nesting(config);
  using Traits = ComponentInterface<Interface>;
  const char* const wrapper = Traits::kWrapperMember;
  const yajl::Node node = (wrapper != nullptr && !config.HasChild("type")) ? config.MaybeChild(wrapper) : config;
  const std::string type = node.MaybeChild("type").AsString();
  const yajl::Node settings = node.MaybeChild(Traits::kSettingsMember);
  const std::string expected = Traits::kMclass;
  if (!node.HasChild("mclass")) {
    throw std::runtime_error("Trying to configure " + expected + " " + type + " without specified \"mclass\"");
  }
  const std::string mclass = node.Child("mclass").AsString();
  if (mclass != expected) {
    throw std::runtime_error("Trying to configure " + expected + " with a config of mclass " + mclass);
  }
  return CreateRegistered<Interface>(type, settings, path);
}

// From a JSON file holding such a node; relative names inside are resolved
// against the file's directory. Read and parse errors pass through.
template <typename Interface>
std::unique_ptr<Interface> CreateFromConfigFile(const FilePath& file) {
  using Traits = ComponentInterface<Interface>;
  static_assert(Traits::kFromFile, "the interface offers no creation from a file");
  const LoadGuard guard(kConfigurationFileLoad, file.GetLoader().get(), file.GetPath());
  const yajl::Document document = yajl::LoadDocument(file);
  const yajl::Node root(document);
  if constexpr (Traits::kFileIsBase) {
    return CreateFromConfig<Interface>(root, file);
  } else {
    return CreateFromConfig<Interface>(root, file.GetDirectory());
  }
}

// The component cache's way to create a T stored at a path. For interfaces
// with a registry it is CreateFromConfigFile; the owner of any other cached
// type declares an explicit specialisation beside the type.
template <typename T>
std::shared_ptr<T> CreateComponent(const FilePath& file) {
  static_assert(HasStaticCreateHelper<T>::value,
                "no way to create this type by path: specialise qz::arch::CreateComponent<T>");
  return std::shared_ptr<T>(CreateFromConfigFile<T>(file));
}

}  // namespace qz::arch
