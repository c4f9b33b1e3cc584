#include "recognizer/postprocessors/checkers/document_number_checkers.h"

#include "recognizer/postprocessors/internal/settings_readers.h"

namespace tolvex_internal {

DocumentNumberCheckSettings ReadDocumentNumberCheckSettings(const qz::yajl::Node& settings) {
  DocumentNumberCheckSettings read;
  read.number_field_name = internal::ReadRequiredString(settings, "number_field_name");
  read.check_name = internal::ReadRequiredString(settings, "check_name");
  return read;
}

#define TOLVEX_DEFINE_DOCUMENT_NUMBER_CHECKER(Class, key) \
  Class::Class(const qz::yajl::Node& settings, const qz::arch::FilePath&) \
      : settings_(ReadDocumentNumberCheckSettings(settings)) {}
TOLVEX_DOCUMENT_NUMBER_CHECKERS(TOLVEX_DEFINE_DOCUMENT_NUMBER_CHECKER)
#undef TOLVEX_DEFINE_DOCUMENT_NUMBER_CHECKER

}  // namespace tolvex_internal
