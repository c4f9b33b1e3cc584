// Field configurations: the bytes are a field's node; its workflow and its
// alphabet file given by path name the same bytes again (so nesting is
// guarded by the engine core). A field that can be configured has its
// workflow spawn a session that processes a field. Every failure is an
// exception, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "arch/testing/memory_bundle.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "fpw/document_field.h"
#include "fpw/fpw_components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (qz::fpw::RegisterComponents(), true);
  (void)registered;
  qz::arch::testing::MemoryBundle bundle(data, size, false);
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "field");
    auto field = std::make_unique<qz::fpw::DocumentField>();
    field->Configure(qz::yajl::Node(document), bundle.root.GetDirectory(), {"d", "t", "f"});
    auto session = field->GetWorkflow()->SpawnSession(std::make_shared<qz::fpw::SessionOptions>());
    qz::fpw::PhysicalField physical(0, "t", {}, {});
    if (session) session->ProcessField(physical, field, PixImg{}, nullptr);
  } catch (const std::exception&) {
  }
  return 0;
}
