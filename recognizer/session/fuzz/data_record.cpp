// Data records as a recognizer session receives them: the bytes are the
// record's JSON text (the session decodes Base64 first; the decoder is
// fuzzed with the common helpers). The record template is built and every
// field of "physical_fields" is made, with images decoded through the image
// loader; every failure is an exception, never a crash, an overread or a
// hang.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/json_document.h"
#include "common/json_node.h"
#include "recognizer/session/data_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "");
    const qz::yajl::Node root(document);
    const qz::tplfinder::TplFinderResult result = tolvex_internal::TplFinderResultFromData(root);
    std::map<std::string, qz::fpw::PhysicalFieldMap> fields;
    std::map<std::string, std::set<std::string>> requested;
    std::set<std::string> everything;
    if (root.HasChild("physical_fields")) {
      std::vector<std::string> names;
      root.Child("physical_fields").GetKeys(names);
      everything.insert(names.begin(), names.end());
    }
    requested[result.variants.at(0).at(0).type.str] = everything;
    if (root.HasChild("physical_fields")) tolvex_internal::PhysicalFieldsFromData(root, result, requested, {}, fields);
    for (auto& [template_name, template_fields] : fields) {
      for (auto& [name, field] : template_fields) {
        if (field.GetType() == qz::fpw::PhysicalField::kImageField) {
          static_cast<void>(field.GetImage()->GetLeadOverlayRef().width);
        }
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
