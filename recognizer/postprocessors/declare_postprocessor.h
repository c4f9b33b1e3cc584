#pragma once
// Declarations of document postprocessors that share one shape: a class
// derived directly from qz::ocr::Postprocessor, named by its registry key,
// built from (settings, path) into a settings record that it keeps, read-only,
// for its run step. A family lists its classes once,
//
//   #define FOO_CHECKERS(X) X(FooCheckerPostprocessor, "foo_checker") ...
//   #define DECLARE_FOO_CHECKER(Class, key) TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, FooSettings)
//   FOO_CHECKERS(DECLARE_FOO_CHECKER)
//
// and defines each constructor (and, once it exists, each run step) in its
// sources. A class that needs more than this (operations of its own) is
// written out instead.

#include <map>
#include <memory>
#include <string>

#include "arch/file_path.h"
#include "common/json_node.h"
#include "common/ocr_records.h"
#include "ocr/postprocessor.h"

#define TOLVEX_DECLARE_CONFIGURED_POSTPROCESSOR(Class, key, Settings)                                       \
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
