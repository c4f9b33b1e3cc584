#pragma once
// The shape of every document postprocessor: a class derived directly from
// qz::ocr::Postprocessor, named by its registry key, built from (settings,
// path) into a settings record that it keeps, read-only, for its run step:
//
//   TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(FooPostprocessor, "foo", FooSettings)
//
// Declarations given after the settings type join the class's public members
// (operations of its own). Each source defines the constructor, which fills
// settings_, and, once it exists, the run step. A family of classes alike
// lists them once and declares them all:
//
//   #define FOO_CHECKERS(X) X(FooCheckerPostprocessor, "foo_checker") ...
//   #define DECLARE_FOO_CHECKER(Class, key) TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, FooSettings)
//   FOO_CHECKERS(DECLARE_FOO_CHECKER)

#include <map>
#include <memory>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/postprocessor.h"

#define TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, Settings, ...)                                  \
  class Class final : public qz::ocr::Postprocessor {                                                       \
   public:                                                                                                   \
    Class(const qz::yajl::Node& settings, const qz::arch::FilePath& path);                                   \
    std::string GetName() const override { return key; }                                                     \
    void Postprocess(qz::ocr::OcrFieldCollection& fields,                                                    \
                     const std::map<std::string, std::string>& options) const override;                      \
    std::unique_ptr<qz::ocr::Postprocessor> Create(const qz::yajl::Node& settings,                          \
                                                   const qz::arch::FilePath& path) const override {          \
      return std::make_unique<Class>(settings, path);                                                        \
    }                                                                                                        \
    const Settings& GetSettings() const { return settings_; }                                                \
    __VA_ARGS__                                                                                              \
                                                                                                             \
   private:                                                                                                  \
    Settings settings_;                                                                                      \
  };

// A class without configuration: settings and path are ignored.
#define TOLVEX_DECLARE_UNCONFIGURED_POSTPROCESSOR(Class, key)                                                \
  class Class final : public qz::ocr::Postprocessor {                                                       \
   public:                                                                                                   \
    Class() = default;                                                                                       \
    Class(const qz::yajl::Node&, const qz::arch::FilePath&) {}                                               \
    std::string GetName() const override { return key; }                                                     \
    void Postprocess(qz::ocr::OcrFieldCollection& fields,                                                    \
                     const std::map<std::string, std::string>& options) const override;                      \
    std::unique_ptr<qz::ocr::Postprocessor> Create(const qz::yajl::Node&,                                   \
                                                   const qz::arch::FilePath&) const override {               \
      return std::make_unique<Class>();                                                                      \
    }                                                                                                        \
  };
