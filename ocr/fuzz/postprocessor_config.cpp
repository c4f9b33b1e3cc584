// Postprocessor configurations from a bundle: any JSON text is either refused
// with an exception or gives a postprocessor that runs on a small collection
// without crashing, reading out of bounds or hanging.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "common/json_document.h"
#include "common/json_node.h"
#include "ocr/ocr_components.h"
#include "ocr/postprocessor.h"

namespace {

qz::ocr::OcrFieldCollection Collection() {
  using namespace qz::ocr;
  OcrFieldCollection fields;
  fields["a"] = OcrField(OcrString("79001234567"), ConfidenceInfo());
  fields["b"] = OcrField(OcrString("84001234567"), ConfidenceInfo({ConfidenceEntry("Postprocessor", "x", 0.5f, 0.5f)}));
  fields["c"] = OcrField(OcrString(" x"), ConfidenceInfo(std::vector<ConfidenceEntry>{}));
  fields["c"].value.cells.push_back(OcrCell());
  fields["d"] = OcrField();
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    qz::ocr::RegisterComponents();
    return true;
  }();
  (void)registered;
  std::unique_ptr<qz::ocr::Postprocessor> postprocessor;
  try {
    const qz::yajl::Document document(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    postprocessor = qz::arch::CreateFromConfig<qz::ocr::Postprocessor>(qz::yajl::Node(document), qz::arch::FilePath());
  } catch (const std::exception&) {
    return 0;
  }
  qz::ocr::OcrFieldCollection fields = Collection();
  try {
    postprocessor->Postprocess(fields, {});
    qz::ocr::OcrField field = fields.empty() ? qz::ocr::OcrField() : fields.begin()->second;
    postprocessor->PostprocessField(field, {});
  } catch (const std::exception&) {
  }
  return 0;
}
