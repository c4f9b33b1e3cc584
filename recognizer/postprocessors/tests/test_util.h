#pragma once
// Helpers of the document postprocessor tests: postprocessors built through
// the real registry from configuration text, inline or from the files of a
// folder bundle, and the texts of what they throw.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "arch/component_registry.h"
#include "arch/component_storage.h"
#include "arch/file_loader.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/testing/thrown.h"
#include "id/engine_components.h"
#include "ocr/postprocessor.h"
#include "testing/temp_dir.h"

namespace tolvex_internal::testing {

using Options = std::map<std::string, std::string>;

// {"mclass": "Postprocessor", "type": type, "settings": settings}, or without
// "settings" when it is empty.
inline std::string Config(const std::string& type, const std::string& settings) {
  return "{\"mclass\": \"Postprocessor\", \"type\": \"" + type + "\"" +
         (settings.empty() ? std::string() : ", \"settings\": " + settings) + "}";
}

// A postprocessor from configuration text in a document named "config", with
// `path` as its base.
inline std::unique_ptr<qz::ocr::Postprocessor> MakeFromText(const std::string& config,
                                                            const qz::arch::FilePath& path = qz::arch::FilePath()) {
  qz::id::RegisterEngineComponents();
  const qz::yajl::Document document(config, "config");
  return qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(qz::yajl::Node(document), path);
}

inline std::unique_ptr<qz::ocr::Postprocessor> Make(const std::string& type, const std::string& settings) {
  return MakeFromText(Config(type, settings));
}

// The postprocessor as its class, or a failed test's exception.
template <typename Class>
std::unique_ptr<Class> MakeAs(const std::string& type, const std::string& settings) {
  std::unique_ptr<qz::ocr::Postprocessor> made = Make(type, settings);
  if (dynamic_cast<Class*>(made.get()) == nullptr) throw std::logic_error(type + " built another class");
  return std::unique_ptr<Class>(static_cast<Class*>(made.release()));
}

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call&& call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

// A bundle folder with a component cache, as an engine holds them.
class Bundle {
 public:
  qz::arch::FilePath Root(bool lazy = true) const {
    return qz::arch::FilePath(std::make_shared<qz::arch::RootedFileLoader>(dir_.path().string()), "", storage_,
                              lazy, true);
  }
  void Write(const std::string& name, const std::string& text) const { dir_.Write(name, text); }
  // The postprocessor configured by the file `name` (written first).
  std::unique_ptr<qz::ocr::Postprocessor> MakeFromFile(const std::string& name, const std::string& config) const {
    qz::id::RegisterEngineComponents();
    Write(name, config);
    return qz::arch::CreateFromConfigFile<qz::ocr::Postprocessor>(Root() / name);
  }
  const std::shared_ptr<qz::arch::ComponentStorage>& Storage() const { return storage_; }

 private:
  qz_testing::TempDir dir_;
  std::shared_ptr<qz::arch::ComponentStorage> storage_ = std::make_shared<qz::arch::ComponentStorage>();
};

}  // namespace tolvex_internal::testing
