// Document postprocessor configurations from a bundle: any JSON text is
// either refused with an exception or gives a postprocessor whose own
// operations (replacement table, birth-date count, choice of the best field)
// run on small inputs without crashing, reading out of bounds or hanging.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "arch/component_registry.h"
#include "common/json_document.h"
#include "common/json_node.h"
#include "common/utf_conversions.h"
#include "ocr/ocr_components.h"
#include "ocr/postprocessor.h"
#include "recognizer/postprocessors/checkers/id_number_checkers.h"
#include "recognizer/postprocessors/document_postprocessors.h"
#include "recognizer/postprocessors/selectors/field_selectors.h"

namespace {

void RunOperations(const qz::ocr::Postprocessor& postprocessor) {
  using namespace tolvex_internal;
  if (const auto* egy = dynamic_cast<const EgyIdNumberCheckerPostprocessor*>(&postprocessor)) {
    for (const char* text : {"", "1", "12345678901234", "aab", "0O1lIS5B8-."}) {
      egy->ApplyReplacements(qz::common::Utf8ToUtf16(text));
    }
  }
  if (const auto* ukr = dynamic_cast<const UkrIdTinCheckerPostprocessor*>(&postprocessor)) {
    ukr->MatchesBirthDate("31.12.1899", "00000");
    ukr->MatchesBirthDate("99.99.9999", "1");
  }
  if (const auto* selector = dynamic_cast<const FieldAlternativesSelectorPostprocessor*>(&postprocessor)) {
    qz::ocr::OcrFieldCollection fields;
    fields["a"] = qz::ocr::OcrField(qz::ocr::OcrString("12"), qz::ocr::ConfidenceInfo());
    fields["b"] = qz::ocr::OcrField();
    selector->SelectBestField(fields);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    qz::ocr::RegisterComponents();
    tolvex_internal::RegisterDocumentPostprocessors();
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
  try {
    RunOperations(*postprocessor);
  } catch (const std::exception&) {
  }
  return 0;
}
