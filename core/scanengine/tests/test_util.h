#pragma once
// Helpers of the scan engine's tests.

#include <fstream>
#include <iterator>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "core/scanengine/params_impl.h"

namespace scan_test {

// The text of the exception of type E that `f` throws; "<nothing thrown>"
// when it returns, "<other exception>" for another type.
template <typename E, typename F>
std::string ThrownText(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (...) {
    return "<other exception>";
  }
  return "<nothing thrown>";
}

// A parsed JSON text; the node keeps what it views alive.
inline qz::yajl::Node Json(const std::string& text) {
  const qz::yajl::Document document(text, "test.json");
  return qz::yajl::Node(document);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "ostrek" configuration of the bundle, registered as its monitor
// registers it.
inline qz::scan::ParamsMetaMap OstrekRegistry() {
  qz::scan::ParamsMetaMap registry;
  qz::scan::LoadParamsMetaInfo(
      registry, Json(ReadFile(std::string(QZ_SCANNER_BUNDLE_DIR) + "/docs/scanner/ostrek_scanner_conf.json")),
      "ostrek", 2);
  return registry;
}

}  // namespace scan_test
