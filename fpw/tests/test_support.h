#pragma once
// Helpers of the field tests: JSON texts, the test bundle (tests/data with a
// component cache) and a stand-in field workflow.

#include <map>
#include <memory>
#include <string>

#include "arch/component_storage.h"
#include "arch/file_path.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/testing/thrown.h"

namespace qz::fpw::testing {

// Registers the engine's components and the stand-in "test_padded" (once):
// settings "paddings" [top, bottom] (0, 0), and "file", a path it resolves
// against its base path and reports through LastResolvedPath().
void RegisterAll();
std::string& LastResolvedPath();

// The message of the std::exception that call throws, or "<no exception>".
template <typename Call>
std::string ErrorOf(Call call) {
  return qz::common::testing::ThrownText<std::exception>(call);
}

struct Json {
  explicit Json(const std::string& text) : document(text, "config"), root(document) {}
  qz::yajl::Document document;
  qz::yajl::Node root;
};

struct Bundle {
  Bundle();
  qz::arch::FilePath Path(const std::string& path) const;
  std::shared_ptr<qz::arch::ComponentStorage> storage;
  std::shared_ptr<const qz::arch::AbstractFileLoader> loader;
};

}  // namespace qz::fpw::testing
