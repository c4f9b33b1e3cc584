// The session option "s2p_tplfinder_result": the bytes are the option's
// JSON text, read into a template-finder result; every failure is an
// exception, never a crash, an overread or a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "recognizer/session/data_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "");
    const qz::tplfinder::TplFinderResult result = tolvex_internal::TplFinderResultFromJson(qz::yajl::Node(document));
    for (const auto& variant : result.variants) {
      for (const auto& found : variant) static_cast<void>(found.Score());
    }
  } catch (const std::exception&) {
  }
  return 0;
}
